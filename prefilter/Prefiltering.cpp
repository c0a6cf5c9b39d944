// Construction and teardown of the prefilter driver: readers, matrices, score
// lists, index adoption (settings stored in a precomputed index win over the
// command line), split plan and k-mer threshold.
#include "Prefiltering.h"

#include <cstdlib>
#include <memory>

#include "BaseMatrix.h"
#include "Debug.h"
#include "Dbtype.h"
#include "ExtendedSubstitutionMatrix.h"
#include "FileUtil.h"
#include "Parameters.h"
#include "PrefilteringIndexReader.h"
#include "QueryMatcherTaxonomyHook.h"
#include "Util.h"

namespace {
// The low 16 bits carry the base type and higher bits carry flags, so 0x40002 becomes 2. Comparing
// an unmasked type with a Dbtype constant would miss it as soon as one flag is set.
int baseType(int type) {
    return type & 0xFFFF;
}
// Needs the full type value: baseType clears this bit, so a masked type would give false here
// every time.
bool hasContextPseudoCounts(int type) {
    return (static_cast<unsigned int>(type) & 0x40000u) != 0;
}
// Only exact k-mers are matched for these base types (no similar k-mers).
bool matchesExactKmersOnly(const Parameters &par, int qType, int tType) {
    // Both types must already be reduced with baseType, because they are compared for equality. An
    // amino-acid query against a profile target is exact, while a profile query against an
    // amino-acid target is not, unless an option forces it.
    if (par.exactKmerMatching == 1 || (tType == Dbtype::Profile && qType == Dbtype::Aminoacid) ||
        (qType == Dbtype::Nucleotide && tType == Dbtype::Nucleotide)) {
        return true;
    }
    // In this mode the similar k-mers are listed on the target side, so the query contributes just
    // its own k-mers.
    return par.targetSearchMode == 1;
}

// The k-mer matrix of a query of this base type (null for another type).
BaseMatrix *kmerMatrix(const MultiParam<NuclAA<std::string>> &subMat, const MultiParam<NuclAA<std::string>> &seedSubMat,
                       const MultiParam<NuclAA<int>> &alphSize, int queryType) {
    // Profiles take the general matrix, while amino-acid queries take the seed matrix at the same
    // bit factor. The caller owns the result and has to delete it.
    switch (queryType) {
    case Dbtype::Nucleotide:
        return Prefiltering::getSubstitutionMatrix(subMat, alphSize, 1.0f, true);
    case Dbtype::Profile:
        return Prefiltering::getSubstitutionMatrix(subMat, alphSize, 8.0f, false);
    case Dbtype::Aminoacid:
        return Prefiltering::getSubstitutionMatrix(seedSubMat, alphSize, 8.0f, false);
    default:
        return nullptr;
    }
}
} // namespace

void Prefiltering::checkKmerOptions(const Parameters &par, int kmerSize, int queryType, int targetType,
                                    int alphabetSize) {
    // Zero means the size is still to be chosen, so there is nothing to test yet. The constructor
    // hands kmerSize to setupSplit by reference for that purpose.
    if (kmerSize == 0) {
        return;
    }
    const bool isProfileSearch = queryType == Dbtype::Profile || targetType == Dbtype::Profile;
    // Nucleotide targets skip the rule because the constructor gives them a fixed threshold of 0.
    if (targetType != Dbtype::Nucleotide) {
        // A k-mer size without a threshold rule is reported as what it is, not
        // as the memory shortage its table size would cause in the split plan.
        checkKmerThresholdRule(isProfileSearch, par.kScore.values, kmerSize);
    }
    // Amino-acid k-mers whose similar k-mers are listed (the queries', or the
    // targets' with --target-search-mode 1) are cut into 2- and 3-mers.
    const bool cutIntoParts = (queryType == Dbtype::Aminoacid && !matchesExactKmersOnly(par, queryType, targetType)) ||
                              (targetType == Dbtype::Aminoacid && par.targetSearchMode != 0);
    const char *what = targetType == Dbtype::Nucleotide ? "nucleotides"
                       : isProfileSearch                ? "profile searches"
                                                        : "amino-acid sequences";
    // The last code of the alphabet is left out of sequence k-mers but counted for profile
    // targets. With 21 codes a sequence search has 20 letters: 20^7 is 1.28 billion and fits 32
    // bits, 20^8 is 25.6 billion and does not, so k may be 2 to 7 when k-mers are cut into parts
    // and 1 to 7 otherwise.
    checkKmerSize(targetType == Dbtype::Profile ? alphabetSize : alphabetSize - 1, kmerSize, cutIntoParts ? 2 : 1,
                  what);
}

