// Candidate selection of the query matcher: the cut to maxHits through a
// 256-bin histogram of the score bytes, a stable counting sort by score into
// the free half of foundDiagonals, the rescaling of saturated scores, and the
// final hit list with the query's own hit first.
#include <algorithm>
#include <cstring>

#include "QueryMatcher.h"
#include "Sequence.h"
#include "UngappedAlignment.h"

// Cuts one query's diagonal records to maxHits and writes them to resultList. selectCandidates
// drives this: it has the score bytes counted, asks selectThreshold for the lowest byte still
// needed, sorts the survivors into an unused part of foundDiagonals and lets getResult copy them
// out. The threshold is the first bin, going down from 255, where the running count reaches
// maxHits, but at least minDiagonalScore: with maxHits 300 and 100, 150 and 80 records in bins
// 255, 254 and 253 it is 253. The histogram must match the records being sorted. resultList is
// reused, so a result holds only until the next call.
unsigned int QueryMatcher::selectThreshold(const unsigned int *histogram) const {
    size_t sum = 0;
    for (unsigned int c = 255; c >= 1; c--) {
        sum += histogram[c];
        if (sum >= maxHits) {
            return std::max(c, minDiagonalScore);
        }
    }
    return minDiagonalScore;
}

// A bucket starts where the records with higher scores end, so the output runs from high to low
// and equal scores keep their input order. Scores 7, 9, 7, 3, 9 give start 0 for score 9, 2 for 7
// and 4 for 3. The histogram must count exactly these n records, and output must not overlap
// input, which is still being read while records are written.
size_t QueryMatcher::radixSortByScoreSize(const unsigned int *histogram, CounterResult *output, unsigned int threshold,
                                          const CounterResult *input, size_t n) {
    CounterResult *bucket[256];
    size_t below = 0;
    for (size_t b = 0; b < 256; b++) {
        below += histogram[b];
        bucket[b] = output + (n - below);
    }
    size_t written = 0;
    for (size_t i = 0; i < n; i++) {
        const unsigned int s = input[i].score;
        // Rejected records belong to the tail of the output, so skipping them leaves no gap among
        // the kept ones.
        if (s >= threshold) {
            *bucket[s]++ = input[i];
            written++;
        }
    }
    return written;
}

// Spreads saturated records over 0..255 again by how far their full score exceeds lowerBound,
// relative to the query's score against itself. With a self score of 1255 and lowerBound 255 the
// scale is 1000, and a target scoring 755 gets 500 / 1000 * 255 + 0.5 = 128. The bytes are
// overwritten in place and counted into a histogram that must come in cleared. The returned scale
// lets getResult undo the mapping.
std::pair<size_t, int> QueryMatcher::rescoreHits(Sequence *query, unsigned int *histogram, CounterResult *records,
                                                 size_t count, UngappedAlignment *aligner, int lowerBound) {
    const std::pair<const unsigned char *, const unsigned int> self(query->codes,
                                                                    static_cast<unsigned int>(query->length));
    int selfScore = aligner->scoreSingleSequence(self, 0, 0) - lowerBound;
    float scale;
    int scaleScore;
    // A self score at or below lowerBound would give a zero or negative divisor.
    if (selfScore <= 1) {
        scale = 1.0f;
        scaleScore = 1;
    } else {
        selfScore = std::min(selfScore, 65535);
        scale = static_cast<float>(selfScore);
        scaleScore = selfScore;
    }
    size_t i = 0;
    // Records arrive sorted by falling score, so the first one below lowerBound ends the work.
    for (; i < count && records[i].score >= lowerBound; i++) {
        unsigned int d =
            static_cast<unsigned int>(aligner->scoreSingelSequenceByCounterResult(records[i]) - lowerBound);
        d = std::min(d, 65535u);
        const float scaled = static_cast<float>(d) / scale * 255.0f;
        unsigned int byte = static_cast<unsigned int>(static_cast<double>(scaled) + 0.5);
        // A target scoring above the query's own score would wrap the byte.
        byte = std::min(byte, 255u);
        records[i].score = static_cast<unsigned char>(byte);
        histogram[byte]++;
    }
    return std::make_pair(i, scaleScore);
}

