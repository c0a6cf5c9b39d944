// MSA row filtering: coverage, score-per-column and identity-to-query tests, then
// greedy removal of redundant rows in order of decreasing residue count, each row
// compared only with rows accepted before it. With a diversity target the maximum
// pairwise identity starts at 20 % and rises until every 50-column window of the
// query is covered by the wanted number of rows, or the identity limit is passed.
#include "MsaFilter.h"

#include "SubstitutionMatrix.h"

#include <algorithm>

namespace {
// Codes 0 to 19 are residues. The scoring code below treats 20 as neither residue nor gap, and
// larger codes as gaps.
inline bool isResidue(unsigned char code) {
    return code < 20;
}
} // namespace

// Two pairs of gap costs live side by side: the fixed 6 and 1 serve the score-per-column test in
// filterSet, the two constructor arguments serve prune. maxSetSize starts at 0 so that
// increaseSetSize does the first allocation of the row arrays.
MsaFilter::MsaFilter(int maxSeqLength, int maxSetSz, SubstitutionMatrix *m, int gapOpenCost, int gapExtendCost)
    : gapOpenPenalty(6.0f), gapExtendPenalty(1.0f), subMat(m), maxSeqLen(maxSeqLength), maxSetSize(0),
      gapOpen(gapOpenCost), gapExtend(gapExtendCost) {
    windowMaxCount.resize(static_cast<size_t>(maxSeqLen) + 2);
    columnCoverage.resize(static_cast<size_t>(maxSeqLen) + 2);
    increaseSetSize(std::max(maxSetSz, 1));
}

MsaFilter::~MsaFilter() {}

// subsetKeep holds pointers into keep, and a resize may move keep. Growth therefore has to come
// before those pointers are set, as filter does it.
void MsaFilter::increaseSetSize(int n) {
    if (maxSetSize >= n) {
        return;
    }
    maxSetSize = static_cast<int>(n * 1.5);
    const size_t size = static_cast<size_t>(maxSetSize);
    inSet.resize(size + 1);
    inSorted.resize(size + 1);
    testedAt.resize(size + 1);
    residueCount.resize(size);
    firstResidue.resize(size);
    lastResidue.resize(size);
    sortOrder.resize(size);
    keep.resize(size);
    subsetRows.resize(size);
    subsetKeep.resize(size);
}

void MsaFilter::growColumns(int L) {
    // Callers size the filter from their longest sequence; a longer MSA grows the
    // column arrays instead of running past them.
    if (L > maxSeqLen) {
        maxSeqLen = L;
        windowMaxCount.resize(static_cast<size_t>(maxSeqLen) + 2);
        columnCoverage.resize(static_cast<size_t>(maxSeqLen) + 2);
    }
}

