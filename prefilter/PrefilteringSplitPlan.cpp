// Static planning helpers of the prefilter, shared with indexdb so that an
// index is built with exactly the settings a later search derives: matrices,
// the k-mer similarity threshold, the memory estimate and the split plan.
#include <cmath>
#include <climits>
#include <cstdint>
#include <sstream>

#include "BaseMatrix.h"
#include "Dbtype.h"
#include "Debug.h"
#include "NucleotideMatrix.h"
#include "Parameters.h"
#include "PatternCompiler.h"
#include "Prefiltering.h"
#include "ReducedMatrix.h"
#include "SubstitutionMatrix.h"
#include "Util.h"

// Chooses the scoring matrix and returns it as a new object that the caller owns. Nucleotides take
// their own matrix whatever the alphabet size. For amino acids, a size of 20 or less first loads
// the full matrix and derives a reduced one from its probabilities, so 13 gives a matrix reduced
// to 13 letters, while 21 gives the full matrix directly.
BaseMatrix *Prefiltering::getSubstitutionMatrix(const MultiParam<NuclAA<std::string>> &subMatFile,
                                                const MultiParam<NuclAA<int>> &alphabetSize, float bitFactor,
                                                bool isNucl) {
    if (isNucl) {
        return new NucleotideMatrix(subMatFile.values.nucleotides().c_str(), bitFactor, 0.0f);
    }
    if (alphabetSize.values.aminoacids() <= 20) {
        SubstitutionMatrix full(subMatFile.values.aminoacids().c_str(), bitFactor, -0.2f);
        return new ReducedMatrix(full.pairProbabilities, full.conditionalProbabilities, full.letterToCode,
                                 full.codeToLetter, full.alphabetSize, alphabetSize.values.aminoacids(), bitFactor);
    }
    return new SubstitutionMatrix(subMatFile.values.aminoacids().c_str(), bitFactor, -0.2f);
}

// Returns the alphabet the k-mer index has to use and leaves the argument unchanged. If either
// side is a profile, a reduced amino acid alphabet is raised to 21, so 13 becomes 21. The flag
// report controls the warning alone, not the result.
MultiParam<NuclAA<int>> Prefiltering::kmerAlphabet(const MultiParam<NuclAA<int>> &alphSize, int queryType,
                                                   int targetType, bool report) {
    MultiParam<NuclAA<int>> alphabet = alphSize;
    if ((Dbtype::base(queryType) == Dbtype::Profile || Dbtype::base(targetType) == Dbtype::Profile) &&
        alphabet.values.aminoacids() <= 20) {
        if (report) {
            Debug(Debug::WARNING) << "Profiles are searched with the full alphabet: --alph-size "
                                  << alphabet.values.aminoacids() << " is not used\n";
        }
        alphabet.values.first = 21;
    }
    return alphabet;
}

// Finds the largest k for which alphabetSize to the power k stays below 2^32. For 21 letters, 21^7
// is 1801088541 and 21^8 is too large, so the answer is 7. For 4 letters, 4^16 equals 2^32 and no
// longer counts, which gives 15.
int Prefiltering::longestKmerSize(int alphabetSize) {
    // A single letter would keep the product at 1 and the loop below would not end.
    if (alphabetSize < 2) {
        return 0;
    }
    int k = 0;
    // 64 bits are enough: the product is below 2^32 before each step and the int factor below
    // 2^31, so it cannot wrap around.
    for (uint64_t indexes = alphabetSize; indexes < (uint64_t(1) << 32); indexes *= alphabetSize) {
        k++;
    }
    return k;
}

// Stops the program for a k-mer size outside shortest to longestKmerSize. It takes 0 as an
// ordinary, too small number, so callers resolve or skip the automatic setting first, as
// setupSplit does.
void Prefiltering::checkKmerSize(int alphabetSize, int kmerSize, int shortest, const char *what) {
    const int longest = longestKmerSize(alphabetSize);
    // Here no size at all would fit, so the message points at the alphabet instead of printing an
    // empty range.
    if (longest < shortest) {
        Debug(Debug::ERROR) << "The k-mer size " << kmerSize << " is not valid. An alphabet of " << alphabetSize
                            << " letter gives no k-mer index: use a larger --alph-size.\n";
        EXIT(EXIT_FAILURE);
    }
    if (kmerSize < shortest || kmerSize > longest) {
        Debug(Debug::ERROR) << "The k-mer size " << kmerSize << " is not valid. Use -k " << shortest << " to "
                            << longest << " (or 0, automatic) for " << what << " over " << alphabetSize
                            << " letters.\n";
        EXIT(EXIT_FAILURE);
    }
}

