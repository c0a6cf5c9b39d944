// The indexdb command: builds the precomputed index <db>.idx of a database,
// or, with --check-compatible, confirms that an existing index still fits the
// current parameters. An index is only "up to date" when its version is the
// current one and every build parameter matches.
#include <climits>
#include <omp.h>
#include <string>

#include "BaseMatrix.h"
#include "Command.h"
#include "Dbtype.h"
#include "Debug.h"
#include "FileUtil.h"
#include "OutputLock.h"
#include "Parameters.h"
#include "Prefiltering.h"
#include "PrefilteringIndexReader.h"

// Resolves which databases take part (plain, separate source or clustered), settles the build
// parameters, then either keeps a matching index or writes a new one. Readers are opened through
// openDb and released through closeDb, which accepts null, so optional databases are simply null
// pointers. The parameter adjustments come before the compatibility check, because the comparison
// and the build must see the same values. Headers and sequences are verified just before the build
// starts. The comparison function names the first parameter that differs, and its caller takes an
// empty name as a match.
std::string findIncompatibleParameter(DBReader<unsigned int> &index, const Parameters &par, int kmerThr, int dbtype) {
    const IndexMeta meta = PrefilteringIndexReader::getMetadata(&index);
    if (par.compBiasCorr != meta.compBiasCorr) return "compBiasCorrection";
    // Narrowed to int just as the value is when passed to createIndexFile, so both sides of the
    // comparison have gone through the same conversion.
    if (static_cast<int>(static_cast<unsigned int>(par.maxSeqLen)) != meta.maxSeqLength) return "maxSeqLen";
    if (dbtype != meta.seqType) return "seqType";
    // The alphabet size is compared only where it matters to this check: nucleotide databases and
    // search type 3 skip it, so a different setting there does not force a rebuild.
    if (Dbtype::base(dbtype) != Dbtype::Nucleotide && par.searchType != 3 &&
        par.alphSize.values.aminoacids() != meta.alphabetSize) {
        return "alphabetSize";
    }
    if (par.kmerSize != meta.kmerSize) return "kmerSize";
    if (par.mask != meta.masked) return "maskMode";
    if (kmerThr != meta.kmerScore) return "kmerScore";
    if (par.spacedKmerMode != meta.spaced) return "spacedKmer";
    const std::string indexMatrix = PrefilteringIndexReader::getSubstitutionMatrixName(&index);
    // The index stores one matrix name, while the parameter holds an amino acid and a nucleotide
    // matrix. A match with either is enough; only when both differ is the index rejected.
    if (BaseMatrix::unserializeName(par.seedSubMat.values.aminoacids().c_str()) != indexMatrix &&
        BaseMatrix::unserializeName(par.seedSubMat.values.nucleotides().c_str()) != indexMatrix) {
        return "seedScoringMatrixFile";
    }
    if (par.spacedKmerPattern != PrefilteringIndexReader::getSpacedPattern(&index)) return "spacedKmerPattern";
    return "";
}

namespace {
// The caller owns the returned reader and hands it to closeDb, which closes and deletes it.
DBReader<unsigned int> *openDb(const std::string &data, const std::string &index, int threads) {
    DBReader<unsigned int> *reader =
        new DBReader<unsigned int>(data.c_str(), index.c_str(), threads, DBReader<unsigned int>::LoadData);
    reader->open(DBReader<unsigned int>::OrderNatural);
    return reader;
}

// The index stores the header of every sequence under its key: a key the
// header database lacks is the corrupt-database error of that database.
void checkHeaders(DBReader<unsigned int> *headers, DBReader<unsigned int> *sequences) {
    if (headers == nullptr || sequences == nullptr) {
        return;
    }
    const size_t n = sequences->getSize();
    size_t first = n;
#pragma omp parallel for schedule(static) reduction(min : first) if (n > 100000)
    for (size_t i = 0; i < n; ++i) {
        // Each thread works on its own copy of first, which the min reduction starts at the
        // largest value. Indices ascend within a thread, so after its first miss the thread skips
        // further lookups. The reduction then yields the lowest missing entry, and the error names
        // the same one for any thread count.
        if (i < first && headers->getId(sequences->getDbKey(i)) == UINT_MAX) {
            first = i;
        }
    }
    if (first < n) {
        headers->failCorrupt("Entry " + std::to_string(sequences->getDbKey(first)) + " of " +
                             sequences->getDataFileName() + " has no header entry");
    }
}

// Every sequence must hold its residues, line end and NUL before the
// index is begun: a fault found while building would leave a part behind.
void checkSequences(DBReader<unsigned int> *sequences, int threads) {
    if (sequences == nullptr) {
        return;
    }
#pragma omp parallel num_threads(threads)
    {
        // The thread number is passed to the reader, so the team must not be larger than the
        // thread count the reader was opened with; both come from par.threads.
        const int thread = omp_get_thread_num();
        size_t length = 0;
#pragma omp for schedule(dynamic, 1000)
        for (size_t i = 0; i < sequences->getSize(); ++i) {
            // The result is not used: the call is made for its check alone.
            sequences->getCheckedSequence(i, thread, length);
        }
    }
}

void closeDb(DBReader<unsigned int> *reader) {
    if (reader != nullptr) {
        reader->close();
        delete reader;
    }
}
} // namespace

