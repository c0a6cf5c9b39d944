// Buffers, query loading and the small utilities of the striped
// Smith-Waterman engine: the striped query profiles (built once per query),
// the ungapped score, the self alignment, coverage, correlation and CIGAR
// helpers. The passes are in StripedSmithWatermanPasses.cpp, the alignment
// assembly in SmithWatermanAlign.cpp.
#include "StripedSmithWaterman.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AlignmentResult.h"
#include "Debug.h"
#include "EvalueComputation.h"
#include "Util.h"

using namespace simd;

// Every pointer starts as null because allocate ends in ensureTargetCapacity, which frees the old
// target buffers before making new ones. Only the low 16 bits of targetSeqType decide whether
// targets count as profiles.
SmithWaterman::SmithWaterman(size_t maxSequenceLength, int alphabetSize, bool compBiasCorrection,
                             float compBiasCorrectionScale, int targetSeqType)
    : hLoad(nullptr), hStore(nullptr), eRow(nullptr), hMax(nullptr), maxColumn(nullptr), byteProfileSigned(nullptr),
      columnMaxVec(nullptr), columnMaxFull(nullptr), targetProfile(nullptr), segSize(0),
      targetIsProfile((targetSeqType & 0xFFFF) == 2), queryIsProfile(false), profile(nullptr), queryId(0), targetId(0),
      biasWork(nullptr), scorePerColumn(nullptr), wordScoreData(nullptr), compBiasCorr(compBiasCorrection),
      compBiasCorrScale(compBiasCorrectionScale), maxSeqLen(0), targetCapacity(0), alphabetSize(alphabetSize),
      usedWidePass(false), queryLoaded(false), biasedBytesStriped(false), wordsStriped(false), wideRows(nullptr),
      wideScore(0) {
    profile = new s_profile();
    std::memset(profile, 0, sizeof(s_profile));
    allocate(maxSequenceLength);
}

SmithWaterman::~SmithWaterman() {
    // release reaches most buffers through profile, so the struct has to outlive it.
    release();
    delete profile;
}

// Every buffer is sized by the largest sequence length; the query buffers
// are kept as long as no longer query arrives.
void SmithWaterman::allocate(size_t maxLen) {
    const int A = alphabetSize;
    maxSeqLen = maxLen;
    // One count serves both lane widths: maxLen = 100 gives 13 vectors, while the 8-bit rows need
    // 4 and the 16-bit rows 7. A maxLen of 0 still yields one vector.
    segSize = (int32_t)((maxLen + 8) / 8);
    const size_t segBytes = (size_t)segSize * sizeof(vec);
    const size_t profBytes = (size_t)segSize * A * sizeof(vec);
    hLoad = (vec *)mem_align(32, segBytes);
    hStore = (vec *)mem_align(32, segBytes);
    eRow = (vec *)mem_align(32, segBytes);
    hMax = (vec *)mem_align(32, segBytes);
    profile->consensusByte = (vec *)mem_align(32, segBytes);
    profile->consensusWord = (vec *)mem_align(32, segBytes);
    profile->consensusByteRev = (vec *)mem_align(32, segBytes);
    profile->consensusWordRev = (vec *)mem_align(32, segBytes);
    profile->byteProfile = (vec *)mem_align(32, profBytes);
    byteProfileSigned = (vec *)mem_align(32, profBytes);
    profile->wordProfile = (vec *)mem_align(32, profBytes);
    profile->byteProfileRev = (vec *)mem_align(32, profBytes);
    profile->wordProfileRev = (vec *)mem_align(32, profBytes);
    std::memset(profile->byteProfile, 0, profBytes);
    std::memset(profile->wordProfile, 0, profBytes);

    const size_t n = maxLen + 1;
    profile->querySequence = (uint8_t *)calloc(n, 1);
    profile->queryRevSequence = (uint8_t *)calloc(n, 1);
    profile->queryConsensus = (uint8_t *)calloc(n, 1);
    profile->queryConsensusRev = (uint8_t *)calloc(n, 1);
    profile->compositionBias = (int8_t *)calloc(n, 1);
    profile->compositionBiasRev = (int8_t *)calloc(n, 1);
    profile->wordScoreRows = (int16_t **)calloc(A, sizeof(int16_t *));
    wordScoreData = (int16_t *)calloc((size_t)A * n, sizeof(int16_t));
    // The block holds either an A x A matrix or A rows of one byte per query position, so the
    // longer of the two row lengths sets its size. With A = 21 and maxLen = 10 that is 2 * 21 * 21
    // = 882 bytes.
    const size_t scoreBytes = (n < (size_t)A) ? 2 * (size_t)A * A : 2 * (size_t)A * n;
    profile->scores = (int8_t *)calloc(scoreBytes, 1);
    profile->scoresRev = (int8_t *)calloc(scoreBytes, 1);
    biasWork = (float *)calloc(n, sizeof(float));
    scorePerColumn = (int8_t *)calloc(n, 1);
    // Three rows of n cells, which sw_scalar_wide uses as the previous H column, the current H
    // column and E.
    wideRows = (int32_t *)calloc(3 * n, sizeof(int32_t));
    Util::checkAllocation(wordScoreData, "Could not allocate the Smith-Waterman buffers");
    Util::checkAllocation(profile->scoresRev, "Could not allocate the Smith-Waterman buffers");
    Util::checkAllocation(wideRows, "Could not allocate the Smith-Waterman buffers");
    ensureTargetCapacity(maxLen);
}