void Prefiltering::checkIndexKmerSize(const Parameters &par, int dbType, bool nucleotideMatrix) {
    if (par.kmerSize == 0) {
        return;
    }
    // Built just to learn the alphabet size and freed on return. No query is known when an index
    // is made, so the database type stands for both sides in kmerAlphabet.
    std::unique_ptr<BaseMatrix> seedMatrix(
        getSubstitutionMatrix(par.seedSubMat, kmerAlphabet(par.alphSize, dbType, dbType), 8.0f, nucleotideMatrix));
    // An amino-acid index serves searches that cut their k-mers into 2- and
    // 3-mers for the similar k-mers.
    const char *what = dbType == Dbtype::Nucleotide ? "nucleotides"
                       : dbType == Dbtype::Profile  ? "profiles"
                                                    : "amino-acid sequences";
    checkKmerSize(seedMatrix->alphabetSize - 1, par.kmerSize, dbType == Dbtype::Aminoacid ? 2 : 1, what);
}

// Finds the alphabet size by building the query's matrix, then hands over to the other overload.
// It runs without a Prefiltering object, so a caller can test its options before opening any
// database. The types are used unmasked and must be base types.
void Prefiltering::checkKmerOptions(const Parameters &par, int queryType, int targetType) {
    if (par.kmerSize == 0) {
        return;
    }
    std::unique_ptr<BaseMatrix> matrix(
        kmerMatrix(par.subMat, par.seedSubMat, kmerAlphabet(par.alphSize, queryType, targetType), queryType));
    // A query type without a matrix passes silently here; the constructor ends the process for it
    // in buildMatrices.
    if (matrix != nullptr) {
        checkKmerOptions(par, par.kmerSize, queryType, targetType, matrix->alphabetSize);
    }
}