namespace {
// The largest int marks a k-mer score that was not given; 0 cannot do so, as it is a valid choice.
const int KMER_SCORE_UNSET = 2147483647;
// The k-mer sizes the threshold rule of getKmerThreshold covers.
const int RULE_SHORTEST = 5;
const int RULE_LONGEST = 7;
} // namespace

// The limits apply just when the threshold must be derived. A k-mer size of 10 passes with an
// explicit score and is refused without one. Profiles and sequences have separate scores, so the
// one that matches the search is looked at.
void Prefiltering::checkKmerThresholdRule(bool isProfile, const SeqProf<int> &kmerScore, int kmerSize) {
    const int fixed = isProfile ? kmerScore.profile() : kmerScore.sequence();
    if (fixed == KMER_SCORE_UNSET && (kmerSize < RULE_SHORTEST || kmerSize > RULE_LONGEST)) {
        Debug(Debug::ERROR) << "The k-mer size " << kmerSize << " is not valid. Without --k-score use -k "
                            << RULE_SHORTEST << " to " << RULE_LONGEST << " (or 0, automatic).\n";
        EXIT(EXIT_FAILURE);
    }
}

// An explicit score wins. Otherwise the threshold falls linearly with sensitivity, with base and
// slope chosen by k-mer size, profile use and context pseudo counts. For sequences at k-mer size 6
// and sensitivity 5.7 it is 163.2 - 8.917 * 5.7 = 112.37, cut to 112.
int Prefiltering::getKmerThreshold(float sensitivity, bool isProfile, bool hasContextPseudoCnts,
                                   const SeqProf<int> &kmerScore, int kmerSize) {
    checkKmerThresholdRule(isProfile, kmerScore, kmerSize);
    const int fixed = isProfile ? kmerScore.profile() : kmerScore.sequence();
    if (fixed != KMER_SCORE_UNSET) {
        return fixed; // never negative: the option parser refuses that
    }
    double base, slope;
    switch (kmerSize) {
    case 5:
        base = !isProfile ? 160.75 : (hasContextPseudoCnts ? 97.75 : 108.80000305175781);
        slope = !isProfile ? 12.75 : (hasContextPseudoCnts ? 8.75 : 4.7);
        break;
    case 6:
        base = !isProfile ? 163.1999969482422 : (hasContextPseudoCnts ? 132.75 : 134.35000610351562);
        slope = !isProfile ? 8.917 : (hasContextPseudoCnts ? 8.75 : 6.15);
        break;
    case 7:
        base = !isProfile ? 186.14999389648438 : (hasContextPseudoCnts ? 158.75 : 149.14999389648438);
        slope = !isProfile ? 11.22 : (hasContextPseudoCnts ? 9.75 : 6.85);
        break;
    default: // refused by checkKmerThresholdRule
        EXIT(EXIT_FAILURE);
    }
    const double s = static_cast<double>(sensitivity);
    const float t = static_cast<float>(base - slope * s);
    // --k-score 0 asks for every k-mer on purpose; a sensitivity that gets
    // there is a typo (a run of minutes instead of seconds), so it is refused.
    if (static_cast<int>(t) <= 0) {
        std::ostringstream text;
        // The printed limit is the sensitivity at which the threshold is still 1, rounded down to
        // one decimal. For sequences at size 7 that is (186.15 - 1) / 11.22 = 16.50, shown as
        // 16.5; 16.6 would already fall below 0.
        text << "-s " << sensitivity << " is outside its range 0 to " << std::floor(10.0 * (base - 1.0) / slope) / 10.0
             << " for k-mer size " << kmerSize << ": the k-mer threshold would be " << static_cast<int>(t)
             << " and every k-mer would count as similar\n";
        Debug(Debug::ERROR) << text.str();
        EXIT(EXIT_FAILURE);
    }
    return static_cast<int>(t);
}

// Compares names, not contents, so two spellings of one path count as different. Besides equal
// names, a target counts as the same if it is the query name plus a suffix such as .k6 or .sk7.
// For a query named db, the target db2 shares the prefix but fails the pattern.
bool Prefiltering::isSameQTDB() const {
    if (targetDB == queryDB) {
        return true;
    }
    if (targetDB.size() > queryDB.size() && targetDB.compare(0, queryDB.size(), queryDB) == 0) {
        PatternCompiler pattern("^\\.s?k[5-7]$");
        return pattern.matches(targetDB.substr(queryDB.size()).c_str());
    }
    return false;
}

