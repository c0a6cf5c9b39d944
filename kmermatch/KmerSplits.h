// Split runs of the k-mer matcher and the k-mer search: the 16-bit hash
// space is cut into ranges whose records fit the memory budget; each range is
// computed on its own and written to a split file of fixed-size entries, and
// a k-way merge of the split files writes the same result entries as a run in
// memory.
//
// Split file: per centre, in ascending centre order, a header entry {centre,
// 0, 0}, one entry {member, diagonal, record count} per run of equal (member,
// diagonal) records in ascending order (runs longer than 255 records take
// several entries), and an end entry {0xFFFFFFFF, 0}. KmerEntryRev adds the
// strand of the run (1: mostly opposite strand; with perStrand, the
// strand of the entry's records).
//
// A finished split file gets a marker file (name + ".done") that records the
// settings it was made with; a rerun reuses the split only when the settings
// are the same.
#ifndef QUELMO_KMER_SPLITS_H
#define QUELMO_KMER_SPLITS_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "DBReader.h"
#include "DBWriter.h"
#include "KmerPosition.h"

class BaseMatrix;
class Parameters;

// One range (0, all ones) when splits < 2; else consecutive ranges of 16-bit
// hash values, the last one ending at 65536, each holding fewer than
// kmersPerSplit records. The counting pass extracts as the fill will, with
// or without whole-sequence records.
template <typename T>
std::vector<std::pair<size_t, size_t>> setupKmerSplits(Parameters &par, BaseMatrix *matrix,
                                                       DBReader<unsigned int> &reader, size_t kmersPerSplit,
                                                       size_t splits, bool hashWholeSequence);

// Greedy cut of the per-bucket record counts: a range closes before the
// bucket that brings its sum to kmersPerSplit.
std::vector<std::pair<size_t, size_t>> cutHashRanges(const std::vector<size_t> &counts, size_t kmersPerSplit);

// Writes records [0, count) of an array sorted by centre, member and diagonal
// (stopping at the first empty record), then the marker with the settings.
// perStrand (nucleotides, k-mer search): a run's records of each strand get
// entries of their own, so that the merge counts each strand's diagonals.
template <int TYPE, typename Entry, typename T>
void writeKmersToDisk(const std::string &fileName, const KmerPosition<T> *kmerArray, size_t count,
                      const std::string &settings, bool perStrand = false);

// Merges the split files into result entries through writer slot 0, the
// same entries a run in memory writes. With a non-empty repSequence (k-mer
// matcher) each entry starts with the centre's own line, the centre's own
// records are no member lines, a centre without members is left out and
// repSequence[centre] becomes 1 for the written ones. With an empty one
// (k-mer search) the lines are all the hits and keys without hits get no entry.
template <int TYPE, typename Entry>
void mergeKmerFilesAndOutput(DBWriter &writer, const std::vector<std::string> &files, std::vector<char> &repSequence);

// The marker of a split file and the settings it records.
std::string doneMarkerName(const std::string &splitFile);
bool splitIsDone(const std::string &splitFile, const std::string &settings);
void writeDoneMarker(const std::string &splitFile, const std::string &settings);
// Removes a split file and its marker when they exist.
void removeSplit(const std::string &splitFile);

#endif
