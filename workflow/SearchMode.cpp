// The search mode table and the search defaults.
#include "SearchMode.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "DBReader.h"
#include "Dbtype.h"
#include "Debug.h"
#include "FileUtil.h"
#include "Matcher.h"
#include "Orf.h"
#include "Parameters.h"
#include "Prefiltering.h"
#include "PrefilteringIndexReader.h"
#include "SearchTypeCheck.h"

namespace {
// Names a type for the error message and tolerates values that are no type. A plain target has the
// source type -1, which prints as Unknown instead of reaching Dbtype::name.
const char *typeName(int dbtype) {
    if (dbtype < 0 || Dbtype::base(dbtype) > 20) {
        return "Unknown";
    }
    return Dbtype::name(dbtype);
}

// One row of the table for targets without an index: the base types of query and target, and the
// flags they lead to.
struct ModeRow {
    int query;
    int target;
    int result;
};
} // namespace

// Turns database types into SearchModeFlags by table lookup. A source type of -1 means a plain
// target, any other value an index. A nucleotide query against a plain amino-acid target, for
// instance, gives QUERY_TRANSLATED | TARGET_AMINO_ACID. The function returns only for a supported
// combination; otherwise it prints an error and exits, so callers need not test the result.
int computeSearchMode(int queryDbType, int targetDbType, int targetSrcDbType, int searchType) {
    using namespace SearchModeFlags;
    const int q = Dbtype::base(queryDbType);
    const int t = Dbtype::base(targetDbType);
    const int aa = Dbtype::Aminoacid;
    const int nucl = Dbtype::Nucleotide;
    const int prof = Dbtype::Profile;
    if (targetSrcDbType == -1) {
        // No pair occurs twice, so the order of the rows does not matter. Two nucleotide databases
        // are left out because their types alone do not settle the mode; profile against profile
        // and profile against nucleotide are left out as well and end in the error at the bottom.
        static const ModeRow rows[] = {
            {aa, aa, QUERY_AMINO_ACID | TARGET_AMINO_ACID},   {prof, aa, QUERY_PROFILE | TARGET_AMINO_ACID},
            {aa, prof, QUERY_AMINO_ACID | TARGET_PROFILE},    {nucl, prof, QUERY_TRANSLATED | TARGET_PROFILE},
            {nucl, aa, QUERY_TRANSLATED | TARGET_AMINO_ACID}, {aa, nucl, QUERY_AMINO_ACID | TARGET_TRANSLATED}};
        for (const ModeRow &row : rows) {
            if (row.query == q && row.target == t) {
                return row.result;
            }
        }
        if (q == nucl && t == nucl) {
            // Both values give the same flags, so code that must tell 2 from 4 has to look at
            // searchType itself.
            if (searchType == 2 || searchType == 4) {
                return QUERY_TRANSLATED | TARGET_TRANSLATED;
            }
            if (searchType == 3) {
                return QUERY_NUCLEOTIDE | TARGET_NUCLEOTIDE;
            }
            // Zero means that no choice was made and gets a message asking for one. Any value left
            // after this test gets the message below.
            if (searchType == 0) {
                Debug(Debug::ERROR)
                    << "It is unclear from the input if a translated or nucleotide search should be performed\n"
                       "Please provide the parameter --search-type 2 (translated), 3 (nucleotide) or 4 (translated "
                       "nucleotide backtrace)\n";
                EXIT(EXIT_FAILURE);
            }
            Debug(Debug::ERROR) << "--search-type 1 (amino acid) can not used in combination with a nucleotide "
                                   "database\n The only possible options --search-types 2 (translated), 3 "
                                   "(nucleotide) or 4 (translated nucleotide backtrace)\n";
            EXIT(EXIT_FAILURE);
        }
    } else {
        // An index records both what its entries are and what they were made from, which settles
        // the mode without searchType. Amino-acid entries from a nucleotide source make a
        // nucleotide query a translated search, while nucleotide entries make it a nucleotide
        // search. A searchType that contradicts the index is left to refuseWrongSearchType, which
        // searchModeOf calls next.
        const int s = Dbtype::base(targetSrcDbType);
        struct IndexRow {
            int query;
            int target;
            int source;
            int result;
        };
        static const IndexRow rows[] = {
            {aa, aa, aa, QUERY_AMINO_ACID | TARGET_AMINO_ACID},
            {prof, aa, aa, QUERY_PROFILE | TARGET_AMINO_ACID},
            {prof, aa, nucl, QUERY_PROFILE | TARGET_TRANSLATED},
            {aa, prof, prof, QUERY_AMINO_ACID | TARGET_PROFILE},
            {nucl, prof, prof, QUERY_TRANSLATED | TARGET_PROFILE},
            {nucl, aa, aa, QUERY_TRANSLATED | TARGET_AMINO_ACID},
            {nucl, nucl, nucl, QUERY_NUCLEOTIDE | TARGET_NUCLEOTIDE},
            {nucl, aa, nucl, QUERY_TRANSLATED | TARGET_TRANSLATED},
            {aa, aa, nucl, QUERY_AMINO_ACID | TARGET_TRANSLATED},
        };
        for (const IndexRow &row : rows) {
            // All three types must agree. An amino-acid query against an index with nucleotide
            // entries matches no row, although the same query against the plain nucleotide
            // database is a translated search.
            if (row.query == q && row.target == t && row.source == s) {
                return row.result;
            }
        }
    }
    // Both branches end here when no row matched.
    Debug(Debug::ERROR) << "Invalid input database and --search-type combination\n"
                        << "queryDbType: " << typeName(queryDbType) << "\n"
                        << "targetDbType: " << typeName(targetDbType) << "\n"
                        << "targetSrcDbType: " << typeName(targetSrcDbType) << "\n"
                        << "searchMode: " << searchType << "\n";
    EXIT(EXIT_FAILURE);
}

