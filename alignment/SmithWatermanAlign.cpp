// Alignment assembly of the striped Smith-Waterman engine: forward pass for
// score and end (8 bits, 16 bits on saturation, 32 bits when 16 bits
// saturate too), early stop by coverage and e-value, reverse pass over the
// prefixes that end at the end cell for the start, banded Gotoh over the
// start-end rectangle for the path, and the M/I/D string with identities.
// Kinds: 3 sequence/sequence, 4 sequence/profile (aligned by residues),
// 5 profile/sequence, 6 profile/profile (average of both profiles).
#include "StripedSmithWaterman.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Debug.h"
#include "EvalueComputation.h"
#include "Util.h"

using namespace simd;

// Turns one query-target pair into score, end, start, path and identities, going only as far as
// the mode and the coverage and e-value limits allow. The entry picks the scoring kind and passes
// the target's consensus as dbSeq when both sides are profiles. The worker finds the end going
// forward and the start going backward, then hands that rectangle to banded_sw, whose runs become
// the backtrace and the per-column scores. The query must be loaded beforehand. The reversed
// profiles, wideScore and scorePerColumn are members overwritten from call to call, so one object
// handles one alignment at a time.
s_align SmithWaterman::ssw_align(const unsigned char *dbSeq, const unsigned char *dbConsensus, const int8_t *dbProfile,
                                 int dbLen, std::string &backtrace, uint8_t gapOpen, uint8_t gapExtend,
                                 uint8_t alignmentMode, double evalueThr, EvalueComputation *evaluer, int covMode,
                                 float covThr, float correlationScoreWeight, int maskLen, size_t id) {
    targetId = id;
    // A negative dbLen is raised to 0 before the cast, because as size_t it would turn into a huge
    // request.
    ensureTargetCapacity((size_t)std::max(dbLen, 0));
    if (queryIsProfile && targetIsProfile) {
        return ssw_align_private<6, true>(dbConsensus, dbProfile, dbLen, backtrace, gapOpen, gapExtend, alignmentMode,
                                          evalueThr, evaluer, covMode, covThr, correlationScoreWeight, maskLen);
    }
    if (queryIsProfile) {
        return ssw_align_private<5, true>(dbSeq, dbProfile, dbLen, backtrace, gapOpen, gapExtend, alignmentMode,
                                          evalueThr, evaluer, covMode, covThr, correlationScoreWeight, maskLen);
    }
    // a profile target is aligned by its residues against a sequence query
    return ssw_align_private<3, false>(dbSeq, dbProfile, dbLen, backtrace, gapOpen, gapExtend, alignmentMode, evalueThr,
                                       evaluer, covMode, covThr, correlationScoreWeight, maskLen);
}

