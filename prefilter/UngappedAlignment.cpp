// AVX2 ungapped diagonal scoring with a scalar single-diagonal path. Lanes of
// one diagonal share the profile rows, looked up by byte shuffles; pooled
// lanes of different diagonals are sorted by length so their position loop
// runs in eight segments (lanes 0..7, then 1..7, ..., then lane 7 alone)
// without per-lane tests.
#include "UngappedAlignment.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "BaseMatrix.h"
#include "Sequence.h"
#include "SequenceLookup.h"
#include "Util.h"

// Finds the best ungapped stretch on a candidate's diagonal and stores its score, capped at 255,
// in the record. createProfile must run first for a query, since align and the single-sequence
// methods read its rows. align collects unscored records per diagonal: eight on one diagonal are
// scored together at once, while the rest wait in pool until scorePool batches them across
// diagonals. Queries or targets above DIRECT_LIMIT go through computeLongScore instead. The
// single-sequence methods return uncapped scores. Slots, laneScores and pool belong to the object
// and are changed by align, so concurrent calls need separate objects.
UngappedAlignment::UngappedAlignment(unsigned int maxSeqLen, BaseMatrix *matrix, SequenceLookup *lookup)
    : queryLength(0), maxSeqLen(maxSeqLen), matrix(matrix), sequenceLookup(lookup) {
    // rowScores loads 32 bytes from the start of a row even if PROFILE_ROW is smaller; the 32
    // spare bytes keep the load of the last row inside the buffer.
    const size_t profileBytes = (static_cast<size_t>(maxSeqLen) + 1) * PROFILE_ROW + 32;
    queryProfile = static_cast<char *>(mem_align(32, profileBytes));
    memset(queryProfile, 0, profileBytes);
    // Eight slots for each of the 65,536 values a 16-bit diagonal can take; diagonalFill holds how
    // many are in use.
    diagonalSlots = static_cast<CounterResult **>(mem_align(32, 65536 * 8 * sizeof(CounterResult *)));
    diagonalFill = static_cast<unsigned char *>(mem_align(32, 65536));
    memset(diagonalFill, 0, 65536);
    positionBias = static_cast<signed char *>(mem_align(32, static_cast<size_t>(maxSeqLen) + 32));
    touchedDiagonals = static_cast<unsigned short *>(mem_align(32, 65536 * sizeof(unsigned short)));
    diagonalListed = static_cast<unsigned char *>(mem_align(32, 65536));
    memset(diagonalListed, 0, 65536);
    memset(laneScores, 0, sizeof(laneScores));
}

UngappedAlignment::~UngappedAlignment() {
    free(queryProfile);
    free(diagonalSlots);
    free(diagonalFill);
    free(positionBias);
    free(touchedDiagonals);
    free(diagonalListed);
}

// Lays the scores out as one row per query position with one signed byte per residue code, so that
// a step along a diagonal moves one row ahead. The query must not be longer than maxSeqLen, which
// sized the buffers.
void UngappedAlignment::createProfile(Sequence *query, const float *compositionBias) {
    const int Q = query->length;
    queryLength = Q;
    memset(queryProfile, 0, static_cast<size_t>(Q) * PROFILE_ROW);
    // Such a query brings its own position scores. They are stored residue by residue, at a * Q +
    // p, and are transposed into position rows here; the composition bias is not applied to them,
    // and columns from 20 on stay 0.
    if ((query->seqType & 0xFFFF) == 2) {
        for (int p = 0; p < Q; p++) {
            char *row = queryProfile + static_cast<size_t>(p) * PROFILE_ROW;
            for (int a = 0; a < 20; a++) {
                row[a] = static_cast<char>(query->alignmentProfile[static_cast<size_t>(a) * Q + p]);
            }
        }
        return;
    }
    const int alphabetSize = std::min<int>(matrix->alphabetSize, PROFILE_ROW);
    for (int p = 0; p < Q; p++) {
        const float scaled = compositionBias[p] * 0.25f;
        // Rounds half away from zero, because the cast to int only cuts off the fraction: a bias
        // of -3.0 gives -0.75, then -1.25, then -1, and a bias of 2.0 gives 0.5, then 1.0, then 1.
        const double rounded = static_cast<double>(scaled) + (scaled < 0.0f ? -0.5 : 0.5);
        positionBias[p] = static_cast<signed char>(static_cast<int>(static_cast<float>(rounded)));
        char *row = queryProfile + static_cast<size_t>(p) * PROFILE_ROW;
        const short *scores = matrix->scoreMatrix[query->codes[p]];
        for (int a = 0; a < alphabetSize; a++) {
            // The bytes are added modulo 256, which is right for signed values as long as the sum
            // fits a signed byte: bias -1 is 255, and 255 + 4 = 259 becomes 3.
            row[a] =
                static_cast<char>(static_cast<unsigned char>(positionBias[p]) + static_cast<unsigned char>(scores[a]));
        }
    }
}

