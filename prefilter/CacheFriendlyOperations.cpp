// Bin-wise duplicate detection and record merging. Bins may overrun into the
// neighbouring region while hashing (no per-record bound test); one overflow
// check per pass detects that, doubles the bins and hashes again.
#include "CacheFriendlyOperations.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Util.h"

namespace {
// Scatters hit records into bins by the low bits of the target id, then walks one bin at a time
// with a byte per target to find repeats or merge records. The entry points reset the bin cursors,
// hash their input and repeat both until the overflow check returns false; only then are the bins
// read. All bins share one slot array, so what one bin leaves there matters to the next. Results
// come out bin by bin, not in input order. The merge passes can write over their own input because
// the bins hold copies of it.
size_t nextPowerOfTwo(size_t x) {
    return static_cast<size_t>(std::pow(2.0, std::ceil(std::log(static_cast<double>(x)) / std::log(2.0))));
}
// Clamps instead of wrapping: 200 + 100 gives 255, not 44. A wrapped sum could land on 0, which
// the callers read as "already emitted".
inline unsigned char saturatingAdd(unsigned char a, unsigned char b) {
    const unsigned int s = static_cast<unsigned int>(a) + b;
    return s > 255 ? 255 : static_cast<unsigned char>(s);
}
} // namespace

template <unsigned int BINS>
CacheFriendlyOperations<BINS>::CacheFriendlyOperations(size_t maxElement, size_t initBinSize) : droppedRecords(0) {
    // One byte per target of a single bin. With maxElement 1000 and BINS 2 this is 1024 / 2 = 512
    // slots, so target ids must stay below 1024 for targetId >> SHIFT to be in range. Fewer
    // targets than BINS can divide down to 0, hence the minimum of one slot.
    duplicateBitArraySize = maxElement == 0 ? 0 : nextPowerOfTwo(maxElement) / BINS;
    if (duplicateBitArraySize == 0) {
        duplicateBitArraySize = 1;
    }
    duplicateBitArray = static_cast<unsigned char *>(calloc(duplicateBitArraySize, 1));
    Util::checkAllocation(duplicateBitArray, "Cannot allocate duplicateBitArray memory in CacheFriendlyOperations");
    binSize = initBinSize <= 1 ? 1 : nextPowerOfTwo(initBinSize);
    tmpElementBuffer = static_cast<TmpResult *>(malloc(binSize * sizeof(TmpResult)));
    Util::checkAllocation(tmpElementBuffer, "Cannot allocate tmpElementBuffer memory in CacheFriendlyOperations");
    bins = static_cast<CounterResult **>(malloc(BINS * sizeof(CounterResult *)));
    Util::checkAllocation(bins, "Cannot allocate bins memory in CacheFriendlyOperations");
    binDataFrame = static_cast<CounterResult *>(malloc(BINS * binSize * sizeof(CounterResult)));
    Util::checkAllocation(binDataFrame, "Cannot allocate binDataFrame memory in CacheFriendlyOperations");
}

template <unsigned int BINS> CacheFriendlyOperations<BINS>::~CacheFriendlyOperations() {
    free(duplicateBitArray);
    free(binDataFrame);
    free(tmpElementBuffer);
    free(bins);
}

// Puts each cursor back at the start of its region. This must run before every hashing pass and
// again after a resize, because the cursors then still point into the freed frame.
template <unsigned int BINS> void CacheFriendlyOperations<BINS>::setupBinPointer() {
    for (size_t i = 0; i < BINS; i++) {
        bins[i] = binDataFrame + i * binSize;
    }
}