// Derives from the mode flags the types that the prefilter will see and lets Prefiltering judge
// the k-mer options for them. The flags must come from computeSearchMode.
void checkSearchKmerSize(const Parameters &par, int flags, bool targetHasIndex) {
    using namespace SearchModeFlags;
    // A size of zero gives nothing to test, and the size is not tested either when the target has
    // an index or when the search is exhaustive or uses another prefilter mode.
    if (par.kmerSize == 0 || targetHasIndex || par.exhaustiveSearch || par.prefilterMode != 0) {
        return;
    }
    // A translated side reaches the prefilter as amino acids; an iterative
    // search starts with sequences, whose range is the narrower one.
    const bool nucleotide =
        (flags & QUERY_NUCLEOTIDE) && (flags & TARGET_NUCLEOTIDE) && !(flags & (QUERY_TRANSLATED | TARGET_TRANSLATED));
    // A profile flag is looked at first, then the nucleotide case; everything else counts as amino
    // acids. QUERY_TRANSLATED | TARGET_PROFILE is therefore tested as amino acids against a
    // profile.
    const int queryType = (flags & QUERY_PROFILE) ? Dbtype::Profile : nucleotide ? Dbtype::Nucleotide : Dbtype::Aminoacid;
    const int targetType =
        (flags & TARGET_PROFILE) ? Dbtype::Profile : nucleotide ? Dbtype::Nucleotide : Dbtype::Aminoacid;
    Prefiltering::checkKmerOptions(par, queryType, targetType);
}

// The same test for callers such as map and rbh that hold two paths and no flags yet. It applies
// only to a k-mer size the user gave, since a nested search may put its own default in place of
// one that was not given.
void checkSearchKmerSizeOf(const Parameters &par, const std::string &query, const std::string &target) {
    const int queryType = FileUtil::parseDbType(query.c_str());
    const int targetType = FileUtil::parseDbType(target.c_str());
    // A missing type is the step's to report.
    if (!par.PARAM_K.wasSet || queryType == -1 || targetType == -1) {
        return;
    }
    // The target may have an index beside it or be one itself. The second case must not reach
    // computeSearchMode with a source type of -1: no row lists the index type, so the program
    // would stop with a misleading error.
    const bool hasIndex =
        !PrefilteringIndexReader::searchForIndex(target).empty() || Dbtype::base(targetType) == Dbtype::Index;
    if (!hasIndex) {
        // computeSearchMode can end the program here by itself, for example for two nucleotide
        // databases with a searchType of 0.
        checkSearchKmerSize(par, computeSearchMode(queryType, targetType, -1, par.searchType), false);
    }
}

