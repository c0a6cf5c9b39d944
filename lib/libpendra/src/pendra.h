// The GPU search library as the rest of quelmo sees it: a scan engine over a
// padded, length-sorted protein database that the caller holds in memory,
// configured by five numbers, and one scan per query profile that fills an
// array of fixed-size hit records. Plain C++: no CUDA header is needed to use it.
//
// Calling order: construct, loadDb, setDb (or setDbWithAllocation), then any
// number of scan calls (prefetch, getDbMemoryHandle, printInfo and the timers
// also need an installed database); setDb may install another database.
#ifndef PENDRA_PENDRA_H
#define PENDRA_PENDRA_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trelvik {
class Trelvik;
}

class Pendra {
  public:
    enum AlignmentType : int {
        GAPLESS = 0,                // gapless (ungapped diagonal) filter scores
        SMITH_WATERMAN = 1,         // Smith-Waterman scores with end positions
        GAPLESS_SMITH_WATERMAN = 2, // gapless filter, then Smith-Waterman on its hits
    };

    // One hit; shared with the GPU server's segment, so the layout is fixed.
    struct Result {
        int32_t id;       // position of the sequence in the arrays given to loadDb
        int32_t score;
        int32_t qEndPos;  // -1 for gapless scans
        int32_t dbEndPos; // -1 for gapless scans
    };

    struct Stats {
        size_t numResults;
        int numOverflows;
        double seconds;
        double gcups;
    };

    // maxResults is capped at 524288; the engine runs on every visible device.
    Pendra(size_t dbEntries, int alphabetSize, int maxSeqLength, size_t maxResults, AlignmentType type);
    ~Pendra();
    Pendra(const Pendra &) = delete;
    Pendra &operator=(const Pendra &) = delete;

    // Wraps dbEntries sequences sorted by ascending length (offsets has
    // dbEntries + 1 entries, the last one the end of the data) without copying
    // them. The caller owns the handle and its arrays; release it with releaseDb
    // once no facade uses it.
    void *loadDb(char *residues, size_t *offsets, int *lengths, size_t dbBytes);
    // A counts-only handle with the length statistics of quelmoHandle (data is
    // not read); no installation accepts it. Release it with releaseCountsDb.
    void *loadDb(char *data, size_t numChars, void *quelmoHandle);
    static void releaseDb(void *quelmoHandle);
    static void releaseCountsDb(void *countsHandle);

    void setDb(void *quelmoHandle);
    // Installs the database using device memory exported by another process
    // (text of getDbMemoryHandle).
    void setDbWithAllocation(void *quelmoHandle, const std::string &memoryHandleText);
    // Uploads the database to the devices (as far as it stays resident) and
    // describes the first device's copy as text: three base64 inter-process
    // handles (residues, lengths, offsets), the residue count and the sequence
    // count, joined by ':' and ended by a line feed.
    std::string getDbMemoryHandle();
    // Uploads the resident part of the database ahead of the first scan.
    void prefetch();

    // Scores query (residue codes, length positions) with profile (21 rows of
    // length int8 scores, row r = residue code r) against the whole database;
    // writes the best min(maxResults, 524288, dbEntries) hits to out, best first.
    // An empty query (length 0) has no hit.
    Stats scan(const char *query, size_t length, int8_t *profile, Result *out);

    // 0 .. number of visible CUDA devices - 1.
    static std::vector<int> getDeviceIds();
    void printInfo();
    void startTimer();
    void stopTimer();

    // Deletes the engine where its type is complete.
    struct EngineDeleter {
        void operator()(trelvik::Trelvik *engine) const;
    };

    size_t dbEntries;
    int alphabetSize;
    std::unique_ptr<trelvik::Trelvik, EngineDeleter> engine;
    AlignmentType alignmentType;
};

// Kernel temp storage per device for the longest database sequence:
// multiprocessors x ceil(maxSeqLength / 4) x 512 bytes (current device).
size_t getMaxTempBytes(int maxSeqLength);
int mapCswScanType(Pendra::AlignmentType type);
// Tokens of s between runs of delimiter characters; never an empty token.
std::vector<std::string> split(const std::string &s, const std::string &delimiters);

#endif