template <unsigned int BINS>
void CacheFriendlyOperations<BINS>::hashIndexEntry(unsigned short position, IndexEntryLocal *input, size_t count,
                                                   CounterResult *lastPosition) {
    // Cursors never pass lastPosition.
    if (BINS == 2 && static_cast<size_t>(lastPosition - bins[0]) >= count &&
        static_cast<size_t>(lastPosition - bins[1]) >= count) {
        // No cursor can reach the frame's end within this list, so the
        // bound test can go and both cursors stay in registers instead of
        // being reloaded from the bins array after every store.
        // The bin of a target is random: select the cursor by arithmetic,
        // a branch on it would be mispredicted half the time.
        uintptr_t even = reinterpret_cast<uintptr_t>(bins[0]);
        // The cursors are kept as integers so that they can be combined with XOR; they therefore
        // advance in bytes, by sizeof(CounterResult), and not in elements.
        uintptr_t odd = reinterpret_cast<uintptr_t>(bins[1]);
        for (size_t n = 0; n < count; n++) {
            const unsigned int targetId = input[n].targetId;
            const uintptr_t bin = targetId & 1u;
            // For bin 1 the mask 0 - bin is all ones and even ^ even ^ odd leaves odd; for bin 0
            // the mask is zero and even remains.
            CounterResult *slot = reinterpret_cast<CounterResult *>(even ^ ((even ^ odd) & (0 - bin)));
            slot->targetId = targetId;
            // The difference wraps modulo 65536: query position 3 against entry position 5 gives
            // 65534. The score is left unset, as findDuplicates reads only the target and the
            // diagonal from the bins.
            slot->diagonal = static_cast<unsigned short>(position - input[n].position);
            even += (bin ^ 1) * sizeof(CounterResult);
            odd += bin * sizeof(CounterResult);
        }
        bins[0] = reinterpret_cast<CounterResult *>(even);
        bins[1] = reinterpret_cast<CounterResult *>(odd);
        return;
    }
    CounterResult **localBins = bins;
    for (size_t n = 0; n < count; n++) {
        const unsigned int targetId = input[n].targetId;
        const unsigned int bin = targetId & MASK_0_5;
        CounterResult *slot = localBins[bin];
        slot->targetId = targetId;
        slot->diagonal = static_cast<unsigned short>(position - input[n].position);
        // A cursor that reaches lastPosition stays there and later records overwrite that slot.
        // Nothing is written past the frame, and the stuck cursor is what the overflow check
        // recognises.
        localBins[bin] += (slot < lastPosition);
    }
}

// Same scatter as hashIndexEntry, but for complete records, so the score travels along. The input
// is only read, which lets binElements hash it again after the bins have grown.
template <unsigned int BINS> void CacheFriendlyOperations<BINS>::hashElements(CounterResult *inputArray, size_t N) {
    CounterResult *lastPosition = binDataFrame + BINS * binSize - 1;
    for (size_t n = 0; n < N; n++) {
        const unsigned int bin = inputArray[n].targetId & MASK_0_5;
        CounterResult *slot = bins[bin];
        *slot = inputArray[n];
        bins[bin] += (slot < lastPosition);
    }
}

// Returns true when the last hashing pass cannot be used. The frame is then replaced without
// copying its contents, so the caller has to reset the cursors and hash everything again.
template <unsigned int BINS> bool CacheFriendlyOperations<BINS>::checkForOverflowAndResizeArray(bool includeTmpResult) {
    const CounterResult *lastPosition = binDataFrame + BINS * binSize - 1;
    bool overflow = false;
    for (size_t bin = 0; bin < BINS; bin++) {
        // A bin may be exactly full, but the last one counts as overflowed once its cursor touches
        // lastPosition, since a stuck cursor looks the same as one that just arrived. With BINS 2
        // and binSize 8, bin 0 may hold 8 records and bin 1 only 6. With binSize 1 the last bin
        // starts at lastPosition, so even an empty pass grows the bins once.
        if (binCount(bin) > binSize || bins[bin] >= lastPosition) {
            overflow = true;
            break;
        }
    }
    if (!overflow) {
        return false;
    }
    // binSize is a power of two, so rounding up binSize + 1 gives the next one: 8 becomes 16.
    binSize = nextPowerOfTwo(binSize + 1);
    free(binDataFrame);
    binDataFrame = static_cast<CounterResult *>(calloc(BINS * binSize, sizeof(CounterResult)));
    Util::checkAllocation(binDataFrame, "Cannot reallocate reallocBinMemory in CacheFriendlyOperations");
    if (includeTmpResult) {
        free(tmpElementBuffer);
        tmpElementBuffer = static_cast<TmpResult *>(calloc(binSize, sizeof(TmpResult)));
        Util::checkAllocation(tmpElementBuffer, "Cannot reallocate tmpElementBuffer in CacheFriendlyOperations");
    }
    return true;
}