// Row 0 must be the query, so N is at least 1. Afterwards keep holds, in the order the rows came
// in, 2 for the query, 1 for a kept row and 0 for a removed one. With at most one value, qid is a
// minimum identity to the query; with more, its neighbouring values bound identity bins that are
// filtered separately. The result counts the query.
size_t MsaFilter::filter(int N, int L, int coverage, const std::vector<int> &qid, float qsc, int maxSeqId, int Ndiff,
                         int filterMinEnable, const char **rows, bool shuffle) {
    increaseSetSize(N);
    growColumns(L);
    std::fill(keep.begin(), keep.begin() + N, 0);
    size_t kept = 0;
    if (qid.size() <= 1) {
        const int threshold = qid.empty() ? 0 : qid[0];
        // Sets smaller than filterMinEnable are kept whole, without the coverage, score or
        // identity tests.
        if (N < filterMinEnable) {
            std::fill(keep.begin(), keep.begin() + N, 1);
            keep[0] = 2;
            kept = static_cast<size_t>(N);
        } else {
            for (int k = 0; k < N; k++) {
                subsetRows[k] = rows[k];
                subsetKeep[k] = &keep[k];
            }
            // Largest share of a row's residues that may differ from the query. A threshold of 30
            // gives 0.6999; a threshold of 0 gives 0.9999, for which filterSet skips the identity
            // test.
            const float factor = static_cast<float>(0.9999 - 0.01 * threshold);
            kept = 1 + filterSet(N, L, coverage, factor, qsc, maxSeqId, Ndiff);
        }
    } else {
        const unsigned char *query = reinterpret_cast<const unsigned char *>(rows[0]);
        size_t count = 0;
        // Bins exclude their lower bound and include the upper one, so qid must ascend. For 0, 30,
        // 50 a row of 30 % identity falls in the first bin and one of 31 % in the second, while
        // rows of 0 % or 55 % fall in none and keep their 0 in keep.
        for (size_t b = 1; b < qid.size(); b++) {
            int M = 1;
            // The query leads each bin, because filterSet takes its first row as the query.
            subsetRows[0] = rows[0];
            subsetKeep[0] = &keep[0];
            for (int k = 1; k < N; k++) {
                const unsigned char *row = reinterpret_cast<const unsigned char *>(rows[k]);
                int residues = 0;
                int matches = 0;
                for (int j = 0; j < L; j++) {
                    residues += isResidue(row[j]);
                    matches += isResidue(row[j]) & (row[j] == query[j]);
                }
                // A row without residues would make the division below divide by zero.
                if (residues == 0) {
                    continue;
                }
                // The share is taken over the row's own residues, not over the query length, and
                // is truncated: 33.9 % counts as 33.
                const int identity =
                    static_cast<int>(100.0f * static_cast<float>(matches) / static_cast<float>(residues));
                if (qid[b - 1] < identity && identity <= qid[b]) {
                    subsetRows[M] = rows[k];
                    subsetKeep[M] = &keep[k];
                    M++;
                }
            }
            if (M < filterMinEnable) {
                for (int c = 0; c < M; c++) {
                    *subsetKeep[c] = 1;
                }
                *subsetKeep[0] = 2;
                // The query sits in each bin, so it is left out here and added once after the
                // loop.
                count += static_cast<size_t>(M - 1);
            } else {
                // The bin already bounds the identity to the query, so this factor switches that
                // test off in filterSet.
                count += filterSet(M, L, coverage, 0.9999f, qsc, maxSeqId, Ndiff);
            }
        }
        kept = 1 + count;
    }
    // This reorders the caller's row pointers but not keep, which still refers to the old order.
    if (shuffle) {
        shuffleSequences(rows, static_cast<size_t>(N));
    }
    return kept;
}

