// The process-wide option registry: one descriptor and one value member per
// command-line option, the ordered option list of every module, the embedded
// substitution matrices and the literature references. Every module handler
// fetches it with Parameters::getInstance(), parses its command line into it and
// reads the values from it; workflows render option lists back into parameter
// strings for their steps.
//
// Naming: the value member of an option is its name without the leading dashes
// in lower camel case (--max-seq-len -> maxSeqLen, --gap-open -> gapOpen);
// the one-letter options are -s sensitivity, -k kmerSize, -e evalThr,
// -c covThr, -a addBacktrace, -v verbosity; -h and --help share help. The
// descriptor of an option is PARAM_ followed by its name without the leading
// dashes, upper case, '-' as '_' (--max-seq-len -> PARAM_MAX_SEQ_LEN, -s ->
// PARAM_S).
#ifndef QUELMO_PARAMETERS_H
#define QUELMO_PARAMETERS_H

#include <cstddef>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "Command.h"
#include "MultiParam.h"

// Type identity of the byte-size options; their value member is a size_t.
class ByteParser {
  public:
    // Reads a byte size ("100" mebibytes, "100B", "2G", ...); false when the
    // text cannot be read or the size does not fit 64 bits.
    static bool parse(const std::string &text, size_t &bytes);
    // unit: 'a' automatic or B/K/M/G/T in either case; accuracy: 'l' lossy,
    // anything else exact.
    static std::string format(size_t bytes, char unit = 'a', char accuracy = 'h');
};

std::string base64_encode(const void *data, int length);
std::string base64_decode(const char *text, int length);

// Ends the process on anything but true/TRUE/1/false/FALSE/0.
bool parseBool(const std::string &text);

struct QuelmoParameter {
    const char *name;
    const char *display;
    const char *description;
    const std::type_info *type;
    void *value;
    const char *regex;
    int uniqid;
    unsigned int category;
    bool wasSet;

    QuelmoParameter(int id, const char *name, const char *display, const char *description, const std::type_info &type,
                    void *value, const char *regex, unsigned int category)
        : name(name), display(display), description(description), type(&type), value(value), regex(regex), uniqid(id),
          category(category), wasSet(false) {}
    void addCategory(unsigned int bits) { category |= bits; }
    void removeCategory(unsigned int bits) { category &= ~bits; }
};

struct PositionalNames {
    std::string path;
    std::string indexPath;
    std::string dbtypePath;
    std::string headerPath;
    std::string headerIndexPath;
    std::string headerDbtypePath;
};

struct EmbeddedMatrix {
    std::string name;
    const unsigned char *text;
    int length;
};

namespace ParseMode {
constexpr int VariadicInputs = 1;
constexpr int PassThroughArgs = 2;
constexpr int AcceptNoArguments = 4;
} // namespace ParseMode

// Column codes of --format-output.
namespace FormatColumn {
enum : int {
    QUERY = 0,
    TARGET,
    EVALUE,
    GAPOPEN,
    PIDENT,
    NIDENT,
    QSTART,
    QEND,
    QLEN,
    TSTART,
    TEND,
    TLEN,
    ALNLEN,
    RAW,
    BITS,
    CIGAR,
    QSEQ,
    TSEQ,
    QHEADER,
    THEADER,
    QALN,
    TALN,
    QFRAME,
    TFRAME,
    MISMATCH,
    QCOV,
    TCOV,
    EMPTY,
    QSET,
    QSETID,
    TSET,
    TSETID,
    TAXID,
    TAXNAME,
    TAXLIN,
    QORFSTART,
    QORFEND,
    TORFSTART,
    TORFEND,
    FIDENT,
    PPOS
};
}

class Parameters {
  public:
    static constexpr unsigned int CAT_PREFILTER = 1;
    static constexpr unsigned int CAT_ALIGN = 2;
    static constexpr unsigned int CAT_CLUST = 4;
    static constexpr unsigned int CAT_COMMON = 8;
    static constexpr unsigned int CAT_PROFILE = 16;
    static constexpr unsigned int CAT_MISC = 32;
    static constexpr unsigned int CAT_KMERMATCHER = 64;
    static constexpr unsigned int CAT_EXPERT = 128;
    static constexpr unsigned int CAT_HIDDEN = 256;
    static constexpr unsigned int ALL_CATEGORIES = 0xFFFFFFFFu;

    static Parameters *instance;
    static Parameters &getInstance();

    Parameters();
    Parameters(const Parameters &) = delete;
    Parameters &operator=(const Parameters &) = delete;

    void setDefaults();