// The order of steps matters. Matrices come first because the index is compared with them, then
// index settings replace the options, then k and the split plan are fixed, and only then are the
// threshold, the score lists and the table made from the final values.
Prefiltering::Prefiltering(const std::string &queryDB, const std::string &queryDBIndex, const std::string &targetDB,
                           const std::string &targetDBIndex, int querySeqType, int targetSeqType, const Parameters &par)
    : queryDB(queryDB), queryDBIndex(queryDBIndex), targetDB(targetDB), targetDBIndex(targetDBIndex),
      queryReader(nullptr), targetReader(nullptr), indexReader(nullptr), kmerSubMat(nullptr), ungappedSubMat(nullptr),
      indexTable(nullptr), sequenceLookup(nullptr), splits(par.split), kmerSize(par.kmerSize),
      spacedKmerPattern(par.spacedKmerPattern), spacedKmer(par.spacedKmerMode != 0), alphabetSize(0),
      targetIsIndex(false), tablesFromIndex(false), maskMode(par.mask), maskLowerCaseMode(par.maskLowerCase),
      maskProb(par.maskProb), maskNrepeats(par.maskNRepeat), splitMode(par.splitMode), kmerThreshold(0),
      subMatFiles(par.subMat), seedSubMatFiles(par.seedSubMat), targetSeqType(targetSeqType),
      targetSearchMode(par.targetSearchMode), exactKmerOnly(false), maxHitsPerQuery(par.maxSeqs),
      sensitivity(par.sensitivity), maxSeqLen(par.maxSeqLen), querySeqType(querySeqType), diagScore(par.diagScore),
      minUngappedScore(par.minUngappedScore), compBiasCorr(par.compBiasCorr != 0),
      compBiasCorrScale(par.compBiasCorrScale), covThr(par.covThr), covMode(par.covMode),
      addSelfMatches(par.addSelfMatches), dbLoadMode(par.dbLoadMode), threads(par.threads), compressed(par.compressed),
      taxonomyHook(nullptr), droppedRecords(0) {
    sameQTDB = isSameQTDB();

    // The last argument asks for the warning about an alphabet size that is not applied. This also
    // sets alphabetSize, which stays in force when the target is not an index.
    buildMatrices(kmerAlphabet(par.alphSize, querySeqType, targetSeqType, true));

    if (baseType(FileUtil::parseDbType(targetDB.c_str())) == Dbtype::Index) {
        // The index is only read, so mapping it gives the same hits at every
        // sensitivity; a private copy (--db-load-mode 1) held the whole k-mer
        // table a second time in anonymous memory and cost seconds to make.
        if (dbLoadMode == 0) {
            // Changed before anything is fetched from the index, so the score lists, the table and
            // the ownership test in the destructor all see the same mode.
            dbLoadMode = 3;
        }
        indexReader = new DBReader<unsigned int>(targetDB.c_str(), targetDBIndex.c_str(), threads,
                                                 DBReader<unsigned int>::LoadData);
        indexReader->open(DBReader<unsigned int>::OrderNatural);
        // Checked before any other entry is read, since the metadata and tables below are
        // meaningful just for the expected layout.
        if (!PrefilteringIndexReader::checkIfIndexFile(indexReader)) {
            Debug(Debug::ERROR) << "Outdated index version. Please recompute it with 'createindex'!\n";
            EXIT(EXIT_FAILURE);
        }
        targetIsIndex = true;
        // An index without k-mer data still embeds the indexed sequences,
        // the ones its search results refer to: the tables are built from them.
        tablesFromIndex = PrefilteringIndexReader::hasIndexTable(indexReader);
        // The target reader is opened on the sequences inside the index, not on a separate
        // database. The negated flag is true exactly when the k-mer tables still have to be built
        // from those sequences.
        targetReader = PrefilteringIndexReader::openNewReader(indexReader, PrefilteringIndexReader::DBR1DATA,
                                                              PrefilteringIndexReader::DBR1INDEX, !tablesFromIndex,
                                                              threads, false, false);
        if (targetReader == nullptr) {
            Debug(Debug::ERROR) << "Index " << targetDB << " holds neither k-mer tables nor sequences\n";
            EXIT(EXIT_FAILURE);
        }
        PrefilteringIndexReader::printSummary(indexReader);
        const IndexMeta meta = PrefilteringIndexReader::getMetadata(indexReader);
        if (baseType(querySeqType) == Dbtype::Profile && meta.alphabetSize <= 20) {
            // Its k-mer table holds reduced-alphabet codes, which profile
            // columns (searched with the full alphabet) never produce.
            Debug(Debug::ERROR) << "Index " << targetDB << " was created with --alph-size " << meta.alphabetSize
                                << ": profiles are searched with the full alphabet. Recreate the index with"
                                << " --alph-size 21 or search its database\n";
            EXIT(EXIT_FAILURE);
        }
        // Must run before the assignments below: it compares the index with kmerSubMat and
        // splitMode while they still reflect the user's options.
        checkIndexCompatibility(par, meta.kmerSize, meta.alphabetSize, meta.spaced, meta.compBiasCorr, meta.splits,
                                targetSeqType);
        kmerSize = meta.kmerSize;
        alphabetSize = meta.alphabetSize;
        // The k-mer table was built over the index's alphabet: query k-mers
        // must be generated over the same one, or their codes run past it.
        if (baseType(querySeqType) != Dbtype::Nucleotide && kmerSubMat->alphabetSize != meta.alphabetSize) {
            MultiParam<NuclAA<int>> indexAlphabet = par.alphSize;
            indexAlphabet.values.first = meta.alphabetSize;
            buildMatrices(indexAlphabet);
        }
        spacedKmer = meta.spaced != 0;
        compBiasCorr = meta.compBiasCorr != 0;
        // The index can raise the limit but never lower it: 65535 in the index and 100000 on the
        // command line give 100000.
        maxSeqLen = std::max(static_cast<size_t>(meta.maxSeqLength), par.maxSeqLen);
        // The constructor parameter has the same name and keeps the type the caller passed. Code
        // after this point has to read the member through this-> to get the type of the indexed
        // sequences.
        this->targetSeqType = meta.seqType;
        if (baseType(querySeqType) == Dbtype::Profile && baseType(meta.seqType) == Dbtype::Profile) {
            Debug(Debug::ERROR) << "Query-profiles cannot be searched against a target-profile database!\n";
            EXIT(EXIT_FAILURE);
        }
        if (tablesFromIndex) {
            splits = meta.splits;
            // A table stored in several pieces cannot serve mode 1, which loads piece 0 alone
            // further down. Mode 0 leaves the loading out of the constructor. With a single piece
            // the requested mode stays.
            if (splits > 1) {
                splitMode = 0;
            }
        }
        spacedKmerPattern = PrefilteringIndexReader::getSpacedPattern(indexReader);
    } else {
        targetReader = new DBReader<unsigned int>(targetDB.c_str(), targetDBIndex.c_str(), threads,
                                                  DBReader<unsigned int>::LoadData);
        targetReader->open(DBReader<unsigned int>::OrderByOffset);
        targetIsIndex = false;
    }

    // A query cannot have more hits than there are targets: a limit of 300 over 120 targets
    // becomes 120. This waits until the reader is open, and lowers the value that goes into the
    // split plan.
    maxHitsPerQuery = std::min(maxHitsPerQuery, targetReader->getSize());
    const int tType = baseType(this->targetSeqType);
    const int qType = baseType(querySeqType);
    if (tType == Dbtype::Profile) {
        maskMode = 0;
    }
    exactKmerOnly = matchesExactKmersOnly(par, qType, tType);

    const size_t memoryLimit = Util::computeMemory(par.splitMemoryLimit);

    // An index target needs a separate query reader even when both names match, because
    // targetReader then reads the embedded sequences. Otherwise one reader serves both roles and
    // the destructor must close it once.
    if (targetIsIndex || !sameQTDB) {
        queryReader = new DBReader<unsigned int>(queryDB.c_str(), queryDBIndex.c_str(), threads,
                                                 DBReader<unsigned int>::LoadData);
        queryReader->open(DBReader<unsigned int>::OrderByOffset);
    } else {
        queryReader = targetReader;
    }
    Debug(Debug::INFO) << "Query database size: " << queryReader->getSize() << " type: " << Dbtype::name(querySeqType)
                       << "\n";

    const bool isProfileSearch = qType == Dbtype::Profile || tType == Dbtype::Profile;
    const bool contextPseudoCounts =
        hasContextPseudoCounts(querySeqType) || hasContextPseudoCounts(this->targetSeqType);
    // Repeated with the adopted settings, as k and the alphabet may now come from the index
    // instead of the command line.
    checkKmerOptions(par, kmerSize, qType, tType, alphabetSize);
    if (tType != Dbtype::Nucleotide && kmerSize != 0) {
        // -s is checked against the threshold rule of this k before the
        // split plan (its table size would end the run for lack of memory).
        getKmerThreshold(sensitivity, isProfileSearch, contextPseudoCounts, par.kScore.values, kmerSize);
    }
    if (tType == Dbtype::Nucleotide && targetSearchMode != 0) {
        // Similar k-mers are scored through amino-acid 2- and 3-mer tables or
        // profile columns; nucleotide targets have neither.
        Debug(Debug::ERROR) << "--target-search-mode " << targetSearchMode
                            << " is not available for nucleotide targets: they are indexed by their exact k-mers\n";
        EXIT(EXIT_FAILURE);
    }
    // The hit limit, k, the split count and the split mode are passed by reference and may come
    // back changed, so anything derived from them has to follow this call. The alphabet is passed
    // without its last code.
    setupSplit(*targetReader, alphabetSize - 1, querySeqType, threads, tablesFromIndex, memoryLimit,
               queryReader->getSize(), maxHitsPerQuery, kmerSize, splits, splitMode);

    if (tType != Dbtype::Nucleotide) {
        kmerThreshold =
            getKmerThreshold(sensitivity, isProfileSearch, contextPseudoCounts, par.kScore.values, kmerSize);
    } else {
        kmerThreshold = 0;
    }
    Debug(Debug::INFO) << "Target database size: " << targetReader->getSize()
                       << " type: " << Dbtype::name(this->targetSeqType) << "\n";

    if (qType == Dbtype::Aminoacid) {
        const int fullAlphabet = kmerSubMat->alphabetSize;
        // Hides the last code while the lists are made, so 21 codes give 20 x 20 = 400 2-mers and
        // 8000 3-mers. The full size must be restored afterwards.
        kmerSubMat->alphabetSize = fullAlphabet - 1;
        twoMerMatrix = getScoreMatrix(*kmerSubMat, 2);
        threeMerMatrix = getScoreMatrix(*kmerSubMat, 3);
        // The matrix keeps its own alphabet even when an index was built with
        // another --alph-size: its rows are sized for it.
        kmerSubMat->alphabetSize = fullAlphabet;
    }

    // In mode 1 the table covers the whole target database and is prepared once here. In mode 0
    // both pointers stay null at this point.
    if (splitMode == 1) {
        if (tablesFromIndex) {
            indexTable = PrefilteringIndexReader::getIndexTable(0, indexReader, dbLoadMode);
            if (diagScore) {
                sequenceLookup = PrefilteringIndexReader::getSequenceLookup(0, indexReader, dbLoadMode);
            }
        } else {
            getIndexTable(0, 0, targetReader->getSize());
        }
    } else if (splitMode != 0) {
        Debug(Debug::ERROR) << "Invalid split mode: " << splitMode << "\n";
        EXIT(EXIT_FAILURE);
    }

    if (!par.taxonList.empty()) {
        taxonomyHook = new QueryMatcherTaxonomyHook(targetDB, targetReader, par.taxonList, threads);
    }
}

