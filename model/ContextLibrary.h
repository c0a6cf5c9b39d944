// The 4000-state context library (a conditional random field over windows of 13
// residues) behind the context-specific pseudo counts. Each state has a bias, a
// weight for every residue at every window column and a pseudo-count distribution.
// Parsed once per process from the embedded text K4000_crf and then shared
// read-only by every CSProfile through ContextLibrary::contextLibrary.
#ifndef QUELMO_CONTEXT_LIBRARY_H
#define QUELMO_CONTEXT_LIBRARY_H

#include "LibraryReader.h"

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

class ContextLibrary {
  public:
    // Largest window and state count the engine's buffers are made for.
    static constexpr size_t MAX_WINDOW = 13;
    static constexpr size_t MAX_STATES = 4000;
    // Floats per row: 20 amino acids, X and padding to a 32-byte multiple.
    static constexpr size_t ROW_SIZE = 24;

    // Parses the built-in library.
    ContextLibrary();
    // Parses the given library text instead (same format as the built-in one).
    explicit ContextLibrary(const std::string &text);
    ~ContextLibrary();

    // Parses a whole library text; a malformed text ends the process.
    void read(std::string &text);
    void readContextProfile(std::stringstream &in, LibraryReader &reader, float **weights, float *pcLog, float *pcProb);

    size_t wlen;
    size_t center;
    size_t libSize;
    LibraryReader reader;
    std::vector<std::string> names;
    std::vector<float> bias;
    float ***contextWeights;
    float **pcLog;
    float **pcProb;

    // Null until the first CSProfile creates the shared library; never freed.
    static ContextLibrary *contextLibrary;

    // File column (A R N D C Q E G H I L K M F P S T W Y V) to residue code.
    static const int columnToCode[20];

  private:
    ContextLibrary(const ContextLibrary &) = delete;
    // Storage of the rows: weights state by state and window column by column.
    float *weightBlock;
    float *pcLogBlock;
    float *pcProbBlock;

    ContextLibrary &operator=(const ContextLibrary &) = delete;
};

#endif