    // Parses a module's command line (the arguments after the command word);
    // returns only when it was accepted, else ends the process.
    void parseParameters(int argc, const char **argv, const Command &command, bool printTable, int parseMode,
                         int helpCategories);
    void printUsageMessage(const Command &command, unsigned int helpCategories, const char *extraText = nullptr);
    void printParameters(const std::string &commandName, int argc, const char **argv,
                         const std::vector<QuelmoParameter *> &options);
    void checkIfDatabaseIsValid(const Command &command, int argc, const char **argv, bool firstVariadic,
                                bool middleVariadic, bool lastVariadic);
    static std::vector<std::string> findMissingTaxDbFiles(const std::string &db);
    // The taxonomy files of db that createtaxdb writes as one set: the
    // mapping, the binary taxonomy and the dump copies.
    static std::vector<std::string> taxDbFiles(const std::string &db);
    // The taxonomy file of db (mapping, binary taxonomy, dump copies) that a
    // stopped replacement left marked; empty when none is. createtaxdb puts
    // them in place as one set, so a mark on one refuses them all.
    static std::string markedTaxDbFile(const std::string &db);
    // Ends the process with the half-replaced message when markedTaxDbFile
    // names a file; for readers of a database's taxonomy.
    static void refuseMarkedTaxDb(const std::string &db);
    // The input file (of the inputs, their header databases and companions:
    // lookup, source, taxonomy and cA3M files) that writing the output out
    // would overwrite (its files or those of its staging name), by name or as
    // the same file; empty when there is none. With linksReplaced (a writer
    // that renames every file into place), a symbolic link at an output name
    // is replaced, not written through: one to an input (a link-mode
    // database's data) is no clash.
    static std::string overwrittenInput(const std::string &out, const std::vector<std::string> &inputs,
                                        bool linksReplaced = false);
    // The files a run of the output out may write under its staging name:
    // data, split and thread files, index and type files of the output and
    // of its header database, and the companions.
    static std::vector<std::string> stagingFiles(const std::string &out);
    // Why writing the output out cannot start (an input it would overwrite,
    // a file of the user's under its staging name, a directory in its
    // place), as an error message; empty when it can. A prefix names no file
    // itself: only the input check applies to it.
    static std::string outputClash(const std::string &out, const std::vector<std::string> &inputs,
                                   bool prefix = false, bool linksReplaced = false);
    static void printTaxDbError(const std::string &db, const std::vector<std::string> &missing);

    // Resolves the four matrix entries of --sub-mat and --seed-sub-mat that
    // name an embedded matrix into "name:text".
    void initMatrices();

    std::string createParameterString(const std::vector<QuelmoParameter *> &options, bool onlySet = false);
    size_t hashParameter(const std::vector<DbType> &dbTypes, const std::vector<std::string> &fileNames,
                         const std::vector<QuelmoParameter *> &options);

    static std::vector<int> getOutputFormat(int formatMode, const std::string &columnList, bool &withSequences,
                                            bool &withBacktrace, bool &withFullHeaders, bool &withSetLookup,
                                            bool &withSetSource, bool &withTaxMapping, bool &withTaxTree);
    // Whether the table of formatMode and the column codes of getOutputFormat
    // holds a count of the alignment (alnlen, mismatch, gapopen, nident; the
    // fixed lines of mode 2 and of an empty column list have the first
    // three): convertalis counts them from a backtrace and estimates them
    // (gapopen and nident as 0) without one, so the workflows that compute
    // the alignments for such a table keep the backtraces.
    static bool countsAlignmentColumns(int formatMode, const std::vector<int> &codes);

    // Every option descriptor, in unique-id order.
    const std::vector<QuelmoParameter *> &allOptions() const { return registry; }

    void overrideParameterDescription(QuelmoParameter &option, const char *description, const char *regex = nullptr,
                                      int category = 0);
    static std::vector<QuelmoParameter *> combineList(const std::vector<QuelmoParameter *> &first,
                                                      const std::vector<QuelmoParameter *> &second);
    static std::vector<QuelmoParameter *> removeParameter(const std::vector<QuelmoParameter *> &list,
                                                          const QuelmoParameter &option);

    // Names derived from the first six positional arguments, filled by the parser.
    PositionalNames positional[6];
    // Shorthands for the first three records, which most modules read.
    PositionalNames &db1 = positional[0];
    PositionalNames &db2 = positional[1];
    PositionalNames &db3 = positional[2];
    PositionalNames &db4 = positional[3];
    PositionalNames &db5 = positional[4];
    PositionalNames &db6 = positional[5];
    std::vector<std::string> positionalArgs;
    const char **passThroughArgs;
    int passThroughCount;