// Expects the first M entries of subsetRows and subsetKeep to be set, with the query first.
// Verdicts are written through subsetKeep into keep. The result leaves out the query, so callers
// add it themselves.
size_t MsaFilter::filterSet(int M, int L, int coverage, float identityFactor, float qsc, int maxSeqId, int Ndiff) {
    const unsigned char *query = reinterpret_cast<const unsigned char *>(subsetRows[0]);
    int nin = 0;
    for (int c = 0; c < M; c++) {
        *subsetKeep[c] = c == 0 ? 2 : 1;
        // inSet is 0 for a row not accepted yet, 1 for an accepted row and 2 for the query, which
        // is in from the start.
        inSet[c] = *subsetKeep[c] == 2 ? 2 : 0;
        nin += inSet[c] == 2;
        testedAt[c] = -1;
    }
    for (int c = 0; c < M; c++) {
        const unsigned char *row = reinterpret_cast<const unsigned char *>(subsetRows[c]);
        int first = -1;
        int last = -1;
        int residues = 0;
        for (int j = 0; j < L; j++) {
            if (isResidue(row[j])) {
                if (first == -1) {
                    first = j;
                }
                last = j;
                residues++;
            }
        }
        // Both bounds stay -1 for a row without residues. Such a row is marked as removed, so the
        // later loops do not use its bounds.
        firstResidue[c] = first;
        lastResidue[c] = last;
        residueCount[c] = residues;
        if (residues == 0) {
            *subsetKeep[c] = 0;
        }
    }
    for (int c = 0; c < M; c++) {
        sortOrder[c] = c;
    }
    // Rows with more residues come first, so a fragment is measured against fuller rows and not
    // the other way round. The stable sort keeps the input order among equal counts. The query
    // takes its place by count like other rows and need not come first.
    std::stable_sort(sortOrder.begin(), sortOrder.begin() + M,
                     [this](int a, int b) { return residueCount[a] > residueCount[b]; });

    // Counts, per column, the accepted rows whose span from first to last residue includes it;
    // gaps inside the span count as covered. The query supplies the first 1.
    std::fill(columnCoverage.begin(), columnCoverage.begin() + L, 0);
    if (firstResidue[0] >= 0) {
        std::fill(columnCoverage.begin() + firstResidue[0], columnCoverage.begin() + lastResidue[0] + 1, 1);
    }
    std::fill(windowMaxCount.begin(), windowMaxCount.begin() + L, 0);

    // Without a usable diversity target the threshold starts at the limit itself. As each round
    // raises it by at least 1, the loop below then makes a single pass.
    const bool diversity = Ndiff > 0 && Ndiff < M;
    int threshold = diversity ? 20 : maxSeqId;
    const int target = diversity ? Ndiff : M;

    for (int c = 0; c < M; c++) {
        if (*subsetKeep[c] != 1) {
            continue;
        }
        const unsigned char *row = reinterpret_cast<const unsigned char *>(subsetRows[c]);
        const int first = firstResidue[c];
        const int last = lastResidue[c];
        // With L = 200 and coverage 50 a row needs 100 residues: 99 * 100 is less than 50 * 200
        // and the row is dropped.
        if (residueCount[c] * 100 < coverage * L) {
            *subsetKeep[c] = 0;
            continue;
        }
        // A qsc of -10 or lower turns the score test off.
        if (qsc > -10) {
            float score = 0.0f;
            bool gapInMember = false;
            bool gapInQuery = false;
            // Scanning only from first to last residue leaves the row's end gaps free of charge.
            // Inside, a gap of three columns costs 6 + 1 + 1 = 8. Columns where both rows have a
            // gap cost nothing and do not close a running gap.
            for (int j = first; j <= last; j++) {
                const unsigned char m = row[j];
                const unsigned char q = query[j];
                if (m < 20) {
                    if (q < 20) {
                        score += subMat->scoreMatrix[q][m];
                        gapInMember = false;
                        gapInQuery = false;
                    } else if (q == 20) {
                        gapInMember = false;
                    } else {
                        score -= gapInQuery ? gapExtendPenalty : gapOpenPenalty;
                        gapInQuery = true;
                        gapInMember = false;
                    }
                } else if (m > 20 && q < 20) {
                    score -= gapInMember ? gapExtendPenalty : gapOpenPenalty;
                    gapInMember = true;
                    gapInQuery = false;
                }
            }
            // Compares the score per residue with qsc without dividing: 50 residues at qsc 0.5
            // need a score of at least 25.
            if (static_cast<float>(residueCount[c]) * qsc > score) {
                *subsetKeep[c] = 0;
                continue;
            }
        }
        if (identityFactor < 0.999f) {
            // The added 0.9999 rounds up. For 50 residues and factor 0.6999 the product 34.995
            // becomes 35 allowed differences, which is 30 % identity.
            const int maxDiff = static_cast<int>(static_cast<float>(residueCount[c]) * identityFactor + 0.9999);
            if (closeToQuery(query, row, first, last, maxDiff) == false) {
                *subsetKeep[c] = 0;
                continue;
            }
        }
    }

    bool anyKept = false;
    for (int c = 0; c < M; c++) {
        anyKept |= *subsetKeep[c] != 0;
    }
    if (anyKept == false) {
        // Only possible when the query row holds no residue.
        *subsetKeep[0] = 2;
        return 0;
    }
    // Happens when a diversity target is set but maxSeqId is below the starting 20. Redundancy is
    // then not examined, and the rows that passed the tests above are counted without the query.
    if (threshold > maxSeqId) {
        size_t kept = 0;
        for (int c = 1; c < M; c++) {
            kept += *subsetKeep[c] != 0;
        }
        return kept;
    }

    // Filled in sorted order, because the comparison loop below stops at the first entry whose
    // position is not before the tested row.
    acceptedEarlier.clear();
    for (int p = 0; p < M; p++) {
        const int c = sortOrder[p];
        if (inSet[c] != 0) {
            const AcceptedRow entry = {reinterpret_cast<const unsigned char *>(subsetRows[c]), firstResidue[c],
                                       lastResidue[c], p};
            acceptedEarlier.push_back(entry);
        }
    }
    int previousDeficit = target;
    int step = 0;
    while (true) {
        int deficit = 0;
        for (int i = 0; i < L; i++) {
            // The window slides with i and is held at the ends. For L = 200, column 0 looks at
            // columns 0 to 49, column 100 at 75 to 124 and column 199 at 151 to 199. An alignment
            // shorter than 50 columns is one window.
            const int from = std::max(0, std::min(i - 25, L - 49));
            const int to = std::min(L, std::max(i + 25, 50));
            int best = windowMaxCount[i];
            for (int j = from; j < to; j++) {
                best = std::max(best, columnCoverage[j]);
            }
            windowMaxCount[i] = best;
            if (best < target) {
                // The worst window decides: the deficit is the largest number of rows still
                // lacking in any window, judged by that window's best covered column.
                deficit = std::max(deficit, target - best);
            }
        }
        if (deficit == 0) {
            break;
        }

        // A higher threshold gives a smaller factor and so fewer differences a row must show:
        // 0.7999 at 20, 0.0999 at 90. Rows turned down in one round can therefore enter in a later
        // one.
        const float factor = static_cast<float>(0.9999 - 0.01 * threshold);
        acceptedNow.clear();
        for (int p = 0; p < M; p++) {
            const int c = sortOrder[p];
            if (inSet[c] != 0 || *subsetKeep[c] == 0) {
                continue;
            }
            const unsigned char *row = reinterpret_cast<const unsigned char *>(subsetRows[c]);
            const AcceptedRow entry = {row, firstResidue[c], lastResidue[c], p};
            if (*subsetKeep[c] == 2) {
                inSet[c] = 2;
                acceptedNow.push_back(entry);
                continue;
            }
            // From 100 on no comparison is made, so even identical rows stay.
            if (threshold > 99) {
                inSet[c] = 1;
                nin++;
                acceptedNow.push_back(entry);
                continue;
            }
            if (testedAt[c] == threshold) {
                continue;
            }
            testedAt[c] = threshold;
            // Accepted rows at earlier sorted positions: those of earlier rounds
            // (sorted by position) and those of this round (all before p).
            bool redundant = false;
            for (size_t e = 0; e < acceptedEarlier.size() && acceptedEarlier[e].position < p && !redundant; e++) {
                redundant = redundantTo(acceptedEarlier[e], entry, residueCount[c], factor);
            }
            for (size_t e = 0; e < acceptedNow.size() && !redundant; e++) {
                redundant = redundantTo(acceptedNow[e], entry, residueCount[c], factor);
            }
            if (redundant == false) {
                inSet[c] = 1;
                nin++;
                acceptedNow.push_back(entry);
                // Raising the coverage here is what lowers the deficit at the top of the next
                // round.
                for (int j = firstResidue[c]; j <= lastResidue[c]; j++) {
                    columnCoverage[j]++;
                }
            }
        }
        // The insertion may move the array, so the border between old and new entries is kept as
        // an index. Both parts are sorted by position, and the merge restores the overall order
        // the comparison loop relies on.
        const size_t earlierCount = acceptedEarlier.size();
        acceptedEarlier.insert(acceptedEarlier.end(), acceptedNow.begin(), acceptedNow.end());
        std::inplace_merge(acceptedEarlier.begin(), acceptedEarlier.begin() + earlierCount, acceptedEarlier.end(),
                           [](const AcceptedRow &a, const AcceptedRow &b) { return a.position < b.position; });

        // The step grows when the last round gained little. After step 1, a deficit that fell from
        // 45 to 40 gives 40 / 6 = 6 in integers and a step of 3; one that stayed at 20 gives 20
        // and a step of 5. Coverage never falls, so the divisor is at least 1. In the first round
        // step is 0, which leads to a step of 1.
        const int x = (deficit / (previousDeficit - deficit + 1)) * step;
        if (x > 9) {
            step = 5;
        } else if (x > 3) {
            step = x / 2;
        } else {
            step = 1;
        }
        threshold += step;
        if (threshold > maxSeqId) {
            break;
        }
        previousDeficit = deficit;
    }
    // Replaces the verdicts of the first tests: a row that passed them but was not accepted in any
    // round ends as 0.
    for (int c = 0; c < M; c++) {
        *subsetKeep[c] = inSet[c];
    }
    return static_cast<size_t>(nin - 1);
}