// With tables from an index the matrix argument is ignored for k of 2 and 3 and the stored lists
// are returned. The destructor relies on this split to decide whether it has to free them.
ScoreMatrix Prefiltering::getScoreMatrix(const BaseMatrix &matrix, size_t k) {
    if (tablesFromIndex) {
        if (k == 2) {
            return PrefilteringIndexReader::get2MerScoreMatrix(indexReader, dbLoadMode);
        }
        if (k == 3) {
            return PrefilteringIndexReader::get3MerScoreMatrix(indexReader, dbLoadMode);
        }
    }
    return ExtendedSubstitutionMatrix::calcScoreMatrix(matrix, k);
}

void Prefiltering::buildMatrices(const MultiParam<NuclAA<int>> &alphSize) {
    // For nucleotides both pointers name one matrix, so this comparison prevents a double delete.
    // It must come before kmerSubMat is deleted and replaced. On the first call both are null and
    // nothing happens.
    if (ungappedSubMat != kmerSubMat) {
        delete ungappedSubMat;
    }
    delete kmerSubMat;
    kmerSubMat = kmerMatrix(subMatFiles, seedSubMatFiles, alphSize, baseType(querySeqType));
    if (kmerSubMat == nullptr) {
        Debug(Debug::ERROR) << "Query sequence type not implemented!\n";
        EXIT(EXIT_FAILURE);
    }
    ungappedSubMat = baseType(querySeqType) == Dbtype::Nucleotide
                         ? kmerSubMat
                         : getSubstitutionMatrix(subMatFiles, alphSize, 2.0f, false);
    alphabetSize = kmerSubMat->alphabetSize;
}