    // Option values, in registration order.
    float sensitivity;                          // -s
    int kmerSize;                               // -k
    int targetSearchMode;                       // --target-search-mode
    int threads;                                // --threads
    int compressed;                             // --compressed
    MultiParam<NuclAA<int>> alphSize;           // --alph-size
    size_t maxSeqLen;                           // --max-seq-len
    bool diagScore;                             // --diag-score
    int exactKmerMatching;                      // --exact-kmer-matching
    int mask;                                   // --mask
    float maskProb;                             // --mask-prob
    int maskLowerCase;                          // --mask-lower-case
    int maskNRepeat;                            // --mask-n-repeat
    int minUngappedScore;                       // --min-ungapped-score
    MultiParam<SeqProf<int>> kScore;            // --k-score
    size_t maxSeqs;                             // --max-seqs
    int split;                                  // --split
    int splitMode;                              // --split-mode
    size_t splitMemoryLimit;                    // --split-memory-limit
    size_t diskSpaceLimit;                      // --disk-space-limit
    bool splitAa;                               // --split-aa
    MultiParam<NuclAA<std::string>> subMat;     // --sub-mat
    MultiParam<NuclAA<std::string>> seedSubMat; // --seed-sub-mat
    int compBiasCorr;                           // --comp-bias-corr
    float compBiasCorrScale;                    // --comp-bias-corr-scale
    int spacedKmerMode;                         // --spaced-kmer-mode
    bool removeTmpFiles;                        // --remove-tmp-files
    bool addSelfMatches;                        // --add-self-matches
    int dbLoadMode;                             // --db-load-mode
    std::string spacedKmerPattern;              // --spaced-kmer-pattern
    std::string localTmp;                       // --local-tmp
    int alignmentMode;                          // --alignment-mode
    int alignmentOutputMode;                    // --alignment-output-mode
    double evalThr;                             // -e
    float covThr;                               // -c
    int covMode;                                // --cov-mode
    int seqIdMode;                              // --seq-id-mode
    int maxRejected;                            // --max-rejected
    int maxAccept;                              // --max-accept
    bool addBacktrace;                          // -a
    bool realign;                               // --realign
    float minSeqId;                             // --min-seq-id
    int minAlnLen;                              // --min-aln-len
    float scoreBias;                            // --score-bias
    float realignScoreBias;                     // --realign-score-bias
    int realignMaxSeqs;                         // --realign-max-seqs
    float corrScoreWeight;                      // --corr-score-weight
    int altAli;                                 // --alt-ali
    MultiParam<NuclAA<int>> gapOpen;            // --gap-open
    MultiParam<NuclAA<int>> gapExtend;          // --gap-extend
    int zdrop;                                  // --zdrop
    int clusterMode;                            // --cluster-mode
    int clusterSteps;                           // --cluster-steps
    bool singleStepClustering;                  // --single-step-clustering
    bool clusterReassign;                       // --cluster-reassign
    int maxIterations;                          // --max-iterations
    int similarityType;                         // --similarity-type
    int verbosity;                              // -v
    int gpu;                                    // --gpu
    int gpuServer;                              // --gpu-server
    int gpuServerWaitTimeout;                   // --gpu-server-wait-timeout
    int formatMode;                             // --format-mode
    std::string formatOutput;                   // --format-output
    bool dbOutput;                              // --db-output
    int rescoreMode;                            // --rescore-mode
    bool wrappedScoring;                        // --wrapped-scoring
    bool filterHits;                            // --filter-hits
    int sortResults;                            // --sort-results
    int msaFormatMode;                          // --msa-format-mode
    bool allowDeletion;                         // --allow-deletion
    std::string summaryPrefix;                  // --summary-prefix
    bool skipQuery;                             // --skip-query
    int identifierField;                        // --identifier-field
    int matchMode;                              // --match-mode
    float matchRatio;                           // --match-ratio
    int maskProfile;                            // --mask-profile
    double eProfile;                            // --e-profile
    int filterMsa;                              // --filter-msa
    float maxSeqId;                             // --max-seq-id
    float qsc;                                  // --qsc
    std::string qid;                            // --qid
    float cov;                                  // --cov
    int diff;                                   // --diff
    int filterMinEnable;                        // --filter-min-enable
    bool wg;                                    // --wg
    int pseudoCntMode;                          // --pseudo-cnt-mode
    MultiParam<PseudoCounts> pca;               // --pca
    MultiParam<PseudoCounts> pcb;               // --pcb
    int profileOutputMode;                      // --profile-output-mode
    float neff;                                 // --neff
    float tau;                                  // --tau
    int targetColumn;                           // --target-column
    bool firstSeqAsRepr;                        // --first-seq-as-repr
    bool fullHeader;                            // --full-header
    int idxSeqSrc;                              // --idx-seq-src
    std::string stat;                           // --stat
    int kmerPerSeq;                             // --kmer-per-seq
    MultiParam<NuclAA<float>> kmerPerSeqScale;  // --kmer-per-seq-scale
    bool includeOnlyExtendable;                 // --include-only-extendable
    bool ignoreMultiKmer;                       // --ignore-multi-kmer
    int hashShift;                              // --hash-shift
    int pickNSimKmer;                           // --pick-n-sim-kmer
    bool adjustKmerLen;                         // --adjust-kmer-len
    int resultDirection;                        // --result-direction
    std::string weights;                        // --weights
    float clusterWeightThreshold;               // --cluster-weight-threshold
    std::string mpiRunner;                      // --mpi-runner
    bool forceReuse;                            // --force-reuse
    int numIterations;                          // --num-iterations
    float startSens;                            // --start-sens
    int sensSteps;                              // --sens-steps
    int prefilterMode;                          // --prefilter-mode
    bool exhaustiveSearch;                      // --exhaustive-search
    int exhaustiveSearchFilter;                 // --exhaustive-search-filter
    int strand;                                 // --strand
    int orfFilter;                              // --orf-filter
    float orfFilterS;                           // --orf-filter-s
    double orfFilterE;                          // --orf-filter-e
    bool lcaSearch;                             // --lca-search
    int translationMode;                        // --translation-mode
    bool greedyBestHits;                        // --greedy-best-hits
    int minLength;                              // --min-length
    int maxLength;                              // --max-length
    int maxGaps;                                // --max-gaps
    int contigStartMode;                        // --contig-start-mode
    int contigEndMode;                          // --contig-end-mode
    int orfStartMode;                           // --orf-start-mode
    std::string forwardFrames;                  // --forward-frames
    std::string reverseFrames;                  // --reverse-frames
    bool useAllTableStarts;                     // --use-all-table-starts
    int translate;                              // --translate
    int createLookup;                           // --create-lookup
    int checkCompatible;                        // --check-compatible
    int searchType;                             // --search-type
    int indexSubset;                            // --index-subset
    std::string indexDbsuffix;                  // --index-dbsuffix
    bool useFastaHeader;                        // --use-fasta-header
    int idOffset;                               // --id-offset
    int dbtype;                                 // --dbtype
    int createdbMode;                           // --createdb-mode
    bool shuffle;                               // --shuffle
    int writeLookup;                            // --write-lookup
    bool useHeaderFile;                         // --use-header-file
    int extendedDbtype;                         // --extended-dbtype
    int sequenceOverlap;                        // --sequence-overlap
    int sequenceSplitMode;                      // --sequence-split-mode
    int headersSplitMode;                       // --headers-split-mode
    std::string dbSuffixList;                   // --db-suffix-list
    std::string gffType;                        // --gff-type
    int translationTable;                       // --translation-table
    bool addOrfStop;                            // --add-orf-stop
    int minSequences;                           // --min-sequences
    int maxSequences;                           // --max-sequences
    bool vqFormat;                              // --vq-format
    int filterColumn;                           // --filter-column
    int columnToTake;                           // --column-to-take
    std::string filterRegex;                    // --filter-regex
    bool positiveFilter;                        // --positive-filter
    std::string filterFile;                     // --filter-file
    std::string filterExpression;               // --filter-expression
    std::string mappingFile;                    // --mapping-file
    bool trimToOneColumn;                       // --trim-to-one-column
    int extractLines;                           // --extract-lines
    std::string comparisonOperator;             // --comparison-operator
    double comparisonValue;                     // --comparison-value
    int sortEntries;                            // --sort-entries
    bool beatsFirst;                            // --beats-first
    std::string joinDb;                         // --join-db
    bool simpleBestHit;                         // --simple-best-hit
    float alpha;                                // --alpha
    int aggregationMode;                        // --aggregation-mode
    bool preserveKeys;                          // --preserve-keys
    bool takeLargerEntry;                       // --take-larger-entry
    int chainAlignments;                        // --chain-alignments
    int mergeQuery;                             // --merge-query
    int outputDbtype;                           // --output-dbtype
    bool useSeqId;                              // --use-seq-id
    std::string prefix;                         // --prefix
    bool tsv;                                   // --tsv
    int headerType;                             // --header-type
    std::string prefixes;                       // --prefixes
    bool mergeStopEmpty;                        // --merge-stop-empty
    float overlap;                              // --overlap
    int msaType;                                // --msa-type
    int extractMode;                            // --extract-mode
    std::string kbColumns;                      // --kb-columns
    bool recoverDeleted;                        // --recover-deleted
    std::string taxonList;                      // --taxon-list
    std::string idList;                         // --id-list
    int idxEntryType;                           // --idx-entry-type
    int pickIdFrom;                             // --pick-id-from
    std::string lcaRanks;                       // --lca-ranks
    std::string blacklist;                      // --blacklist
    int taxLineage;                             // --tax-lineage
    float majority;                             // --majority
    int voteMode;                               // --vote-mode
    int pairingDummyMode;                       // --pairing-dummy-mode
    int pairingMode;                            // --pairing-mode
    int reportMode;                             // --report-mode
    std::string ncbiTaxDump;                    // --ncbi-tax-dump
    std::string taxMappingFile;                 // --tax-mapping-file
    int taxMappingMode;                         // --tax-mapping-mode
    int taxDbMode;                              // --tax-db-mode
    int expansionMode;                          // --expansion-mode
    int expandFilterClusters;                   // --expand-filter-clusters
    int lcaMode;                                // --lca-mode
    int taxOutputMode;                          // --tax-output-mode
    int subdbMode;                              // --subdb-mode
    int idMode;                                 // --id-mode
    std::string tarInclude;                     // --tar-include
    std::string tarExclude;                     // --tar-exclude
    std::string unpackSuffix;                   // --unpack-suffix
    int unpackNameMode;                         // --unpack-name-mode
    bool help;                                  // -h