// Scalar scoring of one true diagonal. Its sign tells which sequence is entered late, and distance
// is its magnitude: with a query of 100 and a target of 50, diagonal 30 pairs query position 30
// with target position 0 over 50 positions, while diagonal -30 pairs query position 0 with target
// position 30 over 20. Without any overlap the score is 0.
int UngappedAlignment::computeSingelSequenceScores(const char *profile, unsigned int queryLen,
                                                   const std::pair<const unsigned char *, const unsigned int> &target,
                                                   int diagonal, unsigned int distance) {
    const unsigned int T = target.second;
    size_t qStart, tStart, L;
    if (diagonal >= 0) {
        if (distance >= queryLen) {
            return 0;
        }
        L = std::min<size_t>(T, queryLen - distance);
        qStart = distance;
        tStart = 0;
    } else {
        if (distance >= T) {
            return 0;
        }
        L = std::min<size_t>(queryLen, T - distance);
        qStart = 0;
        tStart = distance;
    }
    const char *row = profile + qStart * PROFILE_ROW;
    const unsigned char *t = target.first + tStart;
    int sum = 0;
    int best = 0;
    for (size_t i = 0; i < L; i++) {
        sum += row[i * PROFILE_ROW + t[i]];
        // Dropping a negative sum starts a new stretch: scores 4, -6, 5, 3 give sums 4, 0, 5, 8
        // and a best of 8.
        sum = sum < 0 ? 0 : sum;
        best = sum > best ? sum : best;
    }
    return best;
}

// A 16-bit diagonal stands for every true diagonal that differs from it by a multiple of 65536,
// and with long sequences several of them can overlap. Each one between -T and Q is scored and the
// best is returned. For diagonal 65000, a query of 70000 and a target of 1000, both -536 and 65000
// are tried.
int UngappedAlignment::computeLongScore(const char *profile, unsigned int queryLen,
                                        const std::pair<const unsigned char *, const unsigned int> &target,
                                        unsigned short diagonal) {
    const long long u = diagonal;
    const long long T = target.second;
    const long long Q = queryLen;
    int best = 0;
    for (long long k = 1; k <= T / 32768 + 1; k++) {
        const long long d = u - 65536 * k;
        // d is negative for every k from 1 on, so only the target's end has to be checked; at -T
        // or below nothing overlaps.
        if (d > -T) {
            best = std::max(best, computeSingelSequenceScores(profile, queryLen, target, static_cast<int>(d),
                                                              static_cast<unsigned int>(-d)));
        }
    }
    for (long long k = 0; k <= Q / 65536; k++) {
        const long long d = u + 65536 * k;
        if (d < Q) {
            best = std::max(best, computeSingelSequenceScores(profile, queryLen, target, static_cast<int>(d),
                                                              static_cast<unsigned int>(d)));
        }
    }
    return best;
}