// Compares only the columns both spans share; rows without a shared column are never redundant.
// The allowed differences use the smaller of overlap and residue count, since the overlap may
// include gaps. With 30 residues, 25 shared columns and factor 0.7999, 19.9975 is rounded up to
// 20.
bool MsaFilter::redundantTo(const AcceptedRow &accepted, const AcceptedRow &member, int memberResidues, float factor) {
    const int from = std::max(accepted.first, member.first);
    const int to = std::min(accepted.last, member.last);
    const int overlap = to - from + 1;
    if (overlap <= 0) {
        return false;
    }
    const int dmax = static_cast<int>(static_cast<float>(std::min(memberResidues, overlap)) * factor + 0.999);
    return isRedundant(accepted.row, member.row, from, to, dmax, factor);
}

// Row 0 is the query and has no result, so results[j] must belong to row j + 1 on entry. The rows
// have been reordered by the time the loop runs, but keep still has the old order, which is what
// the results match.
size_t MsaFilter::filter(MultipleAlignment::MSAResult &msa, std::vector<AlignmentResult> &results, int coverage,
                         const std::vector<int> &qid, float qsc, int maxSeqId, int Ndiff, int filterMinEnable) {
    const size_t kept = filter(static_cast<int>(msa.setSize), static_cast<int>(msa.centerLength), coverage, qid, qsc,
                               maxSeqId, Ndiff, filterMinEnable, const_cast<const char **>(msa.msaSequence), true);
    size_t front = 0;
    for (size_t j = 0; j < results.size() && j + 1 < msa.setSize; j++) {
        if (keep[j + 1] != 0) {
            if (front != j) {
                // Moves kept results forward in their old order, which matches the new order of
                // the rows. The dropped ones collect at the back, where the resize cuts them off.
                std::swap(results[front], results[j]);
            }
            front++;
        }
    }
    results.resize(kept - 1);
    return kept;
}

