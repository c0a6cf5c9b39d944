// K-mer extraction of the linear-time matching: every sequence becomes one
// whole-sequence record (optional) and at most m selected windows, the ones
// whose 16-bit k-mer hash is smallest, with m growing linearly with the
// length. The selection depends only on the sequence itself, so the same
// sequence selects the same k-mers in every split, index or query run.
//
// TYPE 0: amino acids and profiles (Indexer code of the window); TYPE 1:
// nucleotides (canonical 2-bit code, strand in bit 63, palindromes skipped);
// TYPE 2: up to --pick-n-sim-kmer similar k-mers per window.
#ifndef QUELMO_KMER_EXTRACTION_H
#define QUELMO_KMER_EXTRACTION_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "DBReader.h"
#include "KmerPosition.h"

class BaseMatrix;
class Parameters;
class Sequence;

// Appends the records whose 16-bit hash lies in [hashStartRange,
// hashEndRange] to kmerArray (capacity kmerArraySize records); with a null
// array only counts records per hash value into hashDistribution (65536
// counters). Returns (records placed, k-mer length in force afterwards).
template <int TYPE, typename T>
std::pair<size_t, size_t> fillKmerPositionArray(KmerPosition<T> *kmerArray, size_t kmerArraySize,
                                                DBReader<unsigned int> &reader, Parameters &par, BaseMatrix *matrix,
                                                bool hashWholeSequence, size_t hashStartRange, size_t hashEndRange,
                                                size_t *hashDistribution);

// Appends the candidate {hash16, index, start} of every window of k
// consecutive codes of seq without an X code, in position order, with base =
// the indexer's alphabet size: what the window iterator yields for an unspaced
// amino-acid sequence, without copying each window.
void contiguousCandidates(const Sequence &seq, int k, uint64_t base, uint64_t seed,
                          std::vector<SequencePosition> &candidates);

// Appends the candidate of every window of k consecutive nucleotide codes of
// seq without an X code, in position order, as the window iterator gives it
// for TYPE 1 without adjusted lengths: the smaller of the 2-bit code and its
// reverse complement's with its hash, at the start on the forward strand
// (strand bit set), else at length - start - k (length: the entry's residue
// count); palindromes skipped.
void contiguousNucleotideCandidates(const Sequence &seq, int k, unsigned int length, uint64_t seed,
                                    std::vector<SequencePosition> &candidates);

// The same for the windows starting in [firstStart, endStart) only.
void nucleotideCandidatesOfRange(const Sequence &seq, int k, unsigned int length, uint64_t seed, int firstStart,
                                 int endStart, std::vector<SequencePosition> &candidates);

// contiguousNucleotideCandidates with the windows split among up to threads
// threads (a sequence with fewer than threads * MIN_PIECE_WINDOWS windows
// stays on the calling one); appends exactly the same candidates in order.
constexpr int MIN_PIECE_WINDOWS = 4096;
void parallelNucleotideCandidates(const Sequence &seq, int k, unsigned int length, uint64_t seed, int threads,
                                  std::vector<SequencePosition> &candidates);

// Specificity score of each 5-mer of nucleotide codes (first base in the
// highest two bits), used to lengthen k-mers of low-complexity windows.
extern const float *const markov5Scores;

#endif