namespace {
// Profile scores of lanes FIRST..7 at position i, each lane from its own
// rows; lanes that have ended add 0.
template <unsigned int FIRST>
inline __m256i gatherLanes(const char *const *rows, const unsigned char **targets, size_t i) {
    const size_t at = i * UngappedAlignment::PROFILE_ROW;
    auto lane = [&](unsigned int l) -> int { return rows[l][at + targets[l][i]]; };
    // FIRST is known at compile time, so the tests cost nothing in the loop. They keep ended lanes
    // from being read past the end of their target.
    const int v0 = FIRST <= 0 ? lane(0) : 0;
    const int v1 = FIRST <= 1 ? lane(1) : 0;
    const int v2 = FIRST <= 2 ? lane(2) : 0;
    const int v3 = FIRST <= 3 ? lane(3) : 0;
    const int v4 = FIRST <= 4 ? lane(4) : 0;
    const int v5 = FIRST <= 5 ? lane(5) : 0;
    const int v6 = FIRST <= 6 ? lane(6) : 0;
    const int v7 = lane(7);
    return _mm256_setr_epi32(v0, v1, v2, v3, v4, v5, v6, v7);
}

// Positions [from, to) for lanes FIRST..7: c = max(c + v, 0), best = max(best, c).
template <unsigned int FIRST>
inline void scoreSegment(const char *const *rows, const unsigned char **targets, size_t from, size_t to, __m256i &c,
                         __m256i &best) {
    const __m256i zero = _mm256_setzero_si256();
    for (size_t i = from; i < to; i++) {
        const __m256i v = gatherLanes<FIRST>(rows, targets, i);
        c = _mm256_max_epi32(_mm256_add_epi32(c, v), zero);
        best = _mm256_max_epi32(best, c);
    }
}

// lengths must ascend, because each segment drops the lowest remaining lane for good. Lengths 0,
// 0, 0, 0, 0, 3, 5, 9 run lanes 5..7 over positions 0 to 2, lanes 6..7 over 3 and 4, and lane 7
// alone over 5 to 8. A lane shorter than the one before it would be read beyond its end.
void scoreMixedLanes(const char *const *rows, const unsigned int *lengths, const unsigned char **targets,
                     unsigned int *scores) {
    __m256i c = _mm256_setzero_si256();
    __m256i best = _mm256_setzero_si256();
    scoreSegment<0>(rows, targets, 0, lengths[0], c, best);
    scoreSegment<1>(rows, targets, lengths[0], lengths[1], c, best);
    scoreSegment<2>(rows, targets, lengths[1], lengths[2], c, best);
    scoreSegment<3>(rows, targets, lengths[2], lengths[3], c, best);
    scoreSegment<4>(rows, targets, lengths[3], lengths[4], c, best);
    scoreSegment<5>(rows, targets, lengths[4], lengths[5], c, best);
    scoreSegment<6>(rows, targets, lengths[5], lengths[6], c, best);
    scoreSegment<7>(rows, targets, lengths[6], lengths[7], c, best);
    alignas(32) unsigned int laneBest[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(laneBest), best);
    for (int l = 0; l < 8; l++) {
        // Merges with what scores already holds, so the caller has to zero it first.
        scores[l] = std::max(scores[l], laneBest[l]);
    }
}
} // namespace

namespace {
// Residues [from, from + 8) of a lane of the given length as eight bytes;
// positions past its end read 0x80, which a byte shuffle turns into score 0.
inline __m128i laneBlock(const unsigned char *target, unsigned int length, size_t from) {
    if (from + 8 <= length) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(target + from));
    }
    alignas(16) unsigned char block[16];
    memset(block, 0x80, sizeof(block));
    // A lane may have ended before this block; without the test, length - from would wrap to a
    // huge copy size.
    if (from < length) {
        memcpy(block, target + from, length - from);
    }
    return _mm_load_si128(reinterpret_cast<const __m128i *>(block));
}