    std::map<unsigned int, const char *> citations;

    // Option descriptors, in registration (unique id) order.
    QuelmoParameter PARAM_S;
    QuelmoParameter PARAM_K;
    QuelmoParameter PARAM_TARGET_SEARCH_MODE;
    QuelmoParameter PARAM_THREADS;
    QuelmoParameter PARAM_COMPRESSED;
    QuelmoParameter PARAM_ALPH_SIZE;
    QuelmoParameter PARAM_MAX_SEQ_LEN;
    QuelmoParameter PARAM_DIAG_SCORE;
    QuelmoParameter PARAM_EXACT_KMER_MATCHING;
    QuelmoParameter PARAM_MASK;
    QuelmoParameter PARAM_MASK_PROB;
    QuelmoParameter PARAM_MASK_LOWER_CASE;
    QuelmoParameter PARAM_MASK_N_REPEAT;
    QuelmoParameter PARAM_MIN_UNGAPPED_SCORE;
    QuelmoParameter PARAM_K_SCORE;
    QuelmoParameter PARAM_MAX_SEQS;
    QuelmoParameter PARAM_SPLIT;
    QuelmoParameter PARAM_SPLIT_MODE;
    QuelmoParameter PARAM_SPLIT_MEMORY_LIMIT;
    QuelmoParameter PARAM_DISK_SPACE_LIMIT;
    QuelmoParameter PARAM_SPLIT_AA;
    QuelmoParameter PARAM_SUB_MAT;
    QuelmoParameter PARAM_SEED_SUB_MAT;
    QuelmoParameter PARAM_COMP_BIAS_CORR;
    QuelmoParameter PARAM_COMP_BIAS_CORR_SCALE;
    QuelmoParameter PARAM_SPACED_KMER_MODE;
    QuelmoParameter PARAM_REMOVE_TMP_FILES;
    QuelmoParameter PARAM_ADD_SELF_MATCHES;
    QuelmoParameter PARAM_DB_LOAD_MODE;
    QuelmoParameter PARAM_SPACED_KMER_PATTERN;
    QuelmoParameter PARAM_LOCAL_TMP;
    QuelmoParameter PARAM_ALIGNMENT_MODE;
    QuelmoParameter PARAM_ALIGNMENT_OUTPUT_MODE;
    QuelmoParameter PARAM_E;
    QuelmoParameter PARAM_C;
    QuelmoParameter PARAM_COV_MODE;
    QuelmoParameter PARAM_SEQ_ID_MODE;
    QuelmoParameter PARAM_MAX_REJECTED;
    QuelmoParameter PARAM_MAX_ACCEPT;
    QuelmoParameter PARAM_A;
    QuelmoParameter PARAM_REALIGN;
    QuelmoParameter PARAM_MIN_SEQ_ID;
    QuelmoParameter PARAM_MIN_ALN_LEN;
    QuelmoParameter PARAM_SCORE_BIAS;
    QuelmoParameter PARAM_REALIGN_SCORE_BIAS;
    QuelmoParameter PARAM_REALIGN_MAX_SEQS;
    QuelmoParameter PARAM_CORR_SCORE_WEIGHT;
    QuelmoParameter PARAM_ALT_ALI;
    QuelmoParameter PARAM_GAP_OPEN;
    QuelmoParameter PARAM_GAP_EXTEND;
    QuelmoParameter PARAM_ZDROP;
    QuelmoParameter PARAM_CLUSTER_MODE;
    QuelmoParameter PARAM_CLUSTER_STEPS;
    QuelmoParameter PARAM_SINGLE_STEP_CLUSTERING;
    QuelmoParameter PARAM_CLUSTER_REASSIGN;
    QuelmoParameter PARAM_MAX_ITERATIONS;
    QuelmoParameter PARAM_SIMILARITY_TYPE;
    QuelmoParameter PARAM_V;
    QuelmoParameter PARAM_GPU;
    QuelmoParameter PARAM_GPU_SERVER;
    QuelmoParameter PARAM_GPU_SERVER_WAIT_TIMEOUT;
    QuelmoParameter PARAM_FORMAT_MODE;
    QuelmoParameter PARAM_FORMAT_OUTPUT;
    QuelmoParameter PARAM_DB_OUTPUT;
    QuelmoParameter PARAM_RESCORE_MODE;
    QuelmoParameter PARAM_WRAPPED_SCORING;
    QuelmoParameter PARAM_FILTER_HITS;
    QuelmoParameter PARAM_SORT_RESULTS;
    QuelmoParameter PARAM_MSA_FORMAT_MODE;
    QuelmoParameter PARAM_ALLOW_DELETION;
    QuelmoParameter PARAM_SUMMARY_PREFIX;
    QuelmoParameter PARAM_SKIP_QUERY;
    QuelmoParameter PARAM_IDENTIFIER_FIELD;
    QuelmoParameter PARAM_MATCH_MODE;
    QuelmoParameter PARAM_MATCH_RATIO;
    QuelmoParameter PARAM_MASK_PROFILE;
    QuelmoParameter PARAM_E_PROFILE;
    QuelmoParameter PARAM_FILTER_MSA;
    QuelmoParameter PARAM_MAX_SEQ_ID;
    QuelmoParameter PARAM_QSC;
    QuelmoParameter PARAM_QID;
    QuelmoParameter PARAM_COV;
    QuelmoParameter PARAM_DIFF;
    QuelmoParameter PARAM_FILTER_MIN_ENABLE;
    QuelmoParameter PARAM_WG;
    QuelmoParameter PARAM_PSEUDO_CNT_MODE;
    QuelmoParameter PARAM_PCA;
    QuelmoParameter PARAM_PCB;
    QuelmoParameter PARAM_PROFILE_OUTPUT_MODE;
    QuelmoParameter PARAM_NEFF;
    QuelmoParameter PARAM_TAU;
    QuelmoParameter PARAM_TARGET_COLUMN;
    QuelmoParameter PARAM_FIRST_SEQ_AS_REPR;
    QuelmoParameter PARAM_FULL_HEADER;
    QuelmoParameter PARAM_IDX_SEQ_SRC;
    QuelmoParameter PARAM_STAT;
    QuelmoParameter PARAM_KMER_PER_SEQ;
    QuelmoParameter PARAM_KMER_PER_SEQ_SCALE;
    QuelmoParameter PARAM_INCLUDE_ONLY_EXTENDABLE;
    QuelmoParameter PARAM_IGNORE_MULTI_KMER;
    QuelmoParameter PARAM_HASH_SHIFT;
    QuelmoParameter PARAM_PICK_N_SIM_KMER;
    QuelmoParameter PARAM_ADJUST_KMER_LEN;
    QuelmoParameter PARAM_RESULT_DIRECTION;
    QuelmoParameter PARAM_WEIGHTS;
    QuelmoParameter PARAM_CLUSTER_WEIGHT_THRESHOLD;
    QuelmoParameter PARAM_MPI_RUNNER;
    QuelmoParameter PARAM_FORCE_REUSE;
    QuelmoParameter PARAM_NUM_ITERATIONS;
    QuelmoParameter PARAM_START_SENS;
    QuelmoParameter PARAM_SENS_STEPS;
    QuelmoParameter PARAM_PREFILTER_MODE;
    QuelmoParameter PARAM_EXHAUSTIVE_SEARCH;
    QuelmoParameter PARAM_EXHAUSTIVE_SEARCH_FILTER;
    QuelmoParameter PARAM_STRAND;
    QuelmoParameter PARAM_ORF_FILTER;
    QuelmoParameter PARAM_ORF_FILTER_S;
    QuelmoParameter PARAM_ORF_FILTER_E;
    QuelmoParameter PARAM_LCA_SEARCH;
    QuelmoParameter PARAM_TRANSLATION_MODE;
    QuelmoParameter PARAM_GREEDY_BEST_HITS;
    QuelmoParameter PARAM_MIN_LENGTH;
    QuelmoParameter PARAM_MAX_LENGTH;
    QuelmoParameter PARAM_MAX_GAPS;
    QuelmoParameter PARAM_CONTIG_START_MODE;
    QuelmoParameter PARAM_CONTIG_END_MODE;
    QuelmoParameter PARAM_ORF_START_MODE;
    QuelmoParameter PARAM_FORWARD_FRAMES;
    QuelmoParameter PARAM_REVERSE_FRAMES;
    QuelmoParameter PARAM_USE_ALL_TABLE_STARTS;
    QuelmoParameter PARAM_TRANSLATE;
    QuelmoParameter PARAM_CREATE_LOOKUP;
    QuelmoParameter PARAM_CHECK_COMPATIBLE;
    QuelmoParameter PARAM_SEARCH_TYPE;
    QuelmoParameter PARAM_INDEX_SUBSET;
    QuelmoParameter PARAM_INDEX_DBSUFFIX;
    QuelmoParameter PARAM_USE_FASTA_HEADER;
    QuelmoParameter PARAM_ID_OFFSET;
    QuelmoParameter PARAM_DBTYPE;
    QuelmoParameter PARAM_CREATEDB_MODE;
    QuelmoParameter PARAM_SHUFFLE;
    QuelmoParameter PARAM_WRITE_LOOKUP;
    QuelmoParameter PARAM_USE_HEADER_FILE;
    QuelmoParameter PARAM_EXTENDED_DBTYPE;
    QuelmoParameter PARAM_SEQUENCE_OVERLAP;
    QuelmoParameter PARAM_SEQUENCE_SPLIT_MODE;
    QuelmoParameter PARAM_HEADERS_SPLIT_MODE;
    QuelmoParameter PARAM_DB_SUFFIX_LIST;
    QuelmoParameter PARAM_GFF_TYPE;
    QuelmoParameter PARAM_TRANSLATION_TABLE;
    QuelmoParameter PARAM_ADD_ORF_STOP;
    QuelmoParameter PARAM_MIN_SEQUENCES;
    QuelmoParameter PARAM_MAX_SEQUENCES;
    QuelmoParameter PARAM_VQ_FORMAT;
    QuelmoParameter PARAM_FILTER_COLUMN;
    QuelmoParameter PARAM_COLUMN_TO_TAKE;
    QuelmoParameter PARAM_FILTER_REGEX;
    QuelmoParameter PARAM_POSITIVE_FILTER;
    QuelmoParameter PARAM_FILTER_FILE;
    QuelmoParameter PARAM_FILTER_EXPRESSION;
    QuelmoParameter PARAM_MAPPING_FILE;
    QuelmoParameter PARAM_TRIM_TO_ONE_COLUMN;
    QuelmoParameter PARAM_EXTRACT_LINES;
    QuelmoParameter PARAM_COMPARISON_OPERATOR;
    QuelmoParameter PARAM_COMPARISON_VALUE;
    QuelmoParameter PARAM_SORT_ENTRIES;
    QuelmoParameter PARAM_BEATS_FIRST;
    QuelmoParameter PARAM_JOIN_DB;
    QuelmoParameter PARAM_SIMPLE_BEST_HIT;
    QuelmoParameter PARAM_ALPHA;
    QuelmoParameter PARAM_AGGREGATION_MODE;
    QuelmoParameter PARAM_PRESERVE_KEYS;
    QuelmoParameter PARAM_TAKE_LARGER_ENTRY;
    QuelmoParameter PARAM_CHAIN_ALIGNMENTS;
    QuelmoParameter PARAM_MERGE_QUERY;
    QuelmoParameter PARAM_OUTPUT_DBTYPE;
    QuelmoParameter PARAM_USE_SEQ_ID;
    QuelmoParameter PARAM_PREFIX;
    QuelmoParameter PARAM_TSV;
    QuelmoParameter PARAM_HEADER_TYPE;
    QuelmoParameter PARAM_PREFIXES;
    QuelmoParameter PARAM_MERGE_STOP_EMPTY;
    QuelmoParameter PARAM_OVERLAP;
    QuelmoParameter PARAM_MSA_TYPE;
    QuelmoParameter PARAM_EXTRACT_MODE;
    QuelmoParameter PARAM_KB_COLUMNS;
    QuelmoParameter PARAM_RECOVER_DELETED;
    QuelmoParameter PARAM_TAXON_LIST;
    QuelmoParameter PARAM_ID_LIST;
    QuelmoParameter PARAM_IDX_ENTRY_TYPE;
    QuelmoParameter PARAM_PICK_ID_FROM;
    QuelmoParameter PARAM_LCA_RANKS;
    QuelmoParameter PARAM_BLACKLIST;
    QuelmoParameter PARAM_TAX_LINEAGE;
    QuelmoParameter PARAM_MAJORITY;
    QuelmoParameter PARAM_VOTE_MODE;
    QuelmoParameter PARAM_PAIRING_DUMMY_MODE;
    QuelmoParameter PARAM_PAIRING_MODE;
    QuelmoParameter PARAM_REPORT_MODE;
    QuelmoParameter PARAM_NCBI_TAX_DUMP;
    QuelmoParameter PARAM_TAX_MAPPING_FILE;
    QuelmoParameter PARAM_TAX_MAPPING_MODE;
    QuelmoParameter PARAM_TAX_DB_MODE;
    QuelmoParameter PARAM_EXPANSION_MODE;
    QuelmoParameter PARAM_EXPAND_FILTER_CLUSTERS;
    QuelmoParameter PARAM_LCA_MODE;
    QuelmoParameter PARAM_TAX_OUTPUT_MODE;
    QuelmoParameter PARAM_SUBDB_MODE;
    QuelmoParameter PARAM_ID_MODE;
    QuelmoParameter PARAM_TAR_INCLUDE;
    QuelmoParameter PARAM_TAR_EXCLUDE;
    QuelmoParameter PARAM_UNPACK_SUFFIX;
    QuelmoParameter PARAM_UNPACK_NAME_MODE;
    QuelmoParameter PARAM_H;
    QuelmoParameter PARAM_HELP;

