// What a search compares, from the database types of query and target, the
// type a target index was built from and --search-type; and the option
// defaults of the search workflows. Shared by search and taxonomy.
#ifndef QUELMO_SEARCH_MODE_H
#define QUELMO_SEARCH_MODE_H

#include <string>
#include <vector>

class Parameters;
class QuelmoParameter;

// The target a search reads: the database, or the precomputed index found for
// it, with the types the index says it was built from (srcDbType -1: none).
// With useIndex false a precomputed index beside the database is passed by:
// searches that read the target's entries themselves (the exhaustive search
// cuts them into slices that become prefilter queries, the exhaustive
// prefilter lists the keys of its ".index") need the database.
struct SearchTarget {
    std::string db;
    int dbType;
    int srcDbType;
    bool hasIndex;
};
SearchTarget findSearchTarget(Parameters &par, bool useIndex = true);
// The same for the target database db; warn: say so when an index is passed
// by (the search that reads it will).
SearchTarget findSearchTargetOf(const std::string &db, int threads, bool useIndex, bool warn);

// The target of a linear search as its index (<db>.linidx) describes it.
struct LinsearchTarget {
    int dbtype;
    // The index holds the translated reading frames of a nucleotide database.
    bool frames;
};
LinsearchTarget linsearchTargetOf(const std::string &index, int threads);

struct SearchInput;
struct SearchIndex;
// The target (given as `given`) and its index as the search type check sees them.
SearchInput searchedTarget(const std::string &given, const SearchTarget &target);
SearchIndex searchedIndex(const std::string &given, const SearchTarget &target);

namespace SearchModeFlags {
constexpr int QUERY_AMINO_ACID = 1;
constexpr int TARGET_AMINO_ACID = 2;
constexpr int QUERY_TRANSLATED = 4;
constexpr int TARGET_TRANSLATED = 8;
constexpr int QUERY_PROFILE = 16;
constexpr int TARGET_PROFILE = 32;
constexpr int QUERY_NUCLEOTIDE = 64;
constexpr int TARGET_NUCLEOTIDE = 128;
} // namespace SearchModeFlags

// targetSrcDbType is -1 when the target has no index. Ends the process on a
// combination that cannot be searched.
int computeSearchMode(int queryDbType, int targetDbType, int targetSrcDbType, int searchType);

// computeSearchMode for the query par.db1 and target; ends the process when
// either has no type file, or when --search-type does not fit their types.
int searchModeOf(Parameters &par, const SearchTarget &target);

// The -k checks of the k-mer prefilter step of a search with these flags,
// made before the run directory exists. A target index (whose k-mer size
// wins) and the searches without the k-mer prefilter are passed by.
void checkSearchKmerSize(const Parameters &par, int flags, bool targetHasIndex);

// checkSearchKmerSize for a search step of query against target (databases)
// with a -k given by the user, for the workflows that run such steps.
void checkSearchKmerSizeOf(const Parameters &par, const std::string &query, const std::string &target);

// The -k check for a workflow whose step inputs have no type yet (FASTA
// files): only a size that no k-mer prefilter serves (the nucleotide range is
// the widest) is refused here; the prefilter step checks the rest.
void checkKmerSizeOfAnyType(const Parameters &par);

// The gapped protein aligner needs --gap-open >= --gap-extend: a search that
// aligns proteins with gaps (any alignment mode but 4, ungapped) refuses
// other costs before its first step rather than at its align step.
void checkProteinGapCosts(const Parameters &par, bool proteinAlignment);

// The options a workflow renders for its nested search steps, without the
// ones that a nucleotide search sets itself unless they are given: rendered
// with their option defaults they would count as given there. --strand goes
// for every pair (only nucleotide searches read it); -k, --max-seq-len and
// --sequence-overlap, whose option defaults other searches take as their
// own, for a nucleotide pair only.
std::vector<QuelmoParameter *> nestedSearchOptions(const Parameters &par, const std::vector<QuelmoParameter *> &options,
                                                   bool nucleotidePair);

void setSearchDefaults(Parameters *p);
// Nucleotide against nucleotide: exact k-mers, both strands, long k-mers and
// sequence pieces of 10000 letters unless the user chose otherwise.
void setNuclSearchDefaults(Parameters *p);

// The pieces long nucleotide sequences are searched in: 10,000 letters unless
// --max-seq-len is given, overlapping by 300 (at most half a piece) unless
// --sequence-overlap is given, so that a short alignment across a piece end
// lies whole in one piece; the hits on pieces are joined afterwards.
void setNuclPieceDefaults(Parameters *p);

// A nucleotide search maps its hits through the headers of the pieces it
// searches, which its own splitsequence derives from the headers of the
// database: an entry whose header is an ORF header line (a piece that
// splitsequence cut, an ORF of extractorfs, any header of that shape) is
// placed on the sequence that line names, which the database does not hold.
// That happens to the target always and to a query that the search does not
// take apart into its strands first (--strand 1, linsearch); such a database
// is refused before the run, naming its first such entry. A query taken
// apart into strands gets headers of its own entries and is searched as it
// is, whatever its headers.
void refusePieceDatabase(const std::string &db, int threads);

// linsearch and easy-linsearch refuse --wrapped-scoring before any step:
// their align step runs target against query, which would double the target.
void refuseWrappedLinsearch(const Parameters &par);

#endif