// For callers that must check before the types are known, as easyrbh does. The size is judged as
// for a nucleotide pair.
void checkKmerSizeOfAnyType(const Parameters &par) {
    Prefiltering::checkKmerOptions(par, Dbtype::Nucleotide, Dbtype::Nucleotide);
}

// Mode 4 aligns without gaps, so gap costs are not looked at there. Only the amino-acid half of
// each option is tested, which is why a nucleotide search passes false.
void checkProteinGapCosts(const Parameters &par, bool proteinAlignment) {
    if (proteinAlignment && par.alignmentMode != 4) {
        Matcher::checkStripedGapCosts(par.gapOpen.values.aminoacids(), par.gapExtend.values.aminoacids());
    }
}

// Checks in a fixed order: both types must be readable, then the mode is computed, then the search
// type is compared with the databases. Each failure exits, so the returned flags belong to an
// accepted pair.
int searchModeOf(Parameters &par, const SearchTarget &target) {
    const int queryDbType = FileUtil::parseDbType(par.db1.path.c_str());
    if (queryDbType == -1 || target.dbType == -1) {
        Debug(Debug::ERROR) << "Please recreate your database or add a .dbtype file to your sequence/profile "
                               "database.\n";
        EXIT(EXIT_FAILURE);
    }
    const int flags = computeSearchMode(queryDbType, target.dbType, target.srcDbType, par.searchType);
    refuseWrongSearchType(par.searchType, {par.db1.path, queryDbType}, searchedTarget(par.db2.path, target),
                          searchedIndex(par.db2.path, target));
    return flags;
}

// With an index, dbType describes the indexed entries and srcDbType the database behind them, and
// it is the latter the user knows. An index of reading frames is therefore reported as nucleotide,
// not as amino acid.
SearchInput searchedTarget(const std::string &given, const SearchTarget &target) {
    return {given, target.hasIndex ? target.srcDbType : target.dbType};
}

// Without an index the path is empty and the type -1, the same values rbh passes. Otherwise the
// last field is true when the index was found beside the given database, and false when the user
// named the index itself.
SearchIndex searchedIndex(const std::string &given, const SearchTarget &target) {
    if (!target.hasIndex) {
        return {std::string(), -1, "createindex", false};
    }
    return {target.db, target.dbType, "createindex", target.db != given};
}

// Must run before the command line is parsed, since it overwrites without looking at wasSet. The
// nucleotide defaults follow after parsing and do look at it.
void setSearchDefaults(Parameters *p) {
    p->spacedKmerMode = 1;
    p->alignmentMode = 2;
    p->evalThr = 0.001;
    p->minLength = 30;
    p->maxLength = 32734;
    p->sensitivity = 5.7f;
    p->orfStartMode = 1;
    p->eProfile = 0.1;
}

// Options the user did not give are left out of the nested command line, because a value written
// there would count as set and block the defaults of setNuclSearchDefaults. An rbh of two
// nucleotide databases without a k-mer size thus gets 15 from the nested search. The strand is
// dropped for other pairs too. The caller's own list stays unchanged.
std::vector<QuelmoParameter *> nestedSearchOptions(const Parameters &par, const std::vector<QuelmoParameter *> &options,
                                                   bool nucleotidePair) {
    std::vector<QuelmoParameter *> kept = options;
    if (!par.PARAM_STRAND.wasSet) {
        kept = Parameters::removeParameter(kept, par.PARAM_STRAND);
    }
    if (nucleotidePair && !par.PARAM_K.wasSet) {
        kept = Parameters::removeParameter(kept, par.PARAM_K);
    }
    if (nucleotidePair && !par.PARAM_MAX_SEQ_LEN.wasSet) {
        kept = Parameters::removeParameter(kept, par.PARAM_MAX_SEQ_LEN);
    }
    if (nucleotidePair && !par.PARAM_SEQUENCE_OVERLAP.wasSet) {
        kept = Parameters::removeParameter(kept, par.PARAM_SEQUENCE_OVERLAP);
    }
    return kept;
}