// Frees everything but the s_profile struct itself. The query-side pointers keep their old values,
// so allocate or destruction must follow before anything else touches them.
void SmithWaterman::release() {
    free(hLoad);
    free(hStore);
    free(eRow);
    free(hMax);
    free(profile->consensusByte);
    free(profile->consensusWord);
    free(profile->consensusByteRev);
    free(profile->consensusWordRev);
    free(profile->byteProfile);
    free(byteProfileSigned);
    free(profile->wordProfile);
    free(profile->byteProfileRev);
    free(profile->wordProfileRev);
    free(profile->querySequence);
    free(profile->queryRevSequence);
    free(profile->queryConsensus);
    free(profile->queryConsensusRev);
    free(profile->compositionBias);
    free(profile->compositionBiasRev);
    free(profile->wordScoreRows);
    free(profile->scores);
    free(profile->scoresRev);
    free(wordScoreData);
    free(biasWork);
    free(scorePerColumn);
    free(wideRows);
    free(maxColumn);
    free(columnMaxVec);
    free(columnMaxFull);
    free(targetProfile);
    // The target-side pointers are cleared because ensureTargetCapacity frees them again during a
    // following allocate; stale values would be freed twice. The zero capacity makes that call
    // allocate anew.
    maxColumn = nullptr;
    columnMaxVec = nullptr;
    columnMaxFull = nullptr;
    targetProfile = nullptr;
    targetCapacity = 0;
}

// A query longer than the buffers widens them instead of writing past them.
void SmithWaterman::ensureQueryCapacity(size_t len) {
    if (len <= maxSeqLen) {
        return;
    }
    // release sets targetCapacity to 0, so it is saved first. With room for 300 query positions
    // and 1000 target columns, a query of 500 leads to allocate(1000), and the target side does
    // not shrink. The contents of all buffers are lost.
    const size_t oldTarget = targetCapacity;
    release();
    allocate(std::max(len, oldTarget));
}

// Target-indexed buffers: per column maximum (16 bits each) and the target
// profile vectors of profile-against-profile alignment.
void SmithWaterman::ensureTargetCapacity(size_t len) {
    // The null test forces the first allocation even when len is 0.
    if (len <= targetCapacity && maxColumn != nullptr) {
        return;
    }
    // Old contents are dropped, not copied, so growth must come before a pass fills these buffers,
    // and pointers taken earlier become invalid.
    free(maxColumn);
    free(columnMaxVec);
    free(columnMaxFull);
    free(targetProfile);
    targetCapacity = std::max(len, targetCapacity);
    // room for the batched reduction, which writes 16 columns at a time
    maxColumn = (uint8_t *)calloc(2 * (targetCapacity + 1) + 32, 1);
    // The passes pad the last batch with zero vectors up to a multiple of 16, so 33 columns touch
    // 48 entries; the 16 spare ones cover that.
    columnMaxVec = (__m128i *)mem_align(32, (targetCapacity + 16) * sizeof(__m128i));
    columnMaxFull = (vec *)mem_align(32, (targetCapacity + 1) * sizeof(vec));
    targetProfile = (vec *)mem_align(32, (targetCapacity + 1) * sizeof(vec));
    Util::checkAllocation(maxColumn, "Could not allocate the Smith-Waterman column buffer");
}