template <unsigned int BINS>
size_t CacheFriendlyOperations<BINS>::findDuplicates(IndexEntryLocal **input, CounterResult *output,
                                                     size_t outputCapacity, size_t indexFrom, size_t indexTo,
                                                     bool computeTotalScore) {
    do {
        setupBinPointer();
        // Recomputed on every round, because a resize changes both the frame's address and
        // binSize.
        CounterResult *lastPosition = binDataFrame + BINS * binSize - 1;
        for (size_t i = indexFrom; i <= indexTo; ++i) {
            // The list of position i ends where the next one starts, so input must hold valid
            // pointers up to index indexTo + 1.
            const size_t n = static_cast<size_t>(input[i + 1] - input[i]);
            hashIndexEntry(static_cast<unsigned short>(i), input[i], n, lastPosition);
        }
    } while (checkForOverflowAndResizeArray(true));
    return findDuplicates(output, outputCapacity, computeTotalScore);
}

// Zeroes the slots that a bin's records can have touched. Few records are cleared one by one, many
// with a sweep over the whole array: with 4096 slots, up to 255 records take the first path.
template <unsigned int BINS> void CacheFriendlyOperations<BINS>::clearSlots(const CounterResult *start, size_t n) {
    if (n < duplicateBitArraySize / 16) {
        for (size_t i = 0; i < n; i++) {
            duplicateBitArray[start[i].targetId >> SHIFT] = 0;
        }
    } else {
        memset(duplicateBitArray, 0, duplicateBitArraySize);
    }
}

template <unsigned int BINS>
size_t CacheFriendlyOperations<BINS>::findDuplicates(CounterResult *output, size_t outputCapacity,
                                                     bool computeTotalScore) {
    memset(duplicateBitArray, 0, duplicateBitArraySize);
    size_t w = 0;
    for (size_t bin = 0; bin < BINS; bin++) {
        const CounterResult *start = binDataFrame + bin * binSize;
        const size_t c = binCount(bin);
        if (c == 0) {
            if (w >= outputCapacity) {
                return w;
            }
            continue;
        }
        // Repeat scan: a hit repeats when the target's previous hit in bin order
        // had the same diagonal (low 8 bits).
        // Local copies: the byte stores could alias the members, which
        // would otherwise be reloaded on every record.
        unsigned char *seen = duplicateBitArray;
        TmpResult *repeats = tmpElementBuffer;
        size_t l = 0;
        // The record is written each time, but l advances only on a match, so the next write
        // replaces a record that did not repeat. A target with diagonals 7, 7, 9, 9, 7 yields two
        // repeats, the second and the fourth hit; the last follows a 9 and does not count.
        for (size_t n = 0; n < c; n++) {
            const unsigned int t = start[n].targetId;
            const unsigned short d = start[n].diagonal;
            const unsigned int slot = t >> SHIFT;
            const unsigned char old = seen[slot];
            const unsigned char low = static_cast<unsigned char>(d);
            repeats[l].targetId = t;
            repeats[l].diagonal = d;
            seen[slot] = low;
            l += (old == low);
        }
        // Every repeat writes one output slot even when it does not advance the
        // cursor, so the whole run of l must fit, not only the records kept.
        const size_t expected = l < c / 2 ? l : c / 2;
        // With capacity 100, w 90 and l 10, a bin of 20 records stops here because 90 + 10 reaches
        // the capacity. A bin of 12 goes on: its estimate is 6, and the 10 writes still fit
        // exactly.
        if (w + expected >= outputCapacity || w + l > outputCapacity) {
            for (size_t b = bin; b < BINS; b++) {
                // The current bin has been scanned, so only its repeats count as dropped; later
                // bins have not, so all of their records do.
                droppedRecords += (b == bin) ? l : binCount(b);
            }
            // The scan has left diagonal bytes in the slots; they are cleared on this exit too, so
            // the array is zero again when the method returns.
            clearSlots(start, c);
            return w;
        }
        if (l > 0) {
            if (computeTotalScore) {
                // The scan left diagonal bytes in these slots, so they must all be zeroed before
                // any counting starts. Doing both in one loop would wipe the count of a target
                // that occurs more than once.
                for (size_t n = 0; n < l; n++) {
                    duplicateBitArray[tmpElementBuffer[n].targetId >> SHIFT] = 0;
                }
                for (size_t n = 0; n < l; n++) {
                    unsigned char &s = duplicateBitArray[tmpElementBuffer[n].targetId >> SHIFT];
                    s = saturatingAdd(s, 1);
                }
                // Emits one record per target, with the diagonal of its first repeat and the
                // number of repeats as the score. Zeroing the slot suppresses the others: repeats
                // on diagonals 7, 7 and 9 become one record with diagonal 7 and score 3.
                for (size_t n = 0; n < l; n++) {
                    const unsigned int t = tmpElementBuffer[n].targetId;
                    unsigned char &s = duplicateBitArray[t >> SHIFT];
                    output[w].targetId = t;
                    output[w].diagonal = tmpElementBuffer[n].diagonal;
                    output[w].score = s;
                    w += (s != 0);
                    s = 0;
                }
            } else {
                // Walking backwards makes the target's first repeat the last to write its slot.
                // The stored low byte plus 1 can never equal that repeat's own low byte, even when
                // 255 wraps to 0, so the next loop always keeps it.
                for (size_t n = l; n-- > 0;) {
                    duplicateBitArray[tmpElementBuffer[n].targetId >> SHIFT] =
                        static_cast<unsigned char>(static_cast<unsigned char>(tmpElementBuffer[n].diagonal) + 1);
                }
                for (size_t n = 0; n < l; n++) {
                    const unsigned int t = tmpElementBuffer[n].targetId;
                    const unsigned short d = tmpElementBuffer[n].diagonal;
                    const unsigned char low = static_cast<unsigned char>(d);
                    unsigned char &s = duplicateBitArray[t >> SHIFT];
                    output[w].targetId = t;
                    output[w].diagonal = d;
                    output[w].score = 0;
                    // Keeps a repeat only if its low diagonal byte differs from that of the
                    // target's previous repeat: 7, 7, 9 gives 7 and 9.
                    w += (s != low);
                    s = low;
                }
            }
        }
        // The next bin uses the same slots for other targets. With BINS 2, targets 6 and 7 both
        // map to slot 3, so leftover bytes would be taken for hits of the wrong target.
        clearSlots(start, c);
    }
    return w;
}