// Both template arguments are compile-time constants, so the tests on type cost nothing at run
// time. They are plain ifs, though, so both branches must still compile for each instance.
template <unsigned int type, bool profileQuery>
s_align SmithWaterman::ssw_align_private(const unsigned char *dbSeq, const int8_t *dbProfile, int dbLen,
                                         std::string &backtrace, uint8_t gapOpen, uint8_t gapExtend,
                                         uint8_t alignmentMode, double evalueThr, EvalueComputation *evaluer,
                                         int covMode, float covThr, float correlationScoreWeight, int maskLen) {
    s_align r;
    // A start of -1 and a null cigar mark what has not been computed, since the early returns
    // below hand back r as far as it got.
    r.dbStartPos = -1;
    r.qStartPos = -1;
    r.cigar = nullptr;
    r.cigarLen = 0;
    usedWidePass = false;
    if (!queryLoaded) {
        Debug(Debug::ERROR) << "Please call the function ssw_init before ssw_align.\n";
        EXIT(EXIT_FAILURE);
    }
    const int32_t queryLength = profile->queryLength;
    const int A = alphabetSize;

    // offset cells need gap costs that fit a signed byte
    const bool offsetCells = type != 6 && gapOpen <= 127 && gapExtend <= 127;
    // The biased byte profile is requested just for pairs that cannot use offset cells: profile
    // against profile, or a gap cost above 127.
    if (!offsetCells) {
        ensureBiasedByteProfile();
    }
    // The byte pass takes a single bias, so query and target profile must share one. If the target
    // needs more, the difference is added to every byte of the striped query profile, padding
    // included: with bias 4 and tb 7 each byte grows by 3. profile->bias has to rise with the
    // bytes, because the target profile and the reverse pass are built from it.
    if (type == 6) {
        const int tb = computeBias(dbLen, dbProfile, A);
        if (profile->bias < tb) {
            const uint8_t add = (uint8_t)(tb - profile->bias);
            uint8_t *b = (uint8_t *)profile->byteProfile;
            // Each residue row fills whole vectors of 32 bytes: a query of 33 positions takes (33
            // + 31) / 32 = 2 vectors, hence 64 bytes per residue.
            const size_t n = (size_t)A * ((queryLength + 31) / 32) * 32;
            for (size_t i = 0; i < n; ++i) {
                b[i] = (uint8_t)(b[i] + add);
            }
            profile->bias = (uint8_t)tb;
        }
        createTargetProfile(targetProfile, dbProfile, dbLen, A - 1, profile->bias);
    }

    // forward pass: 8 bits, then 16, then 32
    std::pair<alignment_end, alignment_end> bests =
        offsetCells
            ? sw_sse2_byte_offset(dbSeq, 0, dbLen, queryLength, gapOpen, gapExtend, byteProfileSigned, 255, maskLen)
        : sw_sse2_byte < type == 6 ? 6
                                   : 3 > (dbSeq, targetProfile, 0, dbLen, queryLength, gapOpen, gapExtend,
                                          profile->byteProfile, profile->consensusByte, 255, profile->bias, maskLen);
    bool wordPass = false;
    int64_t score = bests.first.score;
    // 255 is the ceiling of a byte cell and is read as saturation, so the whole forward pass is
    // repeated in 16 bits. The word profile is requested only on this path.
    if (bests.first.score == 255) {
        ensureWordProfile();
        bests = sw_sse2_word < type == 6
                    ? 6
                    : 3 > (dbSeq, targetProfile, 0, dbLen, queryLength, gapOpen, gapExtend, profile->wordProfile,
                           profile->consensusWord, 65535, profile->bias, maskLen);
        wordPass = true;
        score = bests.first.score;
        if (bests.first.score >= INT16_MAX) {
            // the 16-bit cells saturated: the score and end are only exact in 32 bits
            alignment_end wide = sw_scalar_wide < type == 6 ? 6 : (profileQuery ? 5 : 3),
                          profileQuery > (dbSeq, dbProfile, false, dbLen, queryLength, 0, gapOpen, gapExtend, -1);
            bests.first = wide;
            // The 32-bit score comes from the member wideScore and is copied at once, because the
            // reverse pass below reads the same member after its own call. Only the best end was
            // replaced; bests.second still stems from the 16-bit pass.
            score = wideScore;
            usedWidePass = true;
        }
    }
    r.score = (uint32_t)score;
    r.dbEndPos = bests.first.dbPos;
    r.qEndPos = bests.first.qPos;
    if (maskLen < 15) {
        r.secondScore = 0;
        r.secondDbEndPos = -1;
    } else {
        r.secondScore = bests.second.score;
        r.secondDbEndPos = bests.second.dbPos;
    }
    // A target end of -1 means that no best cell was recorded; the caller gets score 0 and both
    // starts still at -1.
    if (r.dbEndPos == -1) {
        r.score = 0;
        return r;
    }

    r.evalue = evaluer != nullptr ? evaluer->computeEvalue(r.score, queryLength) : 0.0;
    // The start is not known yet, so coverage is counted as if the alignment began at position 0.
    // This is an upper bound: an end at 49 in a query of 100 gives 50 / 100 = 0.5, and a later
    // start only shortens the span.
    r.qCov = (float)(std::min((unsigned int)queryLength, (unsigned int)r.qEndPos) + 1) / (float)queryLength;
    r.tCov = (float)(std::min((unsigned int)dbLen, (unsigned int)r.dbEndPos) + 1) / (float)dbLen;
    if (alignmentMode == 0) {
        return r;
    }
    // Modes 1 and 2 give up before the reverse pass when even these upper bounds miss the coverage
    // or the e-value is too high. Any other non-zero mode goes on regardless.
    if ((alignmentMode == 1 || alignmentMode == 2) &&
        (!Util::hasCoverage(covThr, covMode, r.qCov, r.tCov) || r.evalue > evalueThr)) {
        return r;
    }

    // reverse pass over the query prefix and target prefix ending at the end cell
    const int32_t len = r.qEndPos + 1;
    // Index of the end cell in the reversed query arrays. With queryLength 100 and qEndPos 59, len
    // is 60 and off is 40, and reversed position 40 is query position 99 - 40 = 59.
    const int32_t off = queryLength - r.qEndPos - 1;
    alignment_end rev;
    int64_t revScore;
    // the score of residue res at position pos of the reversed query prefix
    auto revScoreAt = [&](int res, int pos) {
        // A profile query has its own reversed row per residue; a sequence query looks up the
        // matrix and adds the composition bias of that position, so both kinds can share the
        // striping code below.
        return profileQuery ? profile->scoresRev[res * queryLength + off + pos]
                            : profile->compositionBiasRev[off + pos] +
                                  profile->scores[res * A + profile->queryRevSequence[off + pos]];
    };
    // The reverse pass keeps the cell width that settled the forward score; in narrower cells it
    // could saturate and fail the comparison below.
    if (usedWidePass) {
        rev = sw_scalar_wide < type == 6 ? 6 : (profileQuery ? 5 : 3),
        profileQuery > (dbSeq, dbProfile, true, r.dbEndPos + 1, len, r.qEndPos, gapOpen, gapExtend, score);
        revScore = wideScore;
    } else if (wordPass) {
        // Striping depends on the prefix length, which changes with the end cell, so the reversed
        // rows are laid out afresh for each alignment. For len 60 this gives (60 + 15) / 16 = 4
        // vectors, that is 64 lanes, 4 of them padding.
        const int32_t segLen = (len + 15) / 16;
        for (int res = 0; res < A; ++res) {
            stripeRow<int16_t, 16>((int16_t *)(profile->wordProfileRev + res * segLen), segLen, len, (int16_t)0,
                                   [&](int pos) { return (int16_t)revScoreAt(res, pos); });
        }
        if (type == 6) {
            stripeRow<int16_t, 16>((int16_t *)profile->consensusWordRev, segLen, len, (int16_t)20,
                                   [&](int pos) { return (int16_t)profile->queryConsensusRev[off + pos]; });
        }
        rev = sw_sse2_word < type == 6
                  ? 6
                  : 3 > (dbSeq, targetProfile, 1, r.dbEndPos + 1, len, gapOpen, gapExtend, profile->wordProfileRev,
                         profile->consensusWordRev, (uint16_t)score, profile->bias, maskLen)
                            .first;
        revScore = rev.score;
    } else {
        const int32_t segLen = (len + 31) / 32;
        // Padding lanes must stand for score 0: plain 0 in the signed profile of the offset cells,
        // the bias itself in the unsigned one. With bias 4 a score of -4 is stored as 0 and a
        // score of 3 as 7.
        const uint8_t pad = offsetCells ? 0 : profile->bias;
        for (int res = 0; res < A; ++res) {
            stripeRow<uint8_t, 32>((uint8_t *)(profile->byteProfileRev + res * segLen), segLen, len, pad, [&](int pos) {
                const int v = pad + revScoreAt(res, pos);
                // Matrix score plus composition bias can leave the signed byte range, so offset
                // cells clamp it: -130 becomes -128 instead of wrapping to 126.
                return offsetCells ? (uint8_t)(int8_t)std::max(-128, std::min(127, v)) : (uint8_t)v;
            });
        }
        if (type == 6) {
            stripeRow<uint8_t, 32>((uint8_t *)profile->consensusByteRev, segLen, len, (uint8_t)20,
                                   [&](int pos) { return profile->queryConsensusRev[off + pos]; });
        }
        rev = (offsetCells ? sw_sse2_byte_offset(dbSeq, 1, r.dbEndPos + 1, len, gapOpen, gapExtend,
                                                 profile->byteProfileRev, (uint8_t)score, maskLen)
               : sw_sse2_byte < type == 6
                   ? 6
                   : 3 > (dbSeq, targetProfile, 1, r.dbEndPos + 1, len, gapOpen, gapExtend, profile->byteProfileRev,
                          profile->consensusByteRev, (uint8_t)score, profile->bias, maskLen))
                  .first;
        revScore = rev.score;
    }
    // Both passes score the same optimal alignment from opposite ends, so the scores must agree.
    // If they differ, the start found does not belong to this end, and the process stops rather
    // than report it.
    if (revScore != score) {
        char buffer[512];
        snprintf(buffer, sizeof(buffer), "Score of forward/backward SW differ: %d %d. Q: %lu T: %lu.\n", (int)score,
                 (int)revScore, (unsigned long)queryId, (unsigned long)targetId);
        Debug(Debug::ERROR) << buffer;
        snprintf(buffer, sizeof(buffer), "Start: Q: %d, T: %d. End: Q: %d, T %d\n", r.qEndPos - rev.qPos, rev.dbPos,
                 r.qEndPos, r.dbEndPos);
        Debug(Debug::ERROR) << buffer;
        EXIT(EXIT_FAILURE);
    }
    r.dbStartPos = rev.dbPos;
    // The reversed query position counts back from the end: qEndPos 59 and rev.qPos 49 give start
    // 10. The target position needs no such step, as the reverse pass already reports it in target
    // coordinates.
    r.qStartPos = r.qEndPos - rev.qPos;
    if (r.dbStartPos == -1) {
        Debug(Debug::ERROR) << "Target start position is -1. This should not happen.\n";
        EXIT(EXIT_FAILURE);
    }
    r.qCov = computeCov(r.qStartPos, r.qEndPos, queryLength);
    r.tCov = computeCov(r.dbStartPos, r.dbEndPos, dbLen);
    // With the start known, the coverage is exact and tested again, now in each mode that got this
    // far. Mode 1 ends here with start and end but no path.
    if (!Util::hasCoverage(covThr, covMode, r.qCov, r.tCov) || alignmentMode == 1) {
        return r;
    }

    // path over the start-end rectangle
    const int32_t refLen = r.dbEndPos - r.dbStartPos + 1;
    const int32_t readLen = r.qEndPos - r.qStartPos + 1;
    // The end corner lies |refLen - readLen| off the main diagonal, so this first band holds both
    // corners. For refLen 50 and readLen 47 it is 4, and the last row, 46, covers columns 42 to
    // 49.
    const int32_t bandWidth = std::abs(refLen - readLen) + 1;
    // The sequence, consensus and bias pointers are moved to the start, but the score tables are
    // not. That is why both start positions and the row lengths go along, for indexing the tables
    // in full coordinates.
    cigar *path = banded_sw<type, profileQuery>(
        dbSeq + r.dbStartPos, profile->querySequence + r.qStartPos, profile->queryConsensus + r.qStartPos,
        profile->compositionBias + r.qStartPos, refLen, readLen, r.qStartPos, r.dbStartPos, (int32_t)score, gapOpen,
        gapExtend, bandWidth, profile->scores, dbProfile, profileQuery ? queryLength : A, dbLen);
    if (path != nullptr) {
        // r takes over the run array before its holder is deleted. A null path leaves the cigar
        // null, and the steps below then count no identities and no columns.
        r.cigar = path->runs;
        r.cigarLen = path->length;
        delete path;
    }

    uint32_t identities = 0;
    size_t columns = 0;
    if (type == 6) {
        if (r.cigar != nullptr && r.cigarLen > 0) {
            expandCigar(r.cigar, r.cigarLen, r.qStartPos, r.dbStartPos, backtrace, [&](int32_t q, int32_t t) {
                const unsigned int tc = std::min<unsigned int>(dbSeq[t], A - 1);
                // Identity compares the codes as they are, whereas the table index uses the capped
                // code, since a code of A or more would read past the last row.
                identities += (profile->querySequence[q] == dbSeq[t]);
                scorePerColumn[columns++] = profile->scores[q + queryLength * tc];
            });
        }
    } else {
        computerBacktrace(profile, dbSeq, r, backtrace, identities, scorePerColumn, columns);
    }
    r.identicalCount = (int32_t)identities;

    // The weighted correlation is added in float and cut to an integer: score 100, c 8 and weight
    // 0.3 give 102.4, stored as 102. The e-value is computed again so that it follows the new
    // score.
    if (correlationScoreWeight > 0.0f) {
        const int c = computeCorrelationScore(scorePerColumn, columns);
        r.score = (uint32_t)((float)r.score + (float)c * correlationScoreWeight);
        r.evalue = evaluer != nullptr ? evaluer->computeEvalue(r.score, r.qEndPos - r.qStartPos + 1) : 0.0;
    }
    return r;
}