// Estimates the bytes needed by one of split target splits; split must be at least 1, since it is
// a divisor. The k-mer table does not shrink with more splits: 21 letters at size 7 take 8 * 21^7,
// about 14.4 GB. The entries and the per-thread buffers do shrink, while 50 bytes per target are
// counted for the whole database.
size_t Prefiltering::estimateMemoryConsumption(int split, size_t dbSize, size_t resSize, size_t maxHitsPerQuery,
                                               int alphabetSize, int kmerSize, int querySeqType, int threads) {
    const size_t s = static_cast<size_t>(split);
    const size_t kmerTable = 8 * static_cast<size_t>(std::pow(alphabetSize, kmerSize));
    const size_t entries = 7 * (resSize / s);
    const size_t perEntry = 50 * dbSize;
    const size_t n = dbSize / s;
    // Adds up to 50.5 bytes per target of the split and 12 per allowed hit. One million targets
    // and 300 hits give 50503600 bytes for each thread.
    const double perThreadOne = static_cast<double>(n) * 1.5 * 7.0 + static_cast<double>(12 * n) +
                                static_cast<double>(12 * maxHitsPerQuery) + static_cast<double>(28 * n);
    const size_t perThread = static_cast<size_t>(perThreadOne * static_cast<double>(threads));
    size_t lists = 0;
    // Similar k-mer lists are counted for base type 0 alone. With 21 letters they add 8 * 21^6 + 8
    // * 21^4 bytes, about 688 MB, whatever the number of splits.
    if ((querySeqType & 0xFFFF) == 0) {
        const double a3 = std::pow(alphabetSize, 3);
        lists = 8 * static_cast<size_t>(a3 * a3) + static_cast<size_t>(std::pow(alphabetSize, 4) * 8.0);
    }
    return kmerTable + entries + perEntry + perThread + lists;
}

// Counts 42 bytes per hit line and a full list per query: 1000 queries with 300 hits give 12600000
// bytes.
size_t Prefiltering::estimateHDDMemoryConsumption(size_t dbSize, size_t maxResListLen) {
    return 42 * dbSize * maxResListLen;
}

// Searches for a k-mer size and split count that fit the memory limit, returned in that order, or
// -1 twice if nothing fits. The larger size is tried first with up to 999 splits, so it is kept
// even where the smaller one would need fewer.
std::pair<int, int> Prefiltering::optimizeSplit(size_t totalMemoryInByte, DBReader<unsigned int> *tdbr,
                                                int alphabetSize, int externalKmerSize, int querySeqType, int threads) {
    std::vector<int> candidates;
    if (externalKmerSize != 0) {
        candidates.push_back(externalKmerSize);
    } else if ((querySeqType & 0xFFFF) == 1) {
        candidates = {15, 14};
    } else {
        candidates = {7, 6};
    }
    const bool nucl = (querySeqType & 0xFFFF) == 1;
    const size_t residues = tdbr->getAminoAcidDBSize();
    // A tenth of the limit is kept back; setupSplit applies the same margin to its own estimates.
    const double budget = 0.9 * static_cast<double>(totalMemoryInByte);
    for (int k : candidates) {
        // An automatic size is accepted when a split holds fewer residues than its bound. With a
        // size from the user the bound is SIZE_MAX, and memory alone decides.
        const size_t bound = externalKmerSize != 0 ? SIZE_MAX
                                                   : (nucl ? IndexTable::getUpperBoundNucCountForKmerSize(k)
                                                           : IndexTable::getUpperBoundAACountForKmerSize(k));
        for (int s = 1; s < 1000; s++) {
            if (residues / static_cast<size_t>(s) >= bound) {
                continue;
            }
            const size_t estimate =
                estimateMemoryConsumption(s, tdbr->getSize(), residues, 0, alphabetSize, k, querySeqType, threads);
            if (static_cast<double>(estimate) < budget) {
                return std::make_pair(k, s);
            }
        }
    }
    return std::make_pair(-1, -1);
}

