// Shared steps of the commands that cut several entries out of one sequence
// (ORFs, frames, pieces) and of the other sequence tools: the frame-list
// option, the per-thread block of input entries, the joint renumbering of a
// piece database and its headers, the reverse complement, codon translation
//.
#ifndef QUELMO_SEQUENCE_PIECES_H
#define QUELMO_SEQUENCE_PIECES_H

#include "DBReader.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

class Command;
class DBWriter;
class StagedSet;
class TranslateNucl;

namespace SequencePieces {

typedef std::unique_ptr<DBReader<unsigned int>> Reader;

// An opened reader of data/index with one slot per thread.
Reader openReader(const std::string &data, const std::string &index, int threads, int dataMode, int sortMode);

// Parses the command line (parameter table printed) and opens the first
// database with its data mapped, in the given order.
Reader parseAndOpenInput(int argc, const char **argv, const Command &command, int sortMode);

// Writer mode for --compressed.
size_t writerMode(int compressed);

inline unsigned int currentThread() {
#ifdef _OPENMP
    return static_cast<unsigned int>(omp_get_thread_num());
#else
    return 0;
#endif
}

// Bit k-1 for every comma-separated item that is exactly "k" (k = 1, 2, 3);
// other items are ignored.
unsigned int parseFrameSet(const std::string &value);

// The contiguous block of local ids that thread t of `threads` handles, blocks
// of about equal stored length. A database with fewer bytes than threads is
// split over fewer parts instead of failing; an empty one gives no blocks.
void threadBlock(DBReader<unsigned int> &reader, unsigned int thread, unsigned int threads, size_t *start,
                 size_t *count);

// The set of the piece output `name`: the pieces and their headers, with
// their indexes, type files, lookup and .source, built under the staging
// names and put in place by placeRenumbered.
std::unique_ptr<StagedSet> stageOutput(const std::string &name);

// Puts a piece output in place once both its writers have closed under the
// staging names of `output`: gives the entries of the piece database and of
// its header database the keys 0..n-1 in source-key then write order (with
// lookupSource set, the piece database gets a .lookup naming each piece's
// source key), links the input's .source beside them and places the set. A
// kill on the way leaves the older output or a marked one, never a finished
// output with the keys of the writers.
void placeRenumbered(StagedSet &output, const std::string &input, const std::string &lookupSource);

// One entry: the bytes, a newline and the NUL.
void writeLine(DBWriter &writer, const char *data, size_t length, unsigned int key, unsigned int thread);

// out[i] = complement of in[length-1-i]; bytes without a complement become N.
void reverseComplement(const char *in, size_t length, char *out);

// Translates floor(length / 3) codons into out (no terminator); returns their
// number. Lower case when any letter of the codon is lower case.
size_t translateCodons(const TranslateNucl &code, const char *nucleotides, size_t length, char *out);

} // namespace SequencePieces

#endif