template <unsigned int BINS> void CacheFriendlyOperations<BINS>::binElements(CounterResult *inputArray, size_t N) {
    do {
        setupBinPointer();
        hashElements(inputArray, N);
    } while (checkForOverflowAndResizeArray(false));
}

template <unsigned int BINS>
size_t CacheFriendlyOperations<BINS>::mergeElementsByScore(CounterResult *inputOutputArray, size_t N) {
    binElements(inputOutputArray, N);
    return mergeScoreDuplicates(inputOutputArray);
}

template <unsigned int BINS>
size_t CacheFriendlyOperations<BINS>::mergeElementsByDiagonal(CounterResult *inputOutputArray, size_t N,
                                                              bool keepScoredHits) {
    binElements(inputOutputArray, N);
    return keepScoredHits ? mergeDiagonalKeepScoredHitsDuplicates(inputOutputArray)
                          : mergeDiagonalDuplicates(inputOutputArray);
}

template <unsigned int BINS>
size_t CacheFriendlyOperations<BINS>::keepMaxScoreElementOnly(CounterResult *inputOutputArray, size_t N) {
    binElements(inputOutputArray, N);
    return keepMaxElement(inputOutputArray);
}

// Adds up the scores of each target in its slot, then emits the sum with the diagonal of the
// target's first record. The emitted slot goes back to 0, which drops the target's later records
// and leaves the slot ready for the next bin. Targets whose scores sum to 0 produce no output.
template <unsigned int BINS> size_t CacheFriendlyOperations<BINS>::mergeScoreDuplicates(CounterResult *output) {
    size_t w = 0;
    for (size_t bin = 0; bin < BINS; bin++) {
        const CounterResult *start = binDataFrame + bin * binSize;
        const size_t c = binCount(bin);
        for (size_t n = 0; n < c; n++) {
            unsigned char &s = duplicateBitArray[start[n].targetId >> SHIFT];
            s = saturatingAdd(s, start[n].score);
        }
        for (size_t n = 0; n < c; n++) {
            const CounterResult r = start[n];
            unsigned char &s = duplicateBitArray[r.targetId >> SHIFT];
            output[w].targetId = r.targetId;
            output[w].diagonal = r.diagonal;
            output[w].score = s;
            w += (s != 0);
            s = 0;
        }
    }
    return w;
}