// Copies records in the given order until maxHits is reached, so they must arrive best first. TYPE
// 0 passes the score byte through. TYPE 1 reports diagonal scores: with scaleScore 0 a saturated
// byte is replaced by the full score, otherwise the byte is scaled back.
template <int TYPE>
std::pair<hit_t *, size_t> QueryMatcher::getResult(CounterResult *records, size_t count, unsigned int identityId,
                                                   unsigned short threshold, UngappedAlignment *aligner,
                                                   int scaleScore) {
    size_t j = 0;
    // The query's own hit gets the first place even if no record names it; the loop skips its
    // record so that it is not listed twice.
    if (identityId != NO_IDENTITY) {
        resultList[0].targetId = identityId;
        resultList[0].score = TYPE == 0 ? 255 : 65535;
        resultList[0].diagonal = 0;
        j = 1;
    }
    for (size_t i = 0; i < count && j < maxHits; i++) {
        const CounterResult &r = records[i];
        if (r.score < threshold || r.targetId == identityId) {
            continue;
        }
        resultList[j].targetId = r.targetId;
        resultList[j].diagonal = static_cast<short>(r.diagonal);
        if (TYPE == 0) {
            resultList[j].score = r.score;
        } else if (scaleScore == 0) {
            resultList[j].score = r.score == 255 ? aligner->scoreSingelSequenceByCounterResult(records[i]) : r.score;
        } else {
            // Inverse of rescoreHits up to rounding: byte 128 with scaleScore 1000 gives 128000 /
            // 255 = 501, plus 255 makes 756 for a full score of 755.
            resultList[j].score = static_cast<int>(
                (static_cast<unsigned int>(r.score) * static_cast<unsigned int>(scaleScore)) / 255u + 255u);
        }
        j++;
    }
    return std::make_pair(resultList, j);
}

template std::pair<hit_t *, size_t> QueryMatcher::getResult<0>(CounterResult *, size_t, unsigned int, unsigned short,
                                                               UngappedAlignment *, int);
template std::pair<hit_t *, size_t> QueryMatcher::getResult<1>(CounterResult *, size_t, unsigned int, unsigned short,
                                                               UngappedAlignment *, int);

namespace {
// Stands in for the counting sort when there is no room for a second copy. kept never passes i, so
// no unread record is overwritten.
size_t keepAtLeast(CounterResult *records, size_t n, unsigned int threshold) {
    size_t kept = 0;
    for (size_t i = 0; i < n; i++) {
        if (records[i].score >= threshold) {
            records[kept++] = records[i];
        }
    }
    std::sort(records, records + kept, CounterResult::sortScore);
    return kept;
}
} // namespace