    std::vector<EmbeddedMatrix> substitutionMatrices;

    // Option lists of the modules and workflows.
    std::vector<QuelmoParameter *> prefilter;
    std::vector<QuelmoParameter *> ungappedprefilter;
    std::vector<QuelmoParameter *> gappedprefilter;
    std::vector<QuelmoParameter *> clust;
    std::vector<QuelmoParameter *> noOptions;
    std::vector<QuelmoParameter *> onlyVerbosity;
    std::vector<QuelmoParameter *> view;
    std::vector<QuelmoParameter *> verbosityAndCompression;
    std::vector<QuelmoParameter *> threadsAndVerbosity;
    std::vector<QuelmoParameter *> threadsAndCompression;
    std::vector<QuelmoParameter *> alignall;
    std::vector<QuelmoParameter *> align;
    std::vector<QuelmoParameter *> rescorediagonal;
    std::vector<QuelmoParameter *> alignbykmer;
    std::vector<QuelmoParameter *> convertprofiledb;
    std::vector<QuelmoParameter *> sequence2profile;
    std::vector<QuelmoParameter *> result2profile;
    std::vector<QuelmoParameter *> result2msa;
    std::vector<QuelmoParameter *> result2dnamsa;
    std::vector<QuelmoParameter *> filtera3m;
    std::vector<QuelmoParameter *> filterresult;
    std::vector<QuelmoParameter *> convertmsa;
    std::vector<QuelmoParameter *> msa2profile;
    std::vector<QuelmoParameter *> createtsv;
    std::vector<QuelmoParameter *> result2stats;
    std::vector<QuelmoParameter *> extractorfs;
    std::vector<QuelmoParameter *> extractframes;
    std::vector<QuelmoParameter *> orftocontig;
    std::vector<QuelmoParameter *> reverseseq;
    std::vector<QuelmoParameter *> splitdb;
    std::vector<QuelmoParameter *> splitsequence;
    std::vector<QuelmoParameter *> masksequence;
    std::vector<QuelmoParameter *> indexdb;
    std::vector<QuelmoParameter *> kmerindexdb;
    std::vector<QuelmoParameter *> convertalis;
    std::vector<QuelmoParameter *> createdb;
    std::vector<QuelmoParameter *> makepaddedseqdb;
    std::vector<QuelmoParameter *> convert2fasta;
    std::vector<QuelmoParameter *> result2flat;
    std::vector<QuelmoParameter *> result2repseq;
    std::vector<QuelmoParameter *> gff2db;
    std::vector<QuelmoParameter *> clusthash;
    std::vector<QuelmoParameter *> kmermatcher;
    std::vector<QuelmoParameter *> kmersearch;
    std::vector<QuelmoParameter *> countkmer;
    std::vector<QuelmoParameter *> translatenucs;
    std::vector<QuelmoParameter *> swapresults;
    std::vector<QuelmoParameter *> swapdb;
    std::vector<QuelmoParameter *> createseqfiledb;
    std::vector<QuelmoParameter *> filterdb;
    std::vector<QuelmoParameter *> offsetalignment;
    std::vector<QuelmoParameter *> proteinaln2nucl;
    std::vector<QuelmoParameter *> subtractdbs;
    std::vector<QuelmoParameter *> setextendeddbtype;
    std::vector<QuelmoParameter *> diffseqdbs;
    std::vector<QuelmoParameter *> concatdbs;
    std::vector<QuelmoParameter *> mergedbs;
    std::vector<QuelmoParameter *> summarizeheaders;
    std::vector<QuelmoParameter *> prefixid;
    std::vector<QuelmoParameter *> summarizeresult;
    std::vector<QuelmoParameter *> summarizetabs;
    std::vector<QuelmoParameter *> extractdomains;
    std::vector<QuelmoParameter *> createclusearchdb;
    std::vector<QuelmoParameter *> extractalignedregion;
    std::vector<QuelmoParameter *> convertkb;
    std::vector<QuelmoParameter *> tsv2db;
    std::vector<QuelmoParameter *> lca;
    std::vector<QuelmoParameter *> majoritylca;
    std::vector<QuelmoParameter *> addtaxonomy;
    std::vector<QuelmoParameter *> taxonomyreport;
    std::vector<QuelmoParameter *> filtertaxdb;
    std::vector<QuelmoParameter *> filtertaxseqdb;
    std::vector<QuelmoParameter *> aggregatetax;
    std::vector<QuelmoParameter *> aggregatetaxweights;
    std::vector<QuelmoParameter *> createsubdb;
    std::vector<QuelmoParameter *> renamedbkeys;
    std::vector<QuelmoParameter *> createtaxdb;
    std::vector<QuelmoParameter *> profile2pssm;
    std::vector<QuelmoParameter *> profile2neff;
    std::vector<QuelmoParameter *> profile2consensus;
    std::vector<QuelmoParameter *> besthitperset;
    std::vector<QuelmoParameter *> combinepvalperset;
    std::vector<QuelmoParameter *> mergeresultsbyset;
    std::vector<QuelmoParameter *> expandaln;
    std::vector<QuelmoParameter *> expand2profile;
    std::vector<QuelmoParameter *> pairaln;
    std::vector<QuelmoParameter *> sortresult;
    std::vector<QuelmoParameter *> databases;
    std::vector<QuelmoParameter *> tar2db;
    std::vector<QuelmoParameter *> unpackdb;
    std::vector<QuelmoParameter *> appenddbtoindex;
    std::vector<QuelmoParameter *> touchdb;
    std::vector<QuelmoParameter *> gpuserver;
    std::vector<QuelmoParameter *> tsv2exprofiledb;
    std::vector<QuelmoParameter *> searchWorkflow;
    std::vector<QuelmoParameter *> linsearchWorkflow;
    std::vector<QuelmoParameter *> easyLinsearchWorkflow;
    std::vector<QuelmoParameter *> easySearchWorkflow;
    std::vector<QuelmoParameter *> createindex;
    std::vector<QuelmoParameter *> createlinindex;
    std::vector<QuelmoParameter *> tessalyWorkflow;
    std::vector<QuelmoParameter *> easyTessalyWorkflow;
    std::vector<QuelmoParameter *> clusterWorkflow;
    std::vector<QuelmoParameter *> easyClusterWorkflow;
    std::vector<QuelmoParameter *> taxonomy;
    std::vector<QuelmoParameter *> easyTaxonomy;
    std::vector<QuelmoParameter *> multihitdb;
    std::vector<QuelmoParameter *> multihitsearch;
    std::vector<QuelmoParameter *> clusterUpdateSearch;
    std::vector<QuelmoParameter *> clusterUpdateClust;
    std::vector<QuelmoParameter *> clusterUpdate;
    std::vector<QuelmoParameter *> mapWorkflow;
    std::vector<QuelmoParameter *> enrich;

  private:
    void buildOptionLists();
    // Every descriptor in unique-id order, and the defaults of the text
    // options as setDefaults left them (keyed by unique id).
    std::vector<QuelmoParameter *> registry;
    std::map<int, std::string> textDefaults;
};

void initParameterSingleton();

#endif