// Runs after parsing, once the mode is known to be nucleotide, so each value that the user may
// choose is guarded by wasSet.
void setNuclSearchDefaults(Parameters *p) {
    // Only the ungapped mode 4 survives: the 2 from setSearchDefaults becomes 3, and so does any
    // other mode given on the command line.
    if (p->alignmentMode != 4) {
        p->alignmentMode = 3;
    }
    p->exactKmerMatching = 1;
    if (!p->PARAM_STRAND.wasSet) {
        p->strand = 2;
    }
    if (!p->PARAM_K.wasSet) {
        p->kmerSize = 15;
    }
    setNuclPieceDefaults(p);
}

namespace {
// Whether a header places its entry on another sequence, as splitsequence
// and offsetalignment read it (Orf::parseOrfHeader). The first word must be
// digits followed by a blank for that: most headers are rejected there.
bool placesEntry(const char *header) {
    const char *p = header;
    while (*p >= '0' && *p <= '9') {
        ++p;
    }
    // The tests run from cheap to costly. A header starting with a letter fails the first, one
    // like "12abc" fails the blank, and only one like "12 " followed by more text is parsed.
    // UINT32_MAX is the id of a header that places nothing.
    return p != header && (*p == '\t' || *p == ' ') && Orf::parseOrfHeader(header).id != UINT32_MAX;
}

// The text of a header up to its line end.
std::string headerLine(const char *header) {
    // Without the cut, the line end stored with a header would break the error message in two.
    const char *end = header;
    while (*end != '\0' && *end != '\n') {
        ++end;
    }
    return std::string(header, end);
}
} // namespace

// Scans the headers in parallel and exits if one of them places its entry on another sequence. A
// database without header files passes, since there is nothing to read a placement from.
void refusePieceDatabase(const std::string &db, int threads) {
    const std::string headers = db + "_h";
    if (!FileUtil::fileExists(headers.c_str()) || !FileUtil::fileExists((headers + ".index").c_str())) {
        return;
    }
    DBReader<unsigned int> reader(headers.c_str(), (headers + ".index").c_str(), threads,
                                  DBReader<unsigned int>::LoadData);
    reader.open(DBReader<unsigned int>::OrderNatural);
    // Every entry's header counts: the first one that places its entry.
    const long entries = static_cast<long>(reader.getSize());
    // The count of entries stands for "none found", as no id reaches it. The min reduction gives
    // each thread its own value and keeps the smallest, so hits at entries 3 and 7 always report
    // 3, whichever thread finishes first.
    long first = entries;
#pragma omp parallel for schedule(static) reduction(min : first) num_threads(std::max(1, threads))
    for (long id = 0; id < entries; ++id) {
        int thread = 0;
#ifdef _OPENMP
        // The reader is opened for several threads and getData is told which one is calling, so
        // concurrent reads must not share a number. Built without OpenMP, the loop runs on one
        // thread with number 0.
        thread = omp_get_thread_num();
#endif
        // Once a thread has a hit, its later entries cannot lower the minimum, so their headers
        // are not read.
        if (id < first && placesEntry(reader.getData(static_cast<size_t>(id), thread))) {
            first = id;
        }
    }
    if (first < entries) {
        const char *header = reader.getData(static_cast<size_t>(first), 0);
        // The message names the entry by its database key; first is only its position in the
        // reader.
        const unsigned int key = reader.getDbKey(static_cast<size_t>(first));
        const unsigned int placed = Orf::parseOrfHeader(header).id;
        Debug(Debug::ERROR) << db << " holds pieces of other sequences: the header of its entry " << key << " ('"
                            << headerLine(header) << "') places it on sequence " << placed
                            << ", as the pieces of splitsequence and the ORFs of extractorfs are placed on the "
                               "sequence they were cut from, and a nucleotide search maps its hits through "
                               "such headers onto sequences that "
                            << db
                            << " does not hold. Please search the database the pieces were cut from (the search "
                               "cuts long sequences into overlapping pieces itself: --max-seq-len, "
                               "--sequence-overlap, and joins the alignments), or give "
                            << db << " headers of its own\n";
        EXIT(EXIT_FAILURE);
    }
    reader.close();
}