// Valid after a filter call and in the row order before its shuffle. n must not exceed the number
// of rows given to that call.
void MsaFilter::getKept(bool *out, size_t n) {
    for (size_t k = 0; k < n; k++) {
        out[k] = keep[k] != 0;
    }
}

// Kept rows keep their relative order, dropped ones may not. With keep 2, 0, 1, 1 the rows A B C D
// become A C D B. The query stays first because its mark is not 0.
void MsaFilter::shuffleSequences(const char **rows, size_t n) {
    size_t front = 0;
    for (size_t k = 0; k < n; k++) {
        if (keep[k] != 0) {
            std::swap(rows[front], rows[k]);
            front++;
        }
    }
}

// Walks from start towards end, in either direction, and returns the last column at which the
// accumulated bias exceeded the score. Both sums restart there, so each stretch is judged on its
// own. If no such column turns up, the result is start.
int MsaFilter::prune(int start, int end, float bias, const char *query, const char *target) {
    const float scale = 0.3322f;
    const int direction = start <= end ? 1 : -1;
    float score = 0.0f;
    float accumulatedBias = 0.0f;
    bool inGap = false;
    int cut = start;
    for (int i = start; i != end + direction; i += direction) {
        // Once more than 20 columns have passed without a new cut, the alignment counts as settled
        // and the walk ends.
        if (direction * (i - cut) > 20) {
            break;
        }
        const unsigned char q = static_cast<unsigned char>(query[i]);
        const unsigned char t = static_cast<unsigned char>(target[i]);
        if (q < 20 && t < 20) {
            score += scale * subMat->scoreMatrix[q][t];
            inGap = false;
        } else if (q > 20 || t > 20) {
            score -= scale * (inGap ? gapExtend : gapOpen);
            inGap = true;
        }
        // Each column must earn the bias on average. With bias 0.8, a substitution score of 2 adds
        // about 0.66 and leads to a cut, while a score of 4 adds about 1.33 and holds. A code 20
        // column adds bias but no score.
        accumulatedBias += bias;
        if (accumulatedBias > score) {
            cut = i;
            score = 0.0f;
            accumulatedBias = 0.0f;
        }
    }
    return cut;
}

// Overwrites weakly aligned ends with gaps, in place. The query in row 0 is the reference and
// stays as it is.
void MsaFilter::pruneAlignment(char **rows, int N, int L) {
    for (int k = 1; k < N; k++) {
        int first = -1;
        int last = -1;
        for (int j = 0; j < L; j++) {
            if (rows[k][j] != MultipleAlignment::GAP) {
                if (first == -1) {
                    first = j;
                }
                last = j;
            }
        }
        if (first == -1) {
            continue;
        }
        // An end that stops short of the query's end has to score better to survive: the bias
        // applies with at least five empty columns before the first residue, or four after the
        // last.
        const float startBias = first >= 5 ? 0.8f : 0.0f;
        const float endBias = (L - last) > 4 ? 0.8f : 0.0f;
        const int startCut = prune(0, L - 1, startBias, rows[0], rows[k]);
        // Both cuts are found before either end is overwritten, so the second walk still sees the
        // full row.
        const int endCut = prune(L - 1, 0, endBias, rows[0], rows[k]);
        if (startCut > 0) {
            // The cut column itself is blanked too, at both ends. If the two cuts meet or cross,
            // the whole row becomes gaps.
            std::fill(rows[k], rows[k] + startCut + 1, static_cast<char>(MultipleAlignment::GAP));
        }
        if (endCut < L - 1) {
            std::fill(rows[k] + endCut, rows[k] + L, static_cast<char>(MultipleAlignment::GAP));
        }
    }
}