// Scores of the 8 lane residues in the low bytes of codes, from one profile
// row of PROFILE_ROW (at most 32) signed bytes: codes below 16 from the
// row's first 16 bytes, the rest from the next 16; 0x80 gives 0.
inline __m256i rowScores(const char *row, __m128i codes) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + 16));
    // The compare is signed, so 0x80 counts as -128 and takes the low shuffle, which yields 0 for
    // it. The high shuffle uses only the lower four bits of a code: 18 becomes 2 and picks row[16
    // + 2].
    const __m128i upper = _mm_cmpgt_epi8(codes, _mm_set1_epi8(15));
    const __m128i v = _mm_blendv_epi8(_mm_shuffle_epi8(low, codes), _mm_shuffle_epi8(high, codes), upper);
    return _mm256_cvtepi8_epi32(v);
}
} // namespace

// Scores eight targets against the same stretch of the query; profile must already point at the
// row of the first position. The lengths may come in any order, since a lane that has ended adds 0
// and keeps its best score. scores is merged by maximum and must be zeroed before the call.
void UngappedAlignment::unrolledDiagonalScoring(const char *profile, const unsigned int *lengths,
                                                const unsigned char **targets, unsigned int *scores) {
    // All lanes read the same profile row at a position, so the row is
    // looked up with byte shuffles. The lanes' residues are read eight
    // positions at a time and transposed into one byte per lane.
    static_assert(PROFILE_ROW <= 32, "a profile row must fit two shuffles");
    const size_t length = *std::max_element(lengths, lengths + 8);
    const __m256i zero = _mm256_setzero_si256();
    __m256i c = zero;
    __m256i best = zero;
    for (size_t from = 0; from < length; from += 8) {
        const __m128i w0 = laneBlock(targets[0], lengths[0], from);
        const __m128i w1 = laneBlock(targets[1], lengths[1], from);
        const __m128i w2 = laneBlock(targets[2], lengths[2], from);
        const __m128i w3 = laneBlock(targets[3], lengths[3], from);
        const __m128i w4 = laneBlock(targets[4], lengths[4], from);
        const __m128i w5 = laneBlock(targets[5], lengths[5], from);
        const __m128i w6 = laneBlock(targets[6], lengths[6], from);
        const __m128i w7 = laneBlock(targets[7], lengths[7], from);
        // Interleaving bytes, then pairs, then groups of four turns eight lanes of eight positions
        // into eight positions of eight lanes. Position from + 3, for example, ends up in the high
        // half of pairs[1], where step(3) looks for it.
        const __m128i a01 = _mm_unpacklo_epi8(w0, w1);
        const __m128i a23 = _mm_unpacklo_epi8(w2, w3);
        const __m128i a45 = _mm_unpacklo_epi8(w4, w5);
        const __m128i a67 = _mm_unpacklo_epi8(w6, w7);
        const __m128i b0 = _mm_unpacklo_epi16(a01, a23);
        const __m128i b1 = _mm_unpackhi_epi16(a01, a23);
        const __m128i b2 = _mm_unpacklo_epi16(a45, a67);
        const __m128i b3 = _mm_unpackhi_epi16(a45, a67);
        // Position from + 2j in the low, from + 2j + 1 in the high 8 bytes.
        __m128i pairs[4];
        pairs[0] = _mm_unpacklo_epi32(b0, b2);
        pairs[1] = _mm_unpackhi_epi32(b0, b2);
        pairs[2] = _mm_unpacklo_epi32(b1, b3);
        pairs[3] = _mm_unpackhi_epi32(b1, b3);
        const char *row = profile + from * PROFILE_ROW;
        auto step = [&](size_t q) {
            const __m128i codes = (q & 1) != 0 ? _mm_unpackhi_epi64(pairs[q / 2], pairs[q / 2]) : pairs[q / 2];
            const __m256i v = rowScores(row + q * PROFILE_ROW, codes);
            c = _mm256_max_epi32(_mm256_add_epi32(c, v), zero);
            best = _mm256_max_epi32(best, c);
        };
        // The last block stops at the longest lane, so no profile rows behind it are loaded: with
        // length 20, the block at 16 takes four steps.
        if (from + 8 <= length) {
            step(0);
            step(1);
            step(2);
            step(3);
            step(4);
            step(5);
            step(6);
            step(7);
        } else {
            for (size_t q = 0; q < length - from; q++) {
                step(q);
            }
        }
    }
    alignas(32) unsigned int laneBest[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(laneBest), best);
    for (int l = 0; l < 8; l++) {
        scores[l] = std::max(scores[l], laneBest[l]);
    }
}