// Copies the query into the engine's own buffers, derives the bias and stripes the signed byte
// profile at once. A profile query must bring consensus codes and A full rows of scores, since the
// word rows below read all of them; for a sequence query consensus is not read.
void SmithWaterman::initQueryProfile(const uint8_t *codes, const uint8_t *consensus, int length, int seqType,
                                     int64_t id, const int8_t *scores, const int8_t *compBias) {
    // This comes before any write because it may free and replace every buffer filled below. A
    // negative length is treated as an empty query.
    ensureQueryCapacity((size_t)std::max(length, 0));
    const int A = alphabetSize;
    const int L = std::max(length, 0);
    s_profile *p = profile;
    queryId = id;
    p->bias = 0;
    p->queryLength = L;
    p->sequenceType = seqType;
    p->alphabetSize = A;
    queryIsProfile = (seqType & 0xFFFF) == 2;
    queryLoaded = true;

    // composition bias per position, and the amount that keeps it >= 0
    int compositionBias = 0;
    for (int i = 0; i < L; ++i) {
        // A profile query ignores compBias. Writing explicit zeros also clears what an earlier
        // query left here.
        p->compositionBias[i] = (queryIsProfile || compBias == nullptr) ? 0 : compBias[i];
        compositionBias = std::min<int>(compositionBias, p->compositionBias[i]);
    }
    compositionBias = -compositionBias;

    for (int i = 0; i < L; ++i) {
        // Codes beyond the alphabet fall back to the last one, so they can index score rows
        // without leaving them.
        p->querySequence[i] = (uint8_t)std::min<int>(codes[i], A - 1);
    }
    if (queryIsProfile) {
        // Twenty residue rows are copied and row A - 1 is set to zero, which makes the last code
        // neutral in every profile built from p->scores.
        std::memcpy(p->scores, scores, (size_t)20 * L);
        std::memset(p->scores + (size_t)(A - 1) * L, 0, (size_t)L);
        for (int i = 0; i < L; ++i) {
            p->queryConsensus[i] = (uint8_t)std::min<int>(consensus[i], A - 1);
        }
        // Profile scores are indexed by query position, so the reverse direction needs mirrored
        // rows. A substitution matrix is indexed by residue, and there reversing the codes and the
        // composition bias is enough.
        reverseMat(p->scoresRev, p->scores, A, L);
    } else {
        std::memcpy(p->scores, scores, (size_t)A * A);
    }

    int minScore = 0;
    const size_t scoreCount = queryIsProfile ? (size_t)20 * L : (size_t)A * A;
    for (size_t i = 0; i < scoreCount; ++i) {
        minScore = std::min<int>(minScore, scores[i]);
    }
    // The lowest matrix score and the lowest composition bias may meet in one cell, so both are
    // covered: scores down to -4 and a composition bias down to -3 give 7, and 7 - 4 - 3 = 0.
    // Biased cells therefore don't go below zero.
    p->bias = (uint8_t)(compositionBias - minScore);

    // Rounds up to whole vectors: 100 positions take 4, and position 5 then sits in vector 1, lane
    // 1.
    const int32_t segLen8 = (L + 31) / 32;
    // the unbiased scores saturated to the signed byte range: the profile of
    // the 8-bit pass of every kind but profile against profile
    for (int r = 0; r < A; ++r) {
        // Rows are packed at a stride of segLen8, not segSize, and the passes recompute the same
        // stride from the query length. The padding score of 0 lets cells past the query end carry
        // on a score already reached but not raise it.
        stripeRow<int8_t, 32>((int8_t *)(byteProfileSigned + r * segLen8), segLen8, L, (int8_t)0,
                              [&](int pos) { return (int8_t)std::max(-128, std::min(127, queryScoreAt(r, pos))); });
    }
    // the biased 8-bit and the 16-bit profiles are striped on first use
    biasedBytesStriped = false;
    // If the flags stayed set, the ensure methods would return early and leave the previous
    // query's rows in use.
    wordsStriped = false;

    // unstriped word rows for the self score; the profile's own X row is kept
    for (int r = 0; r < A; ++r) {
        // The stride depends on L, so the row pointers are set again for each query. They point
        // into wordScoreData and are not freed one by one.
        p->wordScoreRows[r] = wordScoreData + (size_t)r * std::max(L, 1);
        for (int i = 0; i < L; ++i) {
            p->wordScoreRows[r][i] = queryIsProfile
                                         ? scores[(size_t)r * L + i]
                                         : (int16_t)(p->compositionBias[i] + scores[r * A + p->querySequence[i]]);
        }
    }

    for (int i = 0; i < L; ++i) {
        p->queryRevSequence[i] = p->querySequence[L - 1 - i];
    }
    // Only the array that fits the query kind is refreshed; the other may still hold an earlier
    // query and must not be read for this one.
    if (queryIsProfile) {
        for (int i = 0; i < L; ++i) {
            p->queryConsensusRev[i] = p->queryConsensus[L - 1 - i];
        }
    } else {
        for (int i = 0; i < L; ++i) {
            p->compositionBiasRev[i] = p->compositionBias[L - 1 - i];
        }
    }
}