// Gotoh over the start-end rectangle in a diagonal band of half-width w,
// row i = query, column j = target, all cells outside the band 0:
//   E(i,j) = max(H(i-1,j) - gapOpen, E(i-1,j) - gapExtend)
//   F(i,j) = max(H(i,j-1) - gapOpen, F(i,j-1) - gapExtend)
//   H(i,j) = max(H(i-1,j-1) + s(i,j), max(E,0), max(F,0))
// The band doubles while its best cell stays below the forward score, at most
// until it covers the rectangle. The walk back starts at the end corner.
template <unsigned int type, bool profileQuery>
SmithWaterman::cigar *SmithWaterman::banded_sw(const unsigned char *dbSeq, const uint8_t *query,
                                               const uint8_t *queryConsensus, const int8_t *compositionBias,
                                               int32_t refLen, int32_t readLen, int32_t queryStart, int32_t targetStart,
                                               int32_t score, uint32_t gapOpen, uint32_t gapExtend, int32_t band_width,
                                               const int8_t *queryScores, const int8_t *targetScores,
                                               int32_t queryRowLen, int32_t targetRowLen) {
    const int A = alphabetSize;
    const int32_t gO = (int32_t)gapOpen;
    const int32_t gE = (int32_t)gapExtend;
    int32_t w = std::max(band_width, 1);
    const int32_t fullWidth = std::max(refLen, readLen);
    // The rows are indexed by the target column itself, not by the place in the band, so nothing
    // has to be shifted as the band moves from row to row.
    std::vector<int32_t> hPrev((size_t)refLen + 1), hCur((size_t)refLen + 1), eRowB((size_t)refLen + 1);
    std::vector<uint8_t> dir;
    int32_t width = 0;

    auto cell = [&](int32_t i, int32_t j) -> int32_t {
        const unsigned int tc = std::min<unsigned int>(dbSeq[j], A - 1);
        if (type == 6) {
            const unsigned int qc = queryConsensus[i];
            const int32_t M = targetScores[(targetStart + j) + (size_t)targetRowLen * qc];
            const int32_t N = queryScores[(queryStart + i) + (size_t)queryRowLen * tc];
            // Averages M and N with halves rounded up. Adding 2 * P keeps the dividend from going
            // negative, where integer division would round towards zero: M = -3, N = -6 gives P =
            // 6 and (-9 + 12 + 1) / 2 - 6 = -4, the rounded-up value of -4.5.
            const int32_t P = std::abs(std::min(M, N));
            return (M + N + 2 * P + 1) / 2 - P;
        } else if (profileQuery) {
            return queryScores[(queryStart + i) + (size_t)queryRowLen * tc];
        } else {
            return queryScores[query[i] * A + tc] + compositionBias[i];
        }
    };

    while (true) {
        width = std::min(2 * w + 1, refLen);
        // Each cell keeps three bytes: how E, F and H were reached, in this order. The zero fill
        // matters, since the walk back treats 0 as an invalid cell. Rows are stored at band width,
        // so 47 rows with w = 4 take 47 * 9 * 3 = 1269 bytes.
        dir.assign((size_t)readLen * width * 3, 0);
        std::fill(hPrev.begin(), hPrev.end(), 0);
        std::fill(eRowB.begin(), eRowB.end(), 0);
        int32_t roundMax = 0;
        for (int32_t i = 0; i < readLen; ++i) {
            const int32_t lo = std::max(0, i - w);
            const int32_t hi = std::min(refLen - 1, i + w);
            int32_t f = 0;
            int32_t hLeft = 0;
            // The band moves one column per row, so lo - 1 is the first column of the previous
            // row's band and holds a value computed there.
            int32_t diag = (lo > 0) ? hPrev[lo - 1] : 0;
            uint8_t *rowDir = dir.data() + (size_t)i * width * 3;
            const int32_t rowBase = std::max(0, i - w);
            for (int32_t j = lo; j <= hi; ++j) {
                uint8_t *d = rowDir + (size_t)(j - rowBase) * 3;
                const int32_t hUp = (i > 0) ? hPrev[j] : 0;
                // eRowB is updated in place, so the value of the row above must be read here
                // before e is stored for this row.
                const int32_t eUp = (i > 0) ? eRowB[j] : 0;
                int32_t o = hUp - gO;
                int32_t x = eUp - gE;
                const int32_t e = std::max(o, x);
                // 3 means that the gap was opened from H, 2 that it was extended; d[1] uses 5 and
                // 4 in the same way. On a tie the gap counts as extended.
                d[0] = (o > x) ? 3 : 2;
                o = hLeft - gO;
                x = f - gE;
                f = std::max(o, x);
                d[1] = (o > x) ? 5 : 4;
                // Only the copies compared with H are floored at 0; e and f themselves go on
                // unclamped to the next cell.
                const int32_t e1 = std::max(e, 0);
                const int32_t f1 = std::max(f, 0);
                const int32_t g = (e1 >= f1) ? e1 : f1;
                const int32_t dd = ((i > 0 && j > 0) ? diag : 0) + cell(i, j);
                int32_t h;
                // The diagonal wins ties against both gaps, and because g is at least 0, h is
                // never negative.
                if (dd >= g) {
                    h = dd;
                    d[2] = 1;
                } else {
                    h = g;
                    // H copies the code of the winning gap, so the walk back takes the gap step
                    // straight from H without first switching state. If both gaps tie, F is taken.
                    d[2] = (e1 > f1) ? d[0] : d[1];
                }
                diag = hUp;
                hCur[j] = h;
                eRowB[j] = e;
                hLeft = h;
                roundMax = std::max(roundMax, h);
            }
            // cells right of the band read as 0 by the next row
            if (hi + 1 < refLen) {
                hCur[hi + 1] = 0;
                eRowB[hi + 1] = 0;
            }
            std::swap(hPrev, hCur);
        }
        // A best cell below the forward score means that the optimal path left the band, so
        // everything is filled again at twice the width. With fullWidth 50, w runs through 4, 8,
        // 16, 32 and at most 64.
        if (roundMax >= score || w >= fullWidth) {
            break;
        }
        w *= 2;
    }

    // walk back from the end corner
    std::vector<uint32_t> runs;
    runs.reserve(16);
    int32_t i = readLen - 1;
    int32_t j = refLen - 1;
    int state = 0; // 0 H, 1 E, 2 F
    // The count of 0 keeps this initial 'M' from being written as an empty run when the walk
    // begins with a gap.
    char prevOp = 'M';
    uint32_t count = 0;
    auto opCode = [](char op) -> uint32_t { return op == 'M' ? 0 : (op == 'I' ? 1 : 2); };
    auto push = [&](char op) {
        if (op != prevOp) {
            if (count > 0) {
                // The length sits above the low four bits that hold the operation: 12 matches
                // become 12 * 16 + 0 = 192, 3 insertions 3 * 16 + 1 = 49.
                runs.push_back(count << 4 | opCode(prevOp));
            }
            prevOp = op;
            count = 0;
        }
        ++count;
    };
    while (i > 0 || j > 0) {
        const int32_t rowBase = std::max(0, i - w);
        // Must be the same formula as in the fill, with w and width left from the last round, or
        // the lookup lands on another cell.
        const int32_t u = j - rowBase;
        uint8_t code = 0;
        if (u >= 0 && u < width && j <= std::min(refLen - 1, i + w)) {
            // The state picks the byte: inside a gap the walk follows that gap's own record,
            // otherwise the one of H. Codes 2 and 4 stay in the gap, 3 and 5 consume its first
            // residue and return to H.
            code = dir[((size_t)i * width + u) * 3 + (state == 1 ? 0 : (state == 2 ? 1 : 2))];
        }
        char op;
        switch (code) {
        case 1:
            op = 'M';
            state = 0;
            break;
        case 2:
            op = 'I';
            state = 1;
            break;
        case 3:
            op = 'I';
            state = 0;
            break;
        case 4:
            op = 'D';
            state = 2;
            break;
        case 5:
            op = 'D';
            state = 0;
            break;
        default:
            code = 0;
            op = 0;
            break;
        }
        // a step out of the rectangle is as invalid as a bad code
        if (op == 0 || ((op == 'M' || op == 'I') && i == 0) || ((op == 'M' || op == 'D') && j == 0)) {
            fprintf(stderr, "Trace back error: %d.\n", (int)code);
            return nullptr;
        }
        push(op);
        if (op == 'M') {
            --i;
            --j;
        } else if (op == 'I') {
            --i;
        } else {
            --j;
        }
    }
    // The loop stops on reaching cell (0, 0) without emitting it, so its match is added here; the
    // last open run is then flushed.
    push('M');
    if (count > 0) {
        runs.push_back(count << 4 | opCode(prevOp));
    }
    cigar *result = new cigar;
    result->length = (int32_t)runs.size();
    result->runs = new uint32_t[runs.size()];
    // The runs were gathered from end to start and are turned round here.
    for (size_t k = 0; k < runs.size(); ++k) {
        result->runs[k] = runs[runs.size() - 1 - k];
    }
    return result;
}

// Serves the kinds other than profile against profile. aaIds and mStatesCnt are added to, not
// reset, so the caller must pass them as 0; scorePerCol needs room for each column scored. Without
// a cigar nothing is touched.
void SmithWaterman::computerBacktrace(const s_profile *query, const unsigned char *dbSeq, s_align &result,
                                      std::string &backtrace, uint32_t &aaIds, int8_t *scorePerCol,
                                      size_t &mStatesCnt) {
    if (result.cigar == nullptr) {
        return;
    }
    const int A = query->alphabetSize;
    const int L = query->queryLength;
    expandCigar(
        result.cigar, result.cigarLen, result.qStartPos, result.dbStartPos, backtrace, [&](int32_t q, int32_t t) {
            const unsigned int tc = std::min<unsigned int>(dbSeq[t], A - 1);
            aaIds += (dbSeq[t] == query->querySequence[q]);
            // a profile query scores by its own row of the target residue
            scorePerCol[mStatesCnt++] =
                queryIsProfile ? query->scores[q + (size_t)L * tc]
                               : (int8_t)(query->compositionBias[q] + query->scores[query->querySequence[q] * A + tc]);
        });
}