void UngappedAlignment::unrolledMixedScoring(const char *const *rows, const unsigned int *lengths,
                                             const unsigned char **targets, unsigned int *scores) {
    scoreMixedLanes(rows, lengths, targets, scores);
}

namespace {
// Limits only the upper end, which is enough because the scoring loops never go below 0. A byte of
// 255 therefore means 255 or more, and code that needs the real value has to score the record
// again.
inline unsigned char capScore(int score) {
    return static_cast<unsigned char>(score > 255 ? 255 : score);
}
} // namespace

// Scores a batch of hits that share one 16-bit diagonal and writes their score bytes.
// computeScores calls it with exactly eight hits, which take the vector path unless the query is
// above DIRECT_LIMIT; fewer than eight are scored one by one.
void UngappedAlignment::scoreDiagonalAndUpdateHits(const char *profile, unsigned int queryLen, short diagonal,
                                                   CounterResult **hits, unsigned int n) {
    const unsigned short u = static_cast<unsigned short>(diagonal);
    const unsigned int m = distanceFromDiagonal(u);
    if (queryLen > DIRECT_LIMIT) {
        for (unsigned int i = 0; i < n; i++) {
            const auto target = sequenceLookup->getSequence(hits[i]->targetId);
            hits[i]->score = capScore(computeLongScore(profile, queryLen, target, u));
        }
        return;
    }
    if (n < 8) {
        for (unsigned int i = 0; i < n; i++) {
            const auto target = sequenceLookup->getSequence(hits[i]->targetId);
            const int score = target.second > DIRECT_LIMIT
                                  ? computeLongScore(profile, queryLen, target, u)
                                  : computeSingelSequenceScores(profile, queryLen, target, diagonal, m);
            hits[i]->score = capScore(score);
        }
        return;
    }

    DiagonalSeq lanes[8];
    for (unsigned int i = 0; i < 8; i++) {
        const auto target = sequenceLookup->getSequence(hits[i]->targetId);
        lanes[i].seq = target.first;
        // A target above the limit joins as an empty lane, so it adds nothing to the vector pass,
        // and is scored separately at the end.
        lanes[i].length = target.second > DIRECT_LIMIT ? 0 : target.second;
        lanes[i].id = i;
    }
    // Puts the longest lane last, where maxLength reads it; id keeps the way back to the hit after
    // the reordering.
    std::sort(lanes, lanes + 8, [](const DiagonalSeq &a, const DiagonalSeq &b) { return a.length < b.length; });
    const unsigned int maxLength = lanes[7].length;
    memset(laneScores, 0, sizeof(laneScores));
    unsigned int lengths[8];
    const unsigned char *targets[8];
    bool scored = false;
    if (diagonal >= 0) {
        // If the diagonal starts behind the query's end, nothing overlaps: scored stays false and
        // the hits get 0.
        if (queryLen > m) {
            for (int l = 0; l < 8; l++) {
                lengths[l] = std::min(lanes[l].length, queryLen - m);
                targets[l] = lanes[l].seq;
            }
            unrolledDiagonalScoring(profile + static_cast<size_t>(m) * PROFILE_ROW, lengths, targets, laneScores);
            scored = true;
        }
    } else if (maxLength > m) {
        for (int l = 0; l < 8; l++) {
            // Testing against m first keeps the unsigned subtraction from wrapping for targets
            // that end before the diagonal starts; such lanes become empty and keep their
            // unshifted pointer.
            lengths[l] = lanes[l].length > m ? std::min(lanes[l].length - m, queryLen) : 0;
            targets[l] = lanes[l].length > m ? lanes[l].seq + m : lanes[l].seq;
        }
        unrolledDiagonalScoring(profile, lengths, targets, laneScores);
        scored = true;
    }
    for (int l = 0; l < 8; l++) {
        CounterResult *hit = hits[lanes[l].id];
        hit->score = capScore(scored ? static_cast<int>(std::min(laneScores[l], 255u)) : 0);
        // Length 0 stands for an empty target as well as for one above the limit, so the real
        // length is looked up again to tell them apart.
        if (lanes[l].length == 0) {
            const auto target = sequenceLookup->getSequence(hit->targetId);
            if (target.second > DIRECT_LIMIT) {
                hit->score = capScore(computeLongScore(profile, queryLen, target, u));
            }
        }
    }
}

