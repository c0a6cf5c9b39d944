// Centre choice and member records of the k-mer groups (see KmerGrouping.h).
// Both walks are single linear passes in place: the write index of
// assignGroup never overtakes the record being read.
#include "KmerGrouping.h"

#include "SequenceWeights.h"
#include "Util.h"

namespace {

// Nucleotide codes get their strand bit set before any comparison, so the forward and reverse
// occurrences of one k-mer fall into the same group. For the other types the code itself is the
// key.
template <int TYPE> uint64_t groupKey(uint64_t kmer) {
    return TYPE == 1 ? withStrandBit(kmer) : kmer;
}

// End (exclusive) of the group starting at start; the walk never reads past
// record kmerArraySize.
template <int TYPE, typename T> size_t groupEnd(const KmerPosition<T> *array, size_t start, size_t kmerArraySize) {
    const uint64_t key = groupKey<TYPE>(array[start].kmer);
    size_t end = start + 1;
    // The bound is inclusive, so the array must hold kmerArraySize + 1 readable records; an empty
    // record stops the walk earlier.
    while (end <= kmerArraySize && array[end].kmer != KMER_EMPTY && groupKey<TYPE>(array[end].kmer) == key) {
        end++;
    }
    return end;
}

} // namespace

// Has to run before assignGroup, which takes the first record of a group as its centre and then
// overwrites the k-mer codes that delimit the groups.
template <int TYPE, typename T>
void swapCenterSequence(KmerPosition<T> *kmerArray, size_t kmerArraySize, SequenceWeights &weights) {
    size_t start = 0;
    while (start < kmerArraySize && kmerArray[start].kmer != KMER_EMPTY) {
        const size_t end = groupEnd<TYPE>(kmerArray, start, kmerArraySize);
        size_t best = start;
        float bestWeight = weights.getWeightById(kmerArray[start].id);
        for (size_t i = start + 1; i < end; i++) {
            const float weight = weights.getWeightById(kmerArray[i].id);
            // The strict comparison leaves the earliest record in front on equal weights: with
            // weights 1, 3, 3 the second record is chosen and trades places with the first, the
            // third stays put.
            if (weight > bestWeight) {
                bestWeight = weight;
                best = i;
            }
        }
        if (best != start) {
            const KmerPosition<T> first = kmerArray[start];
            kmerArray[start] = kmerArray[best];
            kmerArray[best] = first;
        }
        start = end;
    }
}

template <int TYPE, typename T>
size_t assignGroup(KmerPosition<T> *kmerArray, size_t kmerArraySize, bool includeOnlyExtendable, int covMode,
                   float covThr, SequenceWeights *weights, float weightThr) {
    size_t write = 0;
    size_t start = 0;
    while (start <= kmerArraySize && kmerArray[start].kmer != KMER_EMPTY) {
        const size_t end = groupEnd<TYPE>(kmerArray, start, kmerArraySize);
        // The centre's fields, like the group end, are taken before the inner loop, because that
        // loop may overwrite or empty the group's first record.
        const unsigned int centre = kmerArray[start].id;
        const int centreLength = kmerArray[start].seqLen;
        const int centrePos = kmerArray[start].pos;
        const bool centreForward = (kmerArray[start].kmer & KMER_STRAND_BIT) != 0;
        const size_t groupSize = end - start;
        // Counts the members above the weight threshold, without the centre, so that the loop
        // below knows from its first record on whether any member will be left.
        size_t heavy = 0;
        if (weights != nullptr) {
            for (size_t i = start + 1; i < end; i++) {
                heavy += weights->getWeightById(kmerArray[i].id) > weightThr ? 1 : 0;
            }
        }
        for (size_t i = start; i < end; i++) {
            KmerPosition<T> &record = kmerArray[i];
            const uint64_t kmer = record.kmer;
            bool keep = true;
            if (i != start && weights != nullptr && weights->getWeightById(record.id) > weightThr) {
                keep = false;
            }
            const uint64_t emptyBits = TYPE == 1 ? ~KMER_STRAND_BIT : KMER_EMPTY;
            // A group of 4 with 3 heavy members gives 4 - 3 = 1, so the centre goes too; a single
            // record gives 1 - 0 = 1 likewise. For nucleotides the all-ones test ignores the
            // strand bit.
            if ((kmer & emptyBits) == emptyBits || groupSize - heavy == 1) {
                keep = false;
            }
            const int memberLength = record.seqLen;
            const int memberPos = record.pos;
            const bool memberForward = (kmer & KMER_STRAND_BIT) != 0;
            int diagonal = centrePos - memberPos;
            // A reverse member has both positions counted from the sequence ends. Centre length
            // 100 at 10 and member length 80 at 4 give 89 - 75 = 14, where a forward member gives
            // 10 - 4 = 6.
            if (TYPE == 1 && !memberForward) {
                diagonal = (centreLength - 1 - centrePos) - (memberLength - 1 - memberPos);
            }
            if (keep) {
                if (includeOnlyExtendable) {
                    // Keeps members that stick out of the centre. With lengths 100 and 80 the
                    // diagonals 0 to 20 lie inside and are dropped, -1 and 21 stay. The centre's
                    // own record (0 < 0 fails) is dropped as well, and coverage is not tested in
                    // this mode.
                    keep = diagonal < 0 || centreLength - memberLength < diagonal;
                } else {
                    keep = Util::canBeCovered(covThr, covMode, static_cast<float>(centreLength),
                                              static_cast<float>(memberLength));
                }
            }
            if (keep) {
                // May be the very record being read when nothing was dropped so far, hence the
                // copies of its k-mer, length and position above.
                KmerPosition<T> &out = kmerArray[write];
                out.kmer = centre;
                if (TYPE == 1 && memberForward == centreForward) {
                    out.kmer |= KMER_STRAND_BIT;
                }
                out.id = record.id;
                out.seqLen = static_cast<T>(memberLength);
                out.pos = static_cast<T>(diagonal);
                write++;
            }
            // Empties the slot unless it now holds a survivor. If record 0 is dropped and record 1
            // kept, the latter moves to slot 0, write becomes 1 and slot 1 is emptied.
            if (i >= write) {
                record.kmer = KMER_EMPTY;
            }
        }
        start = end;
    }
    return write;
}

// The templates are defined in this source file, so a further TYPE or position type needs its own
// instantiation here to link.
template void swapCenterSequence<0, short>(KmerPosition<short> *, size_t, SequenceWeights &);
template void swapCenterSequence<0, int>(KmerPosition<int> *, size_t, SequenceWeights &);
template void swapCenterSequence<1, short>(KmerPosition<short> *, size_t, SequenceWeights &);
template void swapCenterSequence<1, int>(KmerPosition<int> *, size_t, SequenceWeights &);
template size_t assignGroup<0, short>(KmerPosition<short> *, size_t, bool, int, float, SequenceWeights *, float);
template size_t assignGroup<0, int>(KmerPosition<int> *, size_t, bool, int, float, SequenceWeights *, float);
template size_t assignGroup<1, short>(KmerPosition<short> *, size_t, bool, int, float, SequenceWeights *, float);
template size_t assignGroup<1, int>(KmerPosition<int> *, size_t, bool, int, float, SequenceWeights *, float);