// The score of residue r at query position pos of the loaded query.
int SmithWaterman::queryScoreAt(int r, int pos) const {
    // Both layouts are addressed by residue row: a profile row has one entry per query position, a
    // matrix row one per query residue, to which the composition bias of the position is added.
    // The sum stays an int, so callers choose how to narrow it.
    const s_profile *p = profile;
    return queryIsProfile ? p->scores[r * p->queryLength + pos]
                          : p->compositionBias[pos] + p->scores[r * alphabetSize + p->querySequence[pos]];
}

namespace {
// Stripes the A score rows of the loaded query into lanes of T and, for a
// profile query, its consensus row (padded with code 20).
template <typename T, int Lanes, typename Score>
void stripeQueryRows(const SmithWaterman::s_profile *p, int A, bool isProfile, vec *rows, vec *consensus, T pad,
                     Score score) {
    const int L = p->queryLength;
    // The vector count depends on the lane width: 100 positions need 4 vectors of 32 lanes but 7
    // of 16. Byte and word rows thus have different strides.
    const int32_t segLen = (L + Lanes - 1) / Lanes;
    for (int r = 0; r < A; ++r) {
        stripeRow<T, Lanes>((T *)(rows + r * segLen), segLen, L, pad, [&](int pos) { return score(r, pos); });
    }
    if (isProfile) {
        // The passes use these codes as lookup indices into a target column's vector. Widening to
        // 16 bits leaves the high byte zero.
        stripeRow<T, Lanes>((T *)consensus, segLen, L, (T)20, [&](int pos) { return (T)p->queryConsensus[pos]; });
    }
}
} // namespace

// Striped 8-bit profile biased by the profile bias (the ungapped score and
// the profile-against-profile pass), built once per query when first needed.
void SmithWaterman::ensureBiasedByteProfile() {
    if (biasedBytesStriped) {
        return;
    }
    s_profile *p = profile;
    // Padding with the bias itself makes padded cells score 0 once the pass subtracts it again.
    // The bytes are read as unsigned, so a sum above 127 keeps its value despite the signed type.
    stripeQueryRows<int8_t, 32>(p, alphabetSize, queryIsProfile, p->byteProfile, p->consensusByte, (int8_t)p->bias,
                                [&](int r, int pos) { return (int8_t)(uint8_t)(p->bias + queryScoreAt(r, pos)); });
    biasedBytesStriped = true;
}

// Striped 16-bit profile, unbiased: only pairs whose 8-bit pass saturates
// need it, so it is built once per query when the first such pair comes.
void SmithWaterman::ensureWordProfile() {
    if (wordsStriped) {
        return;
    }
    s_profile *p = profile;
    // Signed 16-bit lanes hold negative scores directly, so neither the scores nor the padding
    // carry a bias.
    stripeQueryRows<int16_t, 16>(p, alphabetSize, queryIsProfile, p->wordProfile, p->consensusWord, (int16_t)0,
                                 [&](int r, int pos) { return (int16_t)queryScoreAt(r, pos); });
    wordsStriped = true;
}

