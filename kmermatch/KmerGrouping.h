// Group assignment: after the first sort all records of one k-mer lie
// together, longest sequence first. The group's first record names the
// centre; every record is rewritten in place into a member record {centre
// key (nucleotides: bit 63 = same strand as the centre), member key, member
// length, diagonal}, members failing the coverage test are dropped, groups
// left with the centre alone vanish, and the survivors are packed to the
// front of the array.
#ifndef QUELMO_KMER_GROUPING_H
#define QUELMO_KMER_GROUPING_H

#include <cstddef>

#include "KmerPosition.h"

class SequenceWeights;

// With weights: the heaviest record of each group becomes its first.
template <int TYPE, typename T>
void swapCenterSequence(KmerPosition<T> *kmerArray, size_t kmerArraySize, SequenceWeights &weights);

// Returns the number of surviving member records; the record behind them is empty.
template <int TYPE, typename T>
size_t assignGroup(KmerPosition<T> *kmerArray, size_t kmerArraySize, bool includeOnlyExtendable, int covMode,
                   float covThr, SequenceWeights *weights, float weightThr);

#endif