std::pair<hit_t *, size_t> QueryMatcher::selectCandidates(Sequence *query, size_t n, unsigned int identityId,
                                                          bool targetsAreNucleotide) {
    std::pair<hit_t *, size_t> result;
    const size_t half = foundDiagonalsCapacity / 2;
    if (!diagonalScoring) {
        memset(scoreHistogram, 0, 256 * sizeof(unsigned int));
        updateScoreBins(foundDiagonals, n);
        const unsigned int T = selectThreshold(scoreHistogram);
        // Below half the capacity a second copy fits behind the records: with capacity 1000 and n
        // = 499 it takes entries 499 to 997.
        if (n < half) {
            const size_t k = radixSortByScoreSize(scoreHistogram, foundDiagonals + n, T, foundDiagonals, n);
            // 256 fits the unsigned short and still lies above every score byte, so a larger T
            // lets no record through.
            result = getResult<0>(foundDiagonals + n, k, identityId, static_cast<unsigned short>(std::min(T, 256u)),
                                  ungappedAligner, 0);
        } else {
            const size_t k = keepAtLeast(foundDiagonals, n, T);
            result = getResult<0>(foundDiagonals, k, identityId, static_cast<unsigned short>(std::min(T, 256u)),
                                  ungappedAligner, 0);
        }
    } else {
        // Fills in the score bytes, so it has to run before they are counted.
        ungappedAligner->align(foundDiagonals, n);
        memset(scoreHistogram, 0, 256 * sizeof(unsigned int));
        CounterResult *G;
        CounterResult *freeRegion;
        size_t f;
        if (n < half && targetsAreNucleotide) {
            updateScoreBins(foundDiagonals, n);
            CounterResult *O = foundDiagonals + n;
            const size_t k = radixSortByScoreSize(scoreHistogram, O, minDiagonalScore, foundDiagonals, n);
            size_t s = 0;
            while (s < k && O[s].score == 255) {
                s++;
            }
            // The counting sort put the saturated records in front. Their bytes are all 255 and
            // cannot rank them, so they are grouped by target and compared by full score.
            std::sort(O, O + s, CounterResult::sortById);
            // Runs of saturated diagonals of one target: keep the diagonal with
            // the best full score on the run's first record.
            for (size_t i = 0; i < s;) {
                size_t end = i + 1;
                while (end < s && O[end].targetId == O[i].targetId) {
                    end++;
                }
                if (end - i > 1) {
                    int best = ungappedAligner->scoreSingelSequenceByCounterResult(O[i]);
                    for (size_t j = i + 1; j < end; j++) {
                        const int score = ungappedAligner->scoreSingelSequenceByCounterResult(O[j]);
                        if (score > best) {
                            best = score;
                            O[i].diagonal = O[j].diagonal;
                        }
                    }
                }
                i = end;
            }
            f = keepMaxScoreElementOnly(O, k);
            // The bins still describe the records before the reduction to f and would misplace the
            // buckets of the next sort.
            memset(scoreHistogram, 0, 256 * sizeof(unsigned int));
            G = O;
            freeRegion = foundDiagonals;
        } else {
            f = keepMaxScoreElementOnly(foundDiagonals, n);
            G = foundDiagonals;
            freeRegion = foundDiagonals + f;
        }
        updateScoreBins(G, f);
        const unsigned int T = selectThreshold(scoreHistogram);
        if (f < half) {
            const size_t k = radixSortByScoreSize(scoreHistogram, freeRegion, T, G, f);
            if (T <= 254) {
                result = getResult<1>(freeRegion, k, identityId, static_cast<unsigned short>(std::min(T, 256u)),
                                      ungappedAligner, 0);
            } else {
                // At a T of 255 or more the byte can no longer rank the survivors, as all of them
                // are saturated. They are rescored in freeRegion and sorted back into G, whose old
                // content is no longer needed.
                memset(scoreHistogram, 0, 256 * sizeof(unsigned int));
                const std::pair<size_t, int> rescored =
                    rescoreHits(query, scoreHistogram, freeRegion, k, ungappedAligner, 255);
                const size_t k2 = radixSortByScoreSize(scoreHistogram, G, 0, freeRegion, rescored.first);
                result = getResult<1>(G, k2, identityId, 0, ungappedAligner, rescored.second);
            }
        } else {
            const size_t kept = keepAtLeast(G, f, T);
            result =
                getResult<1>(G, kept, identityId, static_cast<unsigned short>(std::min(T, 256u)), ungappedAligner, 0);
        }
    }
    if (result.second >= 2) {
        // The query's own hit stays in front whatever the others score, so sorting starts behind
        // it.
        hit_t *first = identityId == NO_IDENTITY ? result.first : result.first + 1;
        std::sort(first, result.first + result.second, hit_t::compareHitsByScoreAndId);
    }
    return result;
}