// Changes nothing and ends nothing: it just warns where the user's options differ from the index,
// whose values the constructor then adopts.
void Prefiltering::checkIndexCompatibility(const Parameters &par, int metaKmerSize, int metaAlphabetSize,
                                           int metaSpaced, int metaCompBiasCorr, int metaSplits, int passedTargetType) {
    for (const QuelmoParameter *option : par.prefilter) {
        // Defaults the user did not type are no conflict and give no warning.
        if (!option->wasSet) {
            continue;
        }
        if (option->uniqid == par.PARAM_K.uniqid) {
            // An index with k 6 and a call with -k 7 warns and goes on with 6; -k 0 accepts
            // whatever the index has.
            if (par.kmerSize != 0 && par.kmerSize != metaKmerSize) {
                Debug(Debug::WARNING) << "Index was created with -k " << metaKmerSize
                                      << " but the prefilter was called with -k " << par.kmerSize << "!\n";
                Debug(Debug::WARNING) << "Search with -k " << metaKmerSize << "\n";
            }
        } else if (option->uniqid == par.PARAM_ALPH_SIZE.uniqid) {
            if (metaAlphabetSize != kmerSubMat->alphabetSize) {
                Debug(Debug::WARNING) << "Index was created with --alph-size  " << metaAlphabetSize
                                      << " but the prefilter was called with --alph-size " << kmerSubMat->alphabetSize
                                      << "!\n";
                Debug(Debug::WARNING) << "Current search will use --alph-size " << metaAlphabetSize << "\n";
            }
        } else if (option->uniqid == par.PARAM_SPACED_KMER_MODE.uniqid) {
            // The option is reduced to 0 or 1 before comparing, so that different nonzero values
            // count as the same setting.
            if (metaSpaced != (par.spacedKmerMode != 0 ? 1 : 0)) {
                Debug(Debug::WARNING) << "Index was created with --spaced-kmer-mode " << metaSpaced
                                      << " but the prefilter was called with --spaced-kmer-mode "
                                      << (par.spacedKmerMode != 0) << "!\n";
                Debug(Debug::WARNING) << "Current search will use  --spaced-kmer-mode " << metaSpaced << "\n";
            }
        } else if (option->uniqid == par.PARAM_COMP_BIAS_CORR.uniqid) {
            const int user = par.compBiasCorr != 0 ? 1 : 0;
            // Tests the target type the caller passed, not the one stored in the index. For other
            // targets the index value is adopted without a message.
            if (baseType(passedTargetType) == Dbtype::Profile && user != metaCompBiasCorr) {
                Debug(Debug::WARNING) << "Index was created with --comp-bias-corr " << metaCompBiasCorr
                                      << " please recreate index with --comp-bias-corr " << (user != 0) << "!\n";
                Debug(Debug::WARNING) << "Current search will use --comp-bias-corr " << metaCompBiasCorr << "\n";
            }
        } else if (option->uniqid == par.PARAM_SPLIT.uniqid) {
            if (splitMode == 0 && metaSplits != par.split) {
                Debug(Debug::WARNING) << "Index was created with --splits " << metaSplits
                                      << " please recreate index with --splits " << par.split << "!\n";
                Debug(Debug::WARNING) << "Current search will use --splits " << metaSplits << "\n";
            }
        }
    }
}