// Settles the k-mer size, split count, split mode and list length together and returns them
// through the references. On entry, 0 means automatic for the first two and mode 2 lets memory
// decide. The order matters: the mode fixes which database is split, the split count follows, and
// the list length depends on both.
void Prefiltering::setupSplit(DBReader<unsigned int> &tdbr, int alphabetSize, int querySeqType, int threads,
                              bool templateDBIsIndex, size_t memoryLimit, size_t qDbSize, size_t &maxResListLen,
                              int &kmerSize, int &split, int &splitMode) {
    if (kmerSize != 0) {
        checkKmerSize(alphabetSize, kmerSize);
    }
    const size_t residues = tdbr.getAminoAcidDBSize();
    const double budget = 0.9 * static_cast<double>(memoryLimit);
    int workingKmerSize = kmerSize;
    // A provisional size for the first estimate; kmerSize itself stays 0 until the split count is
    // known.
    if (workingKmerSize == 0) {
        workingKmerSize = residues > 3349999999ULL ? 7 : 6;
    }
    const size_t e1 = estimateMemoryConsumption(1, tdbr.getSize(), residues, maxResListLen, alphabetSize,
                                                workingKmerSize, querySeqType, threads);
    size_t optimalSplits;
    if (static_cast<double>(e1) > budget) {
        // Query splits still need the index of the whole target database, so they cannot lower
        // this estimate.
        if (splitMode == 1) {
            Debug(Debug::ERROR)
                << "--split-mode was set to query-split (" << 1 << ") but memory limit requires target-split."
                << " Please use a computer with more main memory or run with default --split-mode setting.\n";
            EXIT(EXIT_FAILURE);
        }
        if (splitMode == 2) {
            splitMode = 0;
        }
        const std::pair<int, int> plan =
            optimizeSplit(memoryLimit, &tdbr, alphabetSize, kmerSize, querySeqType, threads);
        if (plan.first == -1) {
            Debug(Debug::ERROR) << "Cannot fit databases into " << ByteParser::format(memoryLimit, 'a', 'l')
                                << ". Please use a computer with more main memory.\n";
            EXIT(EXIT_FAILURE);
        }
        optimalSplits = static_cast<size_t>(plan.second);
        if (kmerSize == 0) {
            kmerSize = plan.first;
        }
    } else {
        // If one table fits, the automatic mode becomes query split; an explicit target split is
        // kept.
        if (splitMode == 2) {
            splitMode = 1;
        }
        optimalSplits = 1;
    }
    const size_t sizeToSplit = splitMode == 1 ? qDbSize : tdbr.getSize();
    if (split == 0) {
        // An empty database still runs as one split (and no estimate divides by 0).
        const size_t chosen = std::max<size_t>(1, std::min(optimalSplits, sizeToSplit));
        if (chosen > static_cast<size_t>(INT_MAX)) {
            Debug(Debug::ERROR) << "optimalNumSplits is greater INT_MAX\n";
            EXIT(EXIT_FAILURE);
        }
        split = static_cast<int>(chosen);
    }
    // Too few splits for memory are just reported, and this only for an index. More splits than
    // sequences end the program, with one split still allowed for an empty database.
    if (static_cast<size_t>(split) < optimalSplits && templateDBIsIndex) {
        Debug(Debug::WARNING) << "split was set to " << split << " but at least " << optimalSplits
                              << " are required. Please run with default paramerters\n";
    } else if (static_cast<size_t>(split) > std::max<size_t>(1, sizeToSplit)) {
        Debug(Debug::ERROR) << "split was set to " << split << " but the db to split has only " << sizeToSplit
                            << " sequences. Please run with default paramerters\n";
        EXIT(EXIT_FAILURE);
    }
    // Reached with 0 when the first estimate fitted the budget. The size now follows the residues
    // of one split: 10 billion residues in 4 splits are 2.5 billion each and give 6, though the
    // provisional size was 7.
    if (kmerSize == 0) {
        const size_t perSplit = split > 0 ? residues / static_cast<size_t>(split) : residues;
        kmerSize = perSplit > 3349999999ULL ? 7 : 6;
    }
    if (splitMode == 0 && split > 1) {
        const size_t h = maxResListLen;
        const size_t s = static_cast<size_t>(split);
        // A target split sees a share of the hits, so its list may be shorter than the full one,
        // with a margin that grows with the square root of the share. For 300 hits and 3 splits
        // this is 4 * sqrt(100) + 100 = 140 per split. A result of 0 is raised to 1.
        size_t capped =
            static_cast<size_t>(std::floor(4.0 * std::sqrt(static_cast<double>(h) / static_cast<double>(s)))) + h / s;
        maxResListLen = capped == 0 ? 1 : capped;
    }
    if (split > 1) {
        const char *mode = splitMode == 0 ? "Target" : (splitMode == 1 ? "Query" : (splitMode == 2 ? "Auto" : "Error"));
        Debug(Debug::INFO) << mode << " split mode. Searching through " << split << " splits\n";
    }
    // Query splits each use the whole target index, so the split count enters this estimate in
    // target mode alone.
    const size_t e2 = estimateMemoryConsumption(splitMode == 0 ? split : 1, tdbr.getSize(), residues, maxResListLen,
                                                alphabetSize, kmerSize, querySeqType, threads);
    Debug(Debug::INFO) << "Estimated memory consumption: " << ByteParser::format(e2, 'a', 'l') << "\n";
    // Can still happen when the user fixed the split count. The run is not stopped for it.
    if (static_cast<double>(e2) > budget) {
        Debug(Debug::WARNING)
            << "Process needs more than " << ByteParser::format(memoryLimit, 'a', 'l') << " main memory.\n"
            << "Increase the size of --split or set it to 0 to automatically optimize target database split.\n";
        if (templateDBIsIndex) {
            Debug(Debug::WARNING) << "Computed index is too large. Avoid using the index.\n";
        }
    }
}
