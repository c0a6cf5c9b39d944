// The result of `kmermatcher`: one prefilter entry per input key. A centre's
// entry holds its own line (score 0, diagonal 0), then one line per member in
// ascending key order with the number of shared k-mer records as score
// (nucleotides: negative for the opposite strand) and the diagonal with the
// most records; every other key gets its own line only.
#ifndef QUELMO_KMER_MATCHER_RESULT_H
#define QUELMO_KMER_MATCHER_RESULT_H

#include <cstddef>
#include <string>
#include <vector>

#include "DBReader.h"
#include "DBWriter.h"
#include "KmerPosition.h"

// "key\tscore\tdiagonal\n" with the diagonal as a signed 16-bit number.
void appendHitLine(std::string &buffer, unsigned int key, int score, short diagonal);

// Writes the entries of the centres of an array sorted by centre, member and
// diagonal; repSequence[C] becomes 1 for a written centre C.
template <int TYPE, typename T>
void writeKmerMatcherResult(DBWriter &writer, const KmerPosition<T> *kmerArray, size_t kmerArraySize,
                            std::vector<char> &repSequence);

// The one-line entry of every key whose repSequence byte is 0.
void writeSelfEntries(DBWriter &writer, DBReader<unsigned int> &reader, const std::vector<char> &repSequence);

#endif