// Resets the pointers after deleting, so it can be called again, as the destructor does, without
// freeing twice.
void Prefiltering::releaseIndexTable() {
    delete indexTable;
    indexTable = nullptr;
    delete sequenceLookup;
    sequenceLookup = nullptr;
}

// Users go before what they use: the hook and the tables first, then the target reader, and the
// index reader after everything that may refer to its data.
Prefiltering::~Prefiltering() {
    delete taxonomyHook;
    if (queryReader != targetReader && queryReader != nullptr) {
        queryReader->close();
        delete queryReader;
    }
    releaseIndexTable();
    if (targetReader != nullptr) {
        targetReader->close();
        delete targetReader;
    }
    // Lists computed here or copied privately in mode 1 are freed. In the other modes lists from
    // an index lie in memory of the index reader and must not be freed. For queries that are not
    // amino acids the score pointers are tested because no lists were made.
    const bool listsOwned = !tablesFromIndex || dbLoadMode == 1;
    if (listsOwned) {
        if (twoMerMatrix.score != nullptr) ExtendedSubstitutionMatrix::freeScoreMatrix(twoMerMatrix);
        if (threeMerMatrix.score != nullptr) ExtendedSubstitutionMatrix::freeScoreMatrix(threeMerMatrix);
    }
    if (indexReader != nullptr) {
        indexReader->close();
        delete indexReader;
    }
    if (ungappedSubMat != kmerSubMat) {
        delete ungappedSubMat;
    }
    delete kmerSubMat;
}