// Keeps a record when its low diagonal byte differs from that of the target's previous record, so
// only neighbouring repeats collapse: 7, 9, 7 stays as three records. No clearing between bins is
// needed, because the backward loop overwrites every slot the forward loop reads.
template <unsigned int BINS> size_t CacheFriendlyOperations<BINS>::mergeDiagonalDuplicates(CounterResult *output) {
    size_t w = 0;
    for (size_t bin = 0; bin < BINS; bin++) {
        const CounterResult *start = binDataFrame + bin * binSize;
        const size_t c = binCount(bin);
        for (size_t n = c; n-- > 0;) {
            duplicateBitArray[start[n].targetId >> SHIFT] =
                static_cast<unsigned char>(static_cast<unsigned char>(start[n].diagonal) + 1);
        }
        for (size_t n = 0; n < c; n++) {
            const CounterResult r = start[n];
            const unsigned char low = static_cast<unsigned char>(r.diagonal);
            unsigned char &s = duplicateBitArray[r.targetId >> SHIFT];
            output[w] = r;
            w += (s != low);
            s = low;
        }
    }
    return w;
}

// Mirror image of mergeDiagonalDuplicates: the slots are primed from each target's last record and
// the bin is emitted from back to front, so output within a bin is in reverse order. A record with
// a nonzero score is kept even if it repeats the diagonal. It also updates the slot, so an
// unscored record just before it in the bin, with the same target and diagonal, is dropped.
template <unsigned int BINS>
size_t CacheFriendlyOperations<BINS>::mergeDiagonalKeepScoredHitsDuplicates(CounterResult *output) {
    size_t w = 0;
    for (size_t bin = 0; bin < BINS; bin++) {
        const CounterResult *start = binDataFrame + bin * binSize;
        const size_t c = binCount(bin);
        for (size_t n = 0; n < c; n++) {
            duplicateBitArray[start[n].targetId >> SHIFT] =
                static_cast<unsigned char>(static_cast<unsigned char>(start[n].diagonal) + 1);
        }
        for (size_t n = c; n-- > 0;) {
            const CounterResult r = start[n];
            const unsigned char low = static_cast<unsigned char>(r.diagonal);
            unsigned char &s = duplicateBitArray[r.targetId >> SHIFT];
            output[w] = r;
            w += (r.score != 0) || (s != low);
            s = low;
        }
    }
    return w;
}

template <unsigned int BINS> size_t CacheFriendlyOperations<BINS>::keepMaxElement(CounterResult *output) {
    // The first loop takes maxima against the slot's content, so bytes left by an earlier pass
    // would act as scores that no record has.
    memset(duplicateBitArray, 0, duplicateBitArraySize);
    size_t w = 0;
    for (size_t bin = 0; bin < BINS; bin++) {
        const CounterResult *start = binDataFrame + bin * binSize;
        const size_t c = binCount(bin);
        for (size_t n = 0; n < c; n++) {
            unsigned char &s = duplicateBitArray[start[n].targetId >> SHIFT];
            s = start[n].score > s ? start[n].score : s;
        }
        for (size_t n = 0; n < c; n++) {
            const CounterResult r = start[n];
            unsigned char &s = duplicateBitArray[r.targetId >> SHIFT];
            output[w] = r;
            // Zeroing the slot after a match keeps later records with the same nonzero top score
            // out: scores 3, 7, 7 leave only the first 7.
            if (r.score == s) {
                w++;
                s = 0;
            }
        }
    }
    return w;
}

// The member definitions live in this source file, so other files can link only against the bin
// counts instantiated here. A new count needs its own line and must be a power of two, because the
// bin is taken with the mask BINS - 1 and the slot with a shift.
template class CacheFriendlyOperations<2>;
template class CacheFriendlyOperations<4>;
template class CacheFriendlyOperations<8>;
template class CacheFriendlyOperations<16>;
template class CacheFriendlyOperations<32>;
template class CacheFriendlyOperations<64>;
template class CacheFriendlyOperations<128>;
template class CacheFriendlyOperations<256>;
template class CacheFriendlyOperations<512>;
template class CacheFriendlyOperations<1024>;
template class CacheFriendlyOperations<2048>;