// Turns the leftover hits of one diagonal into lanes that carry their own profile start, which
// lets scorePool mix diagonals in a batch. Hits above the limit and hits without overlap get their
// score right here. The others keep a pointer to their record, so the records must not move before
// scorePool has run.
void UngappedAlignment::poolDiagonal(const char *profile, unsigned int queryLen, unsigned short diagonal,
                                     CounterResult **hits, unsigned int n) {
    const unsigned int m = distanceFromDiagonal(diagonal);
    const bool forward = static_cast<short>(diagonal) >= 0;
    for (unsigned int i = 0; i < n; i++) {
        const auto target = sequenceLookup->getSequence(hits[i]->targetId);
        if (queryLen > DIRECT_LIMIT || target.second > DIRECT_LIMIT) {
            hits[i]->score = capScore(computeLongScore(profile, queryLen, target, diagonal));
            continue;
        }
        // The segment computeSingelSequenceScores walks.
        PooledLane lane;
        lane.hit = hits[i];
        if (forward) {
            // With m = 30, a query of 100 and a target of 50, the lane is 50 long and starts at
            // profile row 30; on the mirrored negative diagonal it is 20 long and starts at row 0.
            lane.length = m < queryLen ? std::min(target.second, queryLen - m) : 0;
            lane.profileStart = m;
            lane.target = target.first;
        } else {
            lane.length = m < target.second ? std::min(queryLen, target.second - m) : 0;
            lane.profileStart = 0;
            lane.target = target.first + (lane.length > 0 ? m : 0);
        }
        if (lane.length == 0) {
            hits[i]->score = 0;
            continue;
        }
        pool.push_back(lane);
    }
}

// Scores what poolDiagonal has collected and empties the pool for the next call. The order by
// length is also a precondition of scoreMixedLanes, not only a saving.
void UngappedAlignment::scorePool(const char *profile) {
    // Similar lengths side by side waste fewer lane positions.
    std::sort(pool.begin(), pool.end(), [](const PooledLane &a, const PooledLane &b) { return a.length < b.length; });
    for (size_t from = 0; from < pool.size(); from += 8) {
        const size_t count = std::min<size_t>(8, pool.size() - from);
        // A short last batch is filled up with empty lanes in front, which
        // keeps the lengths ascending.
        const size_t pad = 8 - count;
        // Eleven lanes make one full batch and one with count 3 and pad 5: lanes 0 to 4 are empty,
        // and lanes 5 to 7 take pool[8] to pool[10].
        const char *rows[8];
        const unsigned char *targets[8];
        unsigned int lengths[8];
        unsigned int scores[8] = {0};
        for (size_t l = 0; l < 8; l++) {
            // Padding lanes borrow the batch's first entry only to have valid pointers; their
            // length of 0 keeps them from being read.
            const PooledLane &lane = pool[from + (l < pad ? 0 : l - pad)];
            rows[l] = profile + static_cast<size_t>(lane.profileStart) * PROFILE_ROW;
            targets[l] = lane.target;
            lengths[l] = l < pad ? 0 : lane.length;
        }
        unrolledMixedScoring(rows, lengths, targets, scores);
        // Padding lanes have no hit of their own, so writing back starts at pad.
        for (size_t l = pad; l < 8; l++) {
            pool[from + l - pad].hit->score = capScore(static_cast<int>(std::min(scores[l], 255u)));
        }
    }
    pool.clear();
}