int indexdb(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    // Set before parsing, so that a sensitivity given on the command line replaces this default.
    par.sensitivity = 5.7f;
    par.parseParameters(argc, argv, command, true, 0, 0);

    std::string db1 = par.db1.path;
    // Keeps the full path, because db1 may be cut at the suffix further down while the alignment,
    // header and reader names still need the uncut one.
    const std::string db1Full = par.db1.path;
    const std::string db2 = par.db2.path;
    const bool sameDB = db1 == db2;

    std::string alnDb = db1Full + "_aln";
    // The _aln database is preferred; _clu is the fallback when _aln has no type file.
    if (!FileUtil::fileExists((alnDb + ".dbtype").c_str())) {
        alnDb = db1Full + "_clu";
    }
    DBReader<unsigned int> *dbr1 = openDb(db1Full, par.db1.indexPath, par.threads);
    if (dbr1->getSize() == 0) {
        Debug(Debug::ERROR) << "Database " << db1Full << " has no entries: there is nothing to index\n";
        EXIT(EXIT_FAILURE);
    }

    const std::string &suffix = par.indexDbsuffix;
    std::string src = db1 + "_seq";
    if (!suffix.empty()) {
        // The path is cut at the first occurrence of the suffix, which then moves behind "_seq".
        // With path "db.x" and suffix ".x", db1 becomes "db" and src becomes "db_seq.x". A path
        // without the suffix stays whole.
        const size_t pos = db1.find(suffix);
        if (pos != std::string::npos) {
            db1 = db1.substr(0, pos);
        }
        src = db1 + "_seq" + suffix;
    }
    // Both the alignment and the member sequences must exist; with only one of them the database
    // is indexed as a plain one.
    const bool clusterDb =
        FileUtil::fileExists((alnDb + ".dbtype").c_str()) && FileUtil::fileExists((src + ".dbtype").c_str());
    const std::string sourceName = clusterDb ? src : db2;
    const std::string header1Name = clusterDb ? src + "_h" : db1Full + "_h";

    DBReader<unsigned int> *sourceReader = nullptr;
    // Stays null when one plain database serves as both sides. The checks and closeDb below accept
    // that null.
    if (clusterDb || !sameDB) {
        sourceReader = openDb(sourceName, sourceName + ".index", par.threads);
    }
    const bool isNucl = sourceReader != nullptr && Dbtype::base(sourceReader->getDbtype()) == Dbtype::Nucleotide &&
                        Dbtype::base(dbr1->getDbtype()) == Dbtype::Nucleotide;
    // A profile database is indexed over the alphabet the prefilter searches
    // it with; its parameters are checked and stored as such.
    par.alphSize = Prefiltering::kmerAlphabet(par.alphSize, dbr1->getDbtype(), dbr1->getDbtype(), true);
    BaseMatrix *seedMatrix = Prefiltering::getSubstitutionMatrix(par.seedSubMat, par.alphSize, 8.0f, isNucl);

    const size_t memory = Util::computeMemory(par.splitMemoryLimit);
    // No query can return more targets than the database holds, so the limit is capped before it
    // enters the split calculation: 300 becomes 120 for a database of 120 entries.
    par.maxSeqs = std::min(par.maxSeqs, dbr1->getSize());
    int splitMode = 0;
    Prefiltering::checkIndexKmerSize(par, Dbtype::base(dbr1->getDbtype()), isNucl);
    Prefiltering::setupSplit(*dbr1, seedMatrix->alphabetSize - 1, dbr1->getDbtype(), par.threads, false, memory, 1,
                             par.maxSeqs, par.kmerSize, par.split, splitMode);

    const bool profile = Dbtype::base(dbr1->getDbtype()) == Dbtype::Profile;
    // Profiles are indexed unmasked, and a k-mer score the user did not set is reset to zero. This
    // precedes the threshold and the compatibility check, which read these values; changed later,
    // they would be compared in one form and built in another.
    if (profile) {
        par.mask = 0;
        if (!par.PARAM_K_SCORE.wasSet) {
            par.kScore.values = SeqProf<int>(0, 0);
        }
    }
    const bool contextPseudoCounts = (static_cast<unsigned int>(dbr1->getDbtype()) & 0x40000u) != 0;
    const int kmerThr =
        Prefiltering::getKmerThreshold(par.sensitivity, profile, contextPseudoCounts, par.kScore.values, par.kmerSize);

    // A clustered database is indexed under its cut name plus suffix, any other under the name of
    // the second database.
    const std::string indexDB = PrefilteringIndexReader::indexName(clusterDb ? db1 + suffix : db2);
    // Held from the check of an old index to the new one's close: a second
    // run must not remove the index another run is writing.
    OutputLockGuard indexLock(indexDB);
    // Level 0 skips the check and rebuilds, level 1 rebuilds on a mismatch, and level 2 stops with
    // an error instead of replacing the index.
    if (par.checkCompatible >= 1 && FileUtil::fileExists((indexDB + ".dbtype").c_str())) {
        Debug(Debug::INFO) << "Check index " << indexDB << "\n";
        DBReader<unsigned int> index(indexDB.c_str(), (indexDB + ".index").c_str(), par.threads,
                                     DBReader<unsigned int>::LoadData);
        index.open(DBReader<unsigned int>::OrderNatural);
        if (Dbtype::base(dbr1->getDbtype()) == Dbtype::Nucleotide && par.searchType == 3 &&
            par.PARAM_ALPH_SIZE.wasSet) {
            Debug(Debug::WARNING)
                << "Alphabet size is not taken into account for compatibility check in nucleotide search.\n";
        }
        // An index of another version is never compatible, whatever its parameters.
        const bool current = PrefilteringIndexReader::checkIfIndexFile(&index);
        // With another version the parameters are not compared and check stays empty, so the test
        // below needs current as well: an empty name alone does not mean a match.
        const std::string check = current ? findIncompatibleParameter(index, par, kmerThr, dbr1->getDbtype()) : "";
        // Closed before a possible rebuild, which replaces the files this reader has open.
        index.close();
        if (current && check.empty()) {
            Debug(Debug::INFO)
                << "Index is up to date and compatible. Force recreation with --check-compatibility 0 parameter.\n";
            closeDb(sourceReader);
            delete seedMatrix;
            closeDb(dbr1);
            return EXIT_SUCCESS;
        }
        if (par.checkCompatible != 2) {
            Debug(Debug::WARNING) << "Index is incompatible and will be recreated. Incompatible parameter: " << check
                                  << "\n";
        } else {
            Debug(Debug::ERROR) << "Index is incompatible. Incompatible parameter: " << check << "\n";
            EXIT(EXIT_FAILURE);
        }
    }

    DBReader<unsigned int> *header1 = nullptr;
    DBReader<unsigned int> *header2 = nullptr;
    DBReader<unsigned int> *alnReader = nullptr;
    // Set bits in indexSubset leave parts out: bit 1 the headers, bit 4 the alignments. A value of
    // 5 drops both, and the readers concerned stay null.
    if ((par.indexSubset & 1) == 0) {
        header1 = openDb(header1Name, header1Name + ".index", par.threads);
    }
    // A second header database is needed only for two different plain databases. In the clustered
    // case header1 already belongs to the member sequences.
    if (sameDB || clusterDb) {
        if (clusterDb && (par.indexSubset & 4) == 0) {
            alnReader = openDb(alnDb, alnDb + ".index", par.threads);
        }
    } else if ((par.indexSubset & 1) == 0) {
        header2 = openDb(db2 + "_h", db2 + "_h.index", par.threads);
    }

    checkSequences(dbr1, par.threads);
    checkSequences(sourceReader, par.threads);
    // Headers are checked against the database they describe: the member sequences when clustered,
    // otherwise the first database.
    checkHeaders(header1, clusterDb ? sourceReader : dbr1);
    checkHeaders(header2, sourceReader);

    // The writer replaces an older index only once the new one is complete.
    PrefilteringIndexReader::createIndexFile(indexDB, dbr1, sourceReader, header1, header2, alnReader, seedMatrix,
                                             static_cast<int>(par.maxSeqLen), par.spacedKmerMode != 0,
                                             par.spacedKmerPattern, par.compBiasCorr != 0, seedMatrix->alphabetSize,
                                             par.kmerSize, par.mask, par.maskLowerCase, par.maskProb, par.maskNRepeat,
                                             kmerThr, par.targetSearchMode, par.split, par.indexSubset);
    closeDb(alnReader);
    closeDb(header2);
    closeDb(header1);
    closeDb(sourceReader);
    delete seedMatrix;
    closeDb(dbr1);
    return EXIT_SUCCESS;
}