void setNuclPieceDefaults(Parameters *p) {
    if (!p->PARAM_MAX_SEQ_LEN.wasSet) {
        p->maxSeqLen = 10000;
    }
    if (!p->PARAM_SEQUENCE_OVERLAP.wasSet) {
        // Depends on maxSeqLen and so must follow it. Half the piece length is the limit, which
        // keeps the overlap shorter than a piece: 10000 gives 300, but a length of 400 gives 200.
        p->sequenceOverlap = static_cast<int>(std::min<size_t>(300, p->maxSeqLen / 2));
    }
}

namespace {
// A search of nucleotides maps its hits on reading frames or pieces back
// through their headers; an index of them written without headers
// (--index-subset 1) cannot serve it, the database itself can.
bool lacksDerivedHeaders(const std::string &index, int threads) {
    typedef PrefilteringIndexReader P;
    DBReader<unsigned int> reader(index.c_str(), (index + ".index").c_str(), threads, DBReader<unsigned int>::LoadData);
    reader.open(DBReader<unsigned int>::OrderNatural);
    // The order matters: the metadata is read only once the file is known to be an index. The
    // remaining tests ask for a nucleotide source, entries that were derived from it, and no
    // header entry, for which getId returns UINT_MAX.
    const bool lacks = P::checkIfIndexFile(&reader) &&
                       Dbtype::base(P::getMetadata(&reader).srcSeqType) == Dbtype::Nucleotide &&
                       !P::indexesItsOwnDatabase(&reader) && reader.getId(P::HDR1DATA) == UINT_MAX;
    reader.close();
    return lacks;
}
} // namespace

// The form used by the commands: it takes the target from par.db2 and always warns when an index
// is passed over.
SearchTarget findSearchTarget(Parameters &par, bool useIndex) {
    return findSearchTargetOf(par.db2.path, par.threads, useIndex, true);
}

// Decides which file is searched and which types describe it. An index beside the database is
// preferred if it can serve the search; otherwise the database itself is taken.
SearchTarget findSearchTargetOf(const std::string &db, int threads, bool useIndex, bool warn) {
    SearchTarget target;
    // With useIndex false, no index is looked for. A path that is itself an index is still
    // recognised below, which lets the search command refuse it for an exhaustive search.
    std::string index = useIndex ? PrefilteringIndexReader::searchForIndex(db) : std::string();
    if (!index.empty() && lacksDerivedHeaders(index, threads)) {
        if (warn) {
            Debug(Debug::WARNING) << "Index " << index << " holds no headers of the sequences it indexes: searching "
                                  << db << " without it\n";
        }
        // An empty path means "no index" from here on, so the target falls back to the database.
        index.clear();
    }
    target.db = index.empty() ? db : index;
    target.dbType = FileUtil::parseDbType(db.c_str());
    target.srcDbType = -1;
    target.hasIndex = !index.empty() || Dbtype::base(target.dbType) == Dbtype::Index;
    if (target.hasIndex) {
        DBReader<unsigned int> reader(target.db.c_str(), (target.db + ".index").c_str(), threads,
                                      DBReader<unsigned int>::LoadData);
        reader.open(DBReader<unsigned int>::OrderNatural);
        const IndexMeta meta = PrefilteringIndexReader::getMetadata(&reader);
        // The types found in the index replace the file's own, and a source type other than -1
        // sends computeSearchMode to its index table.
        target.dbType = meta.seqType;
        target.srcDbType = meta.srcSeqType;
        reader.close();
    }
    return target;
}

// Reports the type linsearch should treat the target as, read from the metadata of its index.
LinsearchTarget linsearchTargetOf(const std::string &index, int threads) {
    DBReader<unsigned int> reader(index.c_str(), (index + ".index").c_str(), threads, DBReader<unsigned int>::LoadData);
    reader.open(DBReader<unsigned int>::OrderNatural);
    const IndexMeta meta = PrefilteringIndexReader::getMetadata(&reader);
    reader.close();
    // An index of reading frames stands for the nucleotide database they were
    // cut from: the search is translated and maps its hits back onto it.
    if (Dbtype::base(meta.seqType) == Dbtype::Aminoacid && Dbtype::base(meta.srcSeqType) == Dbtype::Nucleotide) {
        // With the source type alone, a nucleotide query would look like a plain nucleotide
        // search; the true flag tells linsearch to translate it all the same.
        return {meta.srcSeqType, true};
    }
    return {meta.seqType, false};
}