// Groups records by diagonal without sorting them. A diagonal's slots are scored as soon as eight
// are filled and then used again, so of nine records on one diagonal eight are scored at once and
// the ninth goes to the pool. The slots point into results, which has to stay in place during the
// call.
void UngappedAlignment::computeScores(const char *profile, unsigned int queryLen, CounterResult *results, size_t n) {
    // diagonalFill is all zero between calls; the diagonals that received a
    // candidate are remembered so that neither clearing nor the final sweep
    // has to walk all 65,536 diagonal values.
    size_t touched = 0;
    for (size_t i = 0; i < n; i++) {
        // A nonzero byte counts as an existing score and is left alone, so records to be scored
        // must come in with score 0.
        if (results[i].score != 0) {
            continue;
        }
        const unsigned short u = results[i].diagonal;
        CounterResult **slots = diagonalSlots + static_cast<size_t>(u) * 8;
        // The fill count cannot show whether a diagonal is already listed, because it returns to 0
        // after a full batch. The separate flag keeps each diagonal in the list once, and so the
        // list within its 65,536 entries.
        if (diagonalListed[u] == 0) {
            diagonalListed[u] = 1;
            touchedDiagonals[touched++] = u;
        }
        slots[diagonalFill[u]] = &results[i];
        diagonalFill[u]++;
        if (diagonalFill[u] == 8) {
            scoreDiagonalAndUpdateHits(profile, queryLen, static_cast<short>(u), slots, 8);
            diagonalFill[u] = 0;
        }
    }
    for (size_t t = 0; t < touched; t++) {
        const unsigned short u = touchedDiagonals[t];
        // Restores the all-zero state that the next call relies on.
        diagonalListed[u] = 0;
        if (diagonalFill[u] != 0) {
            poolDiagonal(profile, queryLen, u, diagonalSlots + static_cast<size_t>(u) * 8, diagonalFill[u]);
            diagonalFill[u] = 0;
        }
    }
    // Has to come after the sweep: until then the pooled records have no score.
    scorePool(profile);
}

void UngappedAlignment::align(CounterResult *results, size_t n) {
    computeScores(queryProfile, static_cast<unsigned int>(queryLength), results, n);
}

// Full score of a record against the current query, for use where the byte is saturated. It picks
// between the direct and the long route by the same limit as the batch code, so both follow the
// same diagonals. The record itself is not changed.
int UngappedAlignment::scoreSingelSequenceByCounterResult(CounterResult &result) {
    const auto target = sequenceLookup->getSequence(result.targetId);
    const unsigned int Q = static_cast<unsigned int>(queryLength);
    if (Q > DIRECT_LIMIT || target.second > DIRECT_LIMIT) {
        return computeLongScore(queryProfile, Q, target, result.diagonal);
    }
    const short d = static_cast<short>(result.diagonal);
    return computeSingelSequenceScores(queryProfile, Q, target, d, distanceFromDiagonal(result.diagonal));
}

// Same as above for a sequence that need not be in the lookup, such as the query itself on
// diagonal 0. distance must be the magnitude of the signed diagonal; the long route ignores it and
// derives its own.
int UngappedAlignment::scoreSingleSequence(std::pair<const unsigned char *, const unsigned int> target,
                                           unsigned short diagonal, unsigned short distance) {
    const unsigned int Q = static_cast<unsigned int>(queryLength);
    if (Q > DIRECT_LIMIT || target.second > DIRECT_LIMIT) {
        return computeLongScore(queryProfile, Q, target, diagonal);
    }
    return computeSingelSequenceScores(queryProfile, Q, target, static_cast<short>(diagonal), distance);
}