// Best diagonal run with reset at 0: H[p] = max(H_prev[p-1] + s(p, t), 0).
int SmithWaterman::ungapped_alignment(const unsigned char *dbSeq, int dbLen) {
    const int L = profile->queryLength;
    if (dbLen <= 0 || L <= 0) {
        return 0;
    }
    // Must precede the column loop, which reads byteProfile; loading a query leaves that profile
    // unbuilt.
    ensureBiasedByteProfile();
    const int32_t segLen = (L + 31) / 32;
    vec *pvHLoad = hLoad;
    vec *pvHStore = hStore;
    // The H buffers are shared with the gapped passes, so leftovers must go: hLoad is read as the
    // column before the first target residue.
    for (int32_t s = 0; s < segLen; ++s) {
        store(pvHLoad + s, zero());
        store(pvHStore + s, zero());
    }
    const vec vBias = set1_u8(profile->bias);
    vec vMax = zero();
    for (int i = 0; i < dbLen; ++i) {
        const unsigned int code = dbSeq[i] < alphabetSize ? dbSeq[i] : alphabetSize - 1;
        const vec *vP = profile->byteProfile + code * segLen;
        // The first cell of lane k follows the last cell of lane k - 1, so the last vector moves
        // up one lane and lane 0 receives 0. With segLen = 4, position 4 (vector 0, lane 1) takes
        // its diagonal from position 3 (vector 3, lane 0).
        vec vH = shift_u8(load(pvHLoad + segLen - 1));
        for (int32_t s = 0; s < segLen; ++s) {
            // Adding before subtracting makes the saturation at 0 act as the reset. With bias 7, H
            // = 5 and score -4 give 5 + 3 - 7 = 1, while score -6 gives 5 + 1 - 7, clamped to 0.
            // The addition saturates at 255, so a cell tops out at 255 - bias.
            vH = subs_u8(adds_u8(vH, load(vP + s)), vBias);
            store(pvHStore + s, vH);
            vMax = max_u8(vMax, vH);
            // The previous column's H of this vector is the diagonal for the next one.
            vH = load(pvHLoad + s);
        }
        std::swap(pvHLoad, pvHStore);
    }
    return hmax_u8(vMax);
}

// Runs no dynamic program: it adds up the scores on the main diagonal and reports L matches
// without comparing residues, so dbSeq has to be the loaded query. The path goes to backtrace
// alone; cigar stays null although cigarLen is L.
s_align SmithWaterman::scoreIdentical(const unsigned char *dbSeq, int L, EvalueComputation *evaluer, int alignmentMode,
                                      std::string &backtrace) {
    // The word rows have one entry per query position, so another length would pair the wrong
    // cells; it ends the process.
    if (L != profile->queryLength) {
        Debug(Debug::ERROR) << "scoreIdentical has different length L: " << L
                            << " query_length: " << profile->queryLength << "\n";
        EXIT(EXIT_FAILURE);
    }
    s_align r;
    r.cigarLen = L;
    r.cigar = nullptr;
    r.qCov = 1.0f;
    r.tCov = 1.0f;
    // Mode 0 reports end positions only and leaves the starts at -1, the default of s_align.
    r.qStartPos = alignmentMode == 0 ? -1 : 0;
    r.dbStartPos = alignmentMode == 0 ? -1 : 0;
    r.qEndPos = L - 1;
    r.dbEndPos = L - 1;
    int32_t score = 0;
    for (int j = 0; j < L; ++j) {
        const unsigned int code = dbSeq[j] < alphabetSize ? dbSeq[j] : alphabetSize - 1;
        score += profile->wordScoreRows[code][j];
    }
    // a local alignment never scores below 0: a query whose self score is
    // negative (all X, say) gets score 0 instead of a wrapped unsigned value
    score = std::max(score, 0);
    r.score = (uint32_t)score;
    r.evalue = evaluer->computeEvalue(score, profile->queryLength);
    r.identicalCount = L;
    // The path is appended, so earlier content of the string stays in front of it.
    backtrace.append((size_t)std::max(L, 0), 'M');
    return r;
}

float SmithWaterman::computeCov(unsigned int startPos, unsigned int endPos, unsigned int len) {
    return AlignmentResultIO::computeCov(startPos, endPos, len);
}

