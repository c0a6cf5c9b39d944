// The k-mer side of the linear search: extraction and sorting of one hash
// range of a database's k-mers (shared by the index builder and the search),
// the merge join of sorted query k-mers against the index records, and the
// writer of the resulting prefilter entries.
#ifndef QUELMO_KMER_SEARCH_H
#define QUELMO_KMER_SEARCH_H

#include <cstddef>
#include <utility>

#include "DBReader.h"
#include "DBWriter.h"
#include "KmerIndex.h"
#include "KmerPosition.h"

class BaseMatrix;
class Parameters;

namespace KmerSearch {

struct ExtractedKmers {
    size_t count;
    KmerPosition<short> *array; // capacity + 1 records, freed with delete[]
    size_t kmerSize;
};

// The selected k-mers of every sequence whose hash lies in the range, sorted
// by code (nucleotides ignoring the strand bit), longest sequence first.
ExtractedKmers extractKmerAndSort(size_t capacity, size_t hashStartRange, size_t hashEndRange,
                                  DBReader<unsigned int> &reader, Parameters &par, BaseMatrix *matrix);

// Joins sorted query k-mers with the index; results overwrite the array from
// its start: {entry key (nucleotides: bit 63 = same strand), listed key,
// query length, diagonal}, sorted by entry key, listed key and diagonal.
template <int TYPE> size_t searchInIndex(KmerPosition<short> *array, size_t n, KmerIndex &index, int resultDirection);

// Per run of equal (entry key, listed key), a line per strand with matches
// (amino acids: one): listed key, number of matches (nucleotides: negative
// for reverse complements), the diagonal most of them lie on (see
// PairDiagonals.h).
template <int TYPE> void writeResult(DBWriter &writer, const KmerPosition<short> *array, size_t n);

} // namespace KmerSearch

#endif