// Rewards runs of positive column scores: sum of s[i] times the four
// preceding column scores.
int SmithWaterman::computeCorrelationScore(const int8_t *seq, size_t n) {
    // Scores 1, 2, 3 give 2 * 1 + 3 * (2 + 1) = 11. Two neighbouring negative scores also add a
    // positive product. Fewer than two columns have no pair and give 0.
    if (n < 2) {
        return 0;
    }
    int score = 0;
    for (size_t i = 1; i < n; ++i) {
        int prev = 0;
        // The test k <= i shortens the window for the first columns, so nothing before the array
        // is read.
        for (size_t k = 1; k <= 4 && k <= i; ++k) {
            prev += seq[i - k];
        }
        score += seq[i] * prev;
    }
    return score;
}

char SmithWaterman::cigar_int_to_op(uint32_t cigar_int) {
    // The low four bits hold the operation and the rest the run length: 82 is 5 << 4 | 2, a 'D'
    // run of 5. Codes above 8 are outside the table and read as 'M'.
    const uint32_t op = cigar_int & 0xfU;
    return op > 8 ? 'M' : "MIDNSHP=X"[op];
}

uint32_t SmithWaterman::cigar_int_to_len(uint32_t cigar_int) {
    return cigar_int >> 4;
}

// The extract intrinsic needs its lane index as a compile-time constant, hence one case per lane.
// The cast restores the sign, because the intrinsic returns the lane zero-extended.
int16_t SmithWaterman::sse2_extract_epi16(__m128i v, int pos) {
    switch (pos) {
    case 0:
        return (int16_t)_mm_extract_epi16(v, 0);
    case 1:
        return (int16_t)_mm_extract_epi16(v, 1);
    case 2:
        return (int16_t)_mm_extract_epi16(v, 2);
    case 3:
        return (int16_t)_mm_extract_epi16(v, 3);
    case 4:
        return (int16_t)_mm_extract_epi16(v, 4);
    case 5:
        return (int16_t)_mm_extract_epi16(v, 5);
    case 6:
        return (int16_t)_mm_extract_epi16(v, 6);
    case 7:
        return (int16_t)_mm_extract_epi16(v, 7);
    }
    Debug(Debug::ERROR) << "Fatal error in QueryScore: position in the vector is not in the legal range (pos = " << pos
                        << ")\n";
    EXIT(EXIT_FAILURE);
}

void SmithWaterman::printVector(__m128i v) {
    for (int i = 0; i < 8; ++i) {
        // Shifts the signed range so that a lane of -32768 prints as 0.
        printf("%d ", (int)sse2_extract_epi16(v, i) + 32768);
    }
    printf("\n");
}

void SmithWaterman::printVectorUS(__m128i v) {
    for (int i = 0; i < 8; ++i) {
        // Prints the raw bits as unsigned, so -1 appears as 65535.
        printf("%d ", (int)(uint16_t)sse2_extract_epi16(v, i));
    }
    printf("\n");
}

// Transposes row-wise scores into one vector per target column, with byte k holding the biased
// score of residue k, so that a pass can look up a whole vector of query codes at once. Entries
// from lanes upward hold just the bias, a score of 0. The bias must offset the lowest score, or
// the byte wraps: -3 with bias 4 is stored as 1.
void SmithWaterman::createTargetProfile(vec *out, const int8_t *profileRows, int dbLen, int lanes, uint8_t bias) {
    for (int j = 0; j < dbLen; ++j) {
        uint8_t *t = (uint8_t *)(out + j);
        for (int k = 0; k < 32; ++k) {
            t[k] = (uint8_t)(bias + (k < lanes ? profileRows[(size_t)k * dbLen + j] : 0));
        }
    }
}

int SmithWaterman::computeBias(int dbLen, const int8_t *profileRows, int A) {
    // Starting from 0 keeps the result from going negative: a minimum of -5 gives 5, and rows
    // without negative scores give 0.
    int bias = 0;
    const long n = (long)dbLen * A;
    for (long i = 0; i < n; ++i) {
        bias = std::min<int>(bias, profileRows[i]);
    }
    return -bias;
}

// Mirrors each row but keeps the row order: 1, 2, 3 becomes 3, 2, 1. out must not overlap rows,
// since input is still read after output has been written.
void SmithWaterman::reverseMat(int8_t *out, const int8_t *rows, int rowCount, int rowLength) {
    for (int r = 0; r < rowCount; ++r) {
        const int8_t *in = rows + (size_t)r * rowLength;
        int8_t *o = out + (size_t)r * rowLength;
        for (int j = 0; j < rowLength; ++j) {
            o[j] = in[rowLength - 1 - j];
        }
    }
}
