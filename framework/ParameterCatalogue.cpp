// The option catalogue: registers the descriptor of every option (name,
// display name, help text, value type, value member, validation pattern,
// categories) in unique-id order, and gives every option its default. Data
// only; parsing, rendering and checks live in the other Parameter*.cpp files.
#include <climits>
#include <cstdlib>
#include <unistd.h>

#include "Debug.h"
#include "Parameters.h"
#include "Util.h"
#include "embedded_data.h"

// Builds the single option object on first use and fills in the option values. getInstance()
// creates it on demand; the constructor binds each descriptor to the member that holds its value,
// publishes itself in instance, lists the descriptors in registry and then runs setDefaults().
// Most defaults are literals, while the thread count, the launcher prefix and the two GPU switches
// depend on the environment. The last step walks registry and saves the text defaults, so registry
// has to be filled first and the text members assigned before that walk.
Parameters *Parameters::instance = nullptr;

// May run only while no instance exists, because the constructor aborts on a second object.
// getInstance() keeps to this by testing the pointer first.
void initParameterSingleton() {
    // The constructor stores itself in Parameters::instance; it is never freed.
    new Parameters();
}

// Gives every caller the same object, so a value changed through one reference is seen through all
// others. The null test takes no lock, so the first call has to be finished before several threads
// call in.
Parameters &Parameters::getInstance() {
    if (instance == nullptr) {
        initParameterSingleton();
    }
    return *instance;
}

// Each descriptor gets the address of its value member, not a value; the values arrive later in
// setDefaults(). The typeid must name the real type of that member, because the value is kept as
// an untyped pointer and cast back according to the type. A new option needs four things that
// agree: the next free id, a descriptor here, its address at that same index in registry, and a
// default in setDefaults(). For example, -k has id 1 and stands at registry[1].
Parameters::Parameters()
    : passThroughArgs(nullptr), passThroughCount(0),
      PARAM_S(0, "-s", "Sensitivity", "Sensitivity: 1.0 faster; 4.0 fast; 7.5 sensitive", typeid(float), &sensitivity,
              "^[0-9]*(\\.[0-9]+)?$", CAT_PREFILTER),
      PARAM_K(1, "-k", "k-mer length", "k-mer length (0: automatically set to optimum)", typeid(int), &kmerSize,
              "^[0-9]{1}[0-9]*$", CAT_PREFILTER | CAT_KMERMATCHER | CAT_EXPERT),
      PARAM_TARGET_SEARCH_MODE(2, "--target-search-mode", "Target search mode",
                               "Target search mode (0: similar k-mers, 1: only exact k-mers of the target)",
                               typeid(int), &targetSearchMode, "^[0-1]{1}$",
                               CAT_PREFILTER | CAT_KMERMATCHER | CAT_EXPERT),
      PARAM_THREADS(3, "--threads", "Threads", "Number of threads to run on (default: every online processor)",
                    typeid(int), &threads, "^[1-9]{1}[0-9]*$", CAT_COMMON),
      PARAM_COMPRESSED(4, "--compressed", "Compressed", "Compress the entries of the output database (0: no, 1: yes)",
                       typeid(int), &compressed, "^[0-1]{1}$", CAT_COMMON),
      PARAM_ALPH_SIZE(5, "--alph-size", "Alphabet size", "Size of the reduced alphabet used for k-mers (2 to 21)",
                      typeid(MultiParam<NuclAA<int>>), &alphSize, "", CAT_PREFILTER | CAT_KMERMATCHER | CAT_EXPERT),
      PARAM_MAX_SEQ_LEN(6, "--max-seq-len", "Max sequence length", "Sequences longer than this are cut to this length",
                        typeid(size_t), &maxSeqLen, "^[0-9]{1}[0-9]*", CAT_COMMON | CAT_EXPERT),
      PARAM_DIAG_SCORE(7, "--diag-score", "Diagonal scoring",
                       "Score the diagonals of k-mer matches without gaps in the prefilter", typeid(bool), &diagScore,
                       "", CAT_PREFILTER | CAT_EXPERT),
      PARAM_EXACT_KMER_MATCHING(8, "--exact-kmer-matching", "Exact k-mer matching",
                                "Match only identical k-mers (0: similar k-mers too, 1: exact only)", typeid(int),
                                &exactKmerMatching, "^[0-1]{1}$", CAT_PREFILTER | CAT_EXPERT),
      PARAM_MASK(9, "--mask", "Mask residues",
                 "Low-complexity masking with tantan before the k-mer search (0: off, 1: on)", typeid(int), &mask,
                 "^[0-1]{1}", CAT_PREFILTER | CAT_EXPERT),
      PARAM_MASK_PROB(10, "--mask-prob", "Mask residues probability",
                      "Mask a residue when its low-complexity probability is above this value", typeid(float),
                      &maskProb, "^0(\\.[0-9]+)?|^1(\\.0+)?$", CAT_PREFILTER | CAT_EXPERT),
      PARAM_MASK_LOWER_CASE(11, "--mask-lower-case", "Mask lower case residues",
                            "Leave lower-case residues out of the k-mer search (0: keep, 1: mask)", typeid(int),
                            &maskLowerCase, "^[0-1]{1}", CAT_PREFILTER | CAT_EXPERT),
      PARAM_MASK_N_REPEAT(12, "--mask-n-repeat", "Mask lower letter repeating N times",
                          "Mask runs of one letter longer than this (0: off)", typeid(int), &maskNRepeat,
                          "^[0-9]{1}[0-9]*$", CAT_PREFILTER | CAT_EXPERT),
      PARAM_MIN_UNGAPPED_SCORE(13, "--min-ungapped-score", "Minimum diagonal score",
                               "Keep a candidate only when its best ungapped diagonal scores above this", typeid(int),
                               &minUngappedScore, "^[0-9]{1}[0-9]*$", CAT_PREFILTER | CAT_EXPERT),
      PARAM_K_SCORE(14, "--k-score", "k-score",
                    "Score threshold for similar k-mers (default: chosen from the sensitivity)",
                    typeid(MultiParam<SeqProf<int>>), &kScore, "^[0-9]{1}[0-9]*$", CAT_PREFILTER | CAT_EXPERT),
      PARAM_MAX_SEQS(15, "--max-seqs", "Max results per query",
                     "Most candidates per query that pass the prefilter (more is more sensitive)", typeid(size_t),
                     &maxSeqs, "^[1-9]{1}[0-9]*$", CAT_PREFILTER),
      PARAM_SPLIT(16, "--split", "Split database",
                  "Split input into N equally distributed chunks. 0: set the best split automatically", typeid(int),
                  &split, "^[0-9]{1}[0-9]*$", CAT_PREFILTER | CAT_EXPERT),
      PARAM_SPLIT_MODE(17, "--split-mode", "Split mode",
                       "0: split target db; 1: split query db; 2: auto, depending on main memory", typeid(int),
                       &splitMode, "^[0-2]{1}$", CAT_PREFILTER | CAT_EXPERT),
      PARAM_SPLIT_MEMORY_LIMIT(
          18, "--split-memory-limit", "Split memory limit",
          "Set max memory per split. E.g. 800B, 5K, 10M, 1G. Default (0) to all available system memory",
          typeid(ByteParser), &splitMemoryLimit, "^(0|[1-9]{1}[0-9]*(B|K|M|G|T)?)$",
          CAT_PREFILTER | CAT_COMMON | CAT_EXPERT),
      PARAM_DISK_SPACE_LIMIT(19, "--disk-space-limit", "Disk space limit",
                             "Set max disk space to use for reverse profile searches. E.g. 800B, 5K, 10M, 1G. Default "
                             "(0) to all available disk space in the temp folder",
                             typeid(ByteParser), &diskSpaceLimit, "^(0|[1-9]{1}[0-9]*(B|K|M|G|T)?)$",
                             CAT_PREFILTER | CAT_COMMON | CAT_EXPERT),
      PARAM_SPLIT_AA(20, "--split-aa", "Split by amino acid",
                     "Choose split boundaries by residue count instead of entry count", typeid(bool), &splitAa, "$",
                     CAT_EXPERT),
      PARAM_SUB_MAT(21, "--sub-mat", "Substitution matrix", "Substitution matrix file",
                    typeid(MultiParam<NuclAA<std::string>>), &subMat, "", CAT_COMMON | CAT_EXPERT),
      PARAM_SEED_SUB_MAT(22, "--seed-sub-mat", "Seed substitution matrix",
                         "Substitution matrix file for k-mer generation", typeid(MultiParam<NuclAA<std::string>>),
                         &seedSubMat, "", CAT_PREFILTER | CAT_EXPERT),
      PARAM_COMP_BIAS_CORR(23, "--comp-bias-corr", "Compositional bias",
                           "Correct scores for local composition bias (0: off, 1: on)", typeid(int), &compBiasCorr,
                           "^[0-1]{1}$", CAT_PREFILTER | CAT_ALIGN | CAT_PROFILE | CAT_EXPERT),
      PARAM_COMP_BIAS_CORR_SCALE(24, "--comp-bias-corr-scale", "Compositional bias",
                                 "Scale of the composition bias correction (0.0 to 1.0)", typeid(float),
                                 &compBiasCorrScale, "^0(\\.[0-9]+)?|^1(\\.0+)?$",
                                 CAT_PREFILTER | CAT_ALIGN | CAT_PROFILE | CAT_EXPERT),
      PARAM_SPACED_KMER_MODE(25, "--spaced-kmer-mode", "Spaced k-mers",
                             "0: use consecutive positions in k-mers; 1: use spaced k-mers", typeid(int),
                             &spacedKmerMode, "^[0-1]{1}", CAT_PREFILTER | CAT_EXPERT),
      PARAM_REMOVE_TMP_FILES(26, "--remove-tmp-files", "Remove temporary files",
                             "Remove the intermediate files of the run when it ends", typeid(bool), &removeTmpFiles, "",
                             CAT_COMMON | CAT_EXPERT),
      PARAM_ADD_SELF_MATCHES(27, "--add-self-matches", "Include identical seq. id.",
                             "Add every query's match with itself (used for clustering)", typeid(bool), &addSelfMatches,
                             "", CAT_PREFILTER | CAT_ALIGN | CAT_EXPERT),
      PARAM_DB_LOAD_MODE(28, "--db-load-mode", "Preload mode",
                         "Database preload mode 0: auto, 1: fread, 2: mmap, 3: mmap+touch", typeid(int), &dbLoadMode,
                         "[0-3]{1}", CAT_COMMON | CAT_EXPERT),
      PARAM_SPACED_KMER_PATTERN(29, "--spaced-kmer-pattern", "Spaced k-mer pattern",
                                "Own spaced k-mer pattern of 1 (used) and 0 (skipped) positions", typeid(std::string),
                                &spacedKmerPattern, "^1[01]*1$", CAT_PREFILTER | CAT_EXPERT),
      PARAM_LOCAL_TMP(30, "--local-tmp", "Local temporary path",
                      "Directory for temporary files that are only needed on this machine", typeid(std::string),
                      &localTmp, "", CAT_PREFILTER | CAT_EXPERT),
      PARAM_ALIGNMENT_MODE(31, "--alignment-mode", "Alignment mode",
                           "How to compute the alignment:\n0: automatic\n1: only score and end_pos\n2: also start_pos "
                           "and cov\n3: also seq.id\n4: only ungapped alignment",
                           typeid(int), &alignmentMode, "^[0-5]{1}$", CAT_ALIGN),
      PARAM_ALIGNMENT_OUTPUT_MODE(
          32, "--alignment-output-mode", "Alignment mode",
          "How to compute the alignment:\n0: automatic\n1: only score and end_pos\n2: also start_pos and cov\n3: also "
          "seq.id\n4: only ungapped alignment\n5: score only (output) cluster format",
          typeid(int), &alignmentOutputMode, "^[0-1]{1}$", CAT_ALIGN),
      PARAM_E(33, "-e", "E-value threshold", "List matches below this E-value (range 0.0-inf)", typeid(double),
              &evalThr, "^([-+]?[0-9]*\\.?[0-9]+([eE][-+]?[0-9]+)?)|[0-9]*(\\.[0-9]+)?$", CAT_ALIGN),
      PARAM_C(34, "-c", "Coverage threshold",
              "List matches above this fraction of aligned (covered) residues (see --cov-mode)", typeid(float), &covThr,
              "^0(\\.[0-9]+)?|^1(\\.0+)?$", CAT_ALIGN | CAT_KMERMATCHER),
      PARAM_COV_MODE(35, "--cov-mode", "Coverage mode",
                     "0: coverage of query and target\n1: coverage of target\n2: coverage of query\n3: target seq. "
                     "length has to be at least x% of query length\n4: query seq. length has to be at least x% of "
                     "target length\n5: short seq. needs to be at least x% of the other seq. length",
                     typeid(int), &covMode, "^[0-5]{1}$", CAT_ALIGN),
      PARAM_SEQ_ID_MODE(36, "--seq-id-mode", "Seq. id. mode", "0: alignment length 1: shorter, 2: longer sequence",
                        typeid(int), &seqIdMode, "^[0-2]{1}$", CAT_ALIGN),
      PARAM_MAX_REJECTED(37, "--max-rejected", "Max reject",
                         "Stop aligning a query after this many rejected candidates", typeid(int), &maxRejected,
                         "^[1-9]{1}[0-9]*$", CAT_ALIGN),
      PARAM_MAX_ACCEPT(38, "--max-accept", "Max accept", "Stop aligning a query after this many accepted alignments",
                       typeid(int), &maxAccept, "^[1-9]{1}[0-9]*$", CAT_ALIGN),
      PARAM_A(39, "-a", "Add backtrace", "Keep the alignment backtrace (needed for alignment columns of convertalis)",
              typeid(bool), &addBacktrace, "", CAT_ALIGN),
      PARAM_REALIGN(40, "--realign", "Realign hits",
                    "Realign accepted hits to get shorter alignments (scores and E-values stay)", typeid(bool),
                    &realign, "", CAT_ALIGN | CAT_EXPERT),
      PARAM_MIN_SEQ_ID(41, "--min-seq-id", "Seq. id. threshold",
                       "List matches with at least this sequence identity (0.0 to 1.0)", typeid(float), &minSeqId,
                       "^0(\\.[0-9]+)?|1(\\.0+)?$", CAT_ALIGN),
      PARAM_MIN_ALN_LEN(42, "--min-aln-len", "Min alignment length", "List matches with at least this alignment length",
                        typeid(int), &minAlnLen, "^[0-9]{1}[0-9]*$", CAT_ALIGN),
      PARAM_SCORE_BIAS(43, "--score-bias", "Score bias",
                       "Bias added to every substitution score of the alignment (bits)", typeid(float), &scoreBias,
                       "^-?[0-9]*(\\.[0-9]+)?$", CAT_ALIGN | CAT_EXPERT),
      PARAM_REALIGN_SCORE_BIAS(44, "--realign-score-bias", "Realign score bias", "Extra score bias for the realignment",
                               typeid(float), &realignScoreBias, "^-?[0-9]*(\\.[0-9]+)?$", CAT_ALIGN | CAT_EXPERT),
      PARAM_REALIGN_MAX_SEQS(45, "--realign-max-seqs", "Realign max seqs", "Realign at most this many hits per query",
                             typeid(int), &realignMaxSeqs, "^[0-9]{1}[0-9]*$", CAT_ALIGN | CAT_EXPERT),
      PARAM_CORR_SCORE_WEIGHT(46, "--corr-score-weight", "Correlation score weight",
                              "Weight of the backtrace correlation score added to the alignment score", typeid(float),
                              &corrScoreWeight, "^-?[0-9]*(\\.[0-9]+)?$", CAT_ALIGN | CAT_EXPERT),
      PARAM_ALT_ALI(47, "--alt-ali", "Alternative alignments", "Report up to this many alternative alignments per pair",
                    typeid(int), &altAli, "^[0-9]{1}[0-9]*$", CAT_ALIGN),
      PARAM_GAP_OPEN(48, "--gap-open", "Gap open cost", "Gap open cost", typeid(MultiParam<NuclAA<int>>), &gapOpen,
                     "^[0-9]{1}[0-9]*$", CAT_ALIGN | CAT_EXPERT),
      PARAM_GAP_EXTEND(49, "--gap-extend", "Gap extension cost", "Gap extension cost", typeid(MultiParam<NuclAA<int>>),
                       &gapExtend, "^[0-9]{1}[0-9]*$", CAT_ALIGN | CAT_EXPERT),
      PARAM_ZDROP(50, "--zdrop", "Zdrop",
                  "Stop extending a nucleotide alignment once its score falls this far below the best", typeid(int),
                  &zdrop, "^[0-9]{1}[0-9]*$", CAT_ALIGN | CAT_EXPERT),
      PARAM_CLUSTER_MODE(51, "--cluster-mode", "Cluster mode",
                         "0: Set-Cover (greedy)\n1: Connected component (BLASTclust)\n2,3: Greedy clustering by "
                         "sequence length (CDHIT)",
                         typeid(int), &clusterMode, "[0-3]{1}$", CAT_CLUST),
      PARAM_CLUSTER_STEPS(52, "--cluster-steps", "Cascaded clustering steps",
                          "Number of cascaded clustering steps, from low sensitivity up to -s", typeid(int),
                          &clusterSteps, "^[1-9]{1}$", CAT_CLUST | CAT_EXPERT),
      PARAM_SINGLE_STEP_CLUSTERING(53, "--single-step-clustering", "Single step clustering",
                                   "Cluster in one step instead of the cascade", typeid(bool), &singleStepClustering,
                                   "", CAT_CLUST),
      PARAM_CLUSTER_REASSIGN(54, "--cluster-reassign", "Cluster reassign",
                             "Move members that miss the criteria of their cluster after the cascade\nto a cluster "
                             "whose representative they match",
                             typeid(bool), &clusterReassign, "", CAT_CLUST),
      PARAM_MAX_ITERATIONS(55, "--max-iterations", "Max connected component depth",
                           "Depth limit of the breadth-first search of connected-component clustering", typeid(int),
                           &maxIterations, "^[1-9]{1}[0-9]*$", CAT_CLUST | CAT_EXPERT),
      PARAM_SIMILARITY_TYPE(56, "--similarity-type", "Similarity type",
                            "Type of score used for clustering. 1: alignment score 2: sequence identity", typeid(int),
                            &similarityType, "^[1-2]{1}$", CAT_CLUST | CAT_EXPERT),
      PARAM_V(57, "-v", "Verbosity", "Verbosity level: 0: quiet, 1: +errors, 2: +warnings, 3: +info", typeid(int),
              &verbosity, "^[0-3]{1}$", CAT_COMMON),
      PARAM_GPU(58, "--gpu", "Use GPU", "Run the search on GPUs when possible (0: no, 1: yes)", typeid(int), &gpu,
                "^[0-1]{1}$", CAT_COMMON),
      PARAM_GPU_SERVER(59, "--gpu-server", "Use GPU server", "Hand queries to a running gpuserver (0: no, 1: yes)",
                       typeid(int), &gpuServer, "^[0-1]{1}$", CAT_COMMON),
      PARAM_GPU_SERVER_WAIT_TIMEOUT(60, "--gpu-server-wait-timeout", "Wait for GPU server",
                                    "Wait for GPU server for 0: don't wait -1: no wait limit: >0 this many seconds",
                                    typeid(int), &gpuServerWaitTimeout, "^-?[0-9]+", CAT_COMMON),
      PARAM_FORMAT_MODE(
          61, "--format-mode", "Alignment format",
          "Output format:\n0: BLAST-TAB\n1: SAM\n2: BLAST-TAB + query/db length\n3: Pretty HTML\n4: BLAST-TAB + column "
          "headers\nBLAST-TAB (0) and BLAST-TAB + column headers (4) support custom output formats (--format-output)",
          typeid(int), &formatMode, "^[0-4]{1}$", CAT_MISC),
      PARAM_FORMAT_OUTPUT(62, "--format-output", "Format alignment output",
                          "Choose comma separated list of output columns from: "
                          "query,target,evalue,gapopen,pident,fident,nident,qstart,qend,qlen\ntstart,tend,tlen,alnlen,"
                          "raw,bits,cigar,qseq,tseq,qheader,theader,qaln,taln,qframe,tframe,mismatch,qcov,tcov\nqset,"
                          "qsetid,tset,tsetid,taxid,taxname,taxlineage,qorfstart,qorfend,torfstart,torfend,ppos",
                          typeid(std::string), &formatOutput, "", CAT_MISC),
      PARAM_DB_OUTPUT(63, "--db-output", "Database output", "Write a result database instead of a flat text file",
                      typeid(bool), &dbOutput, "", CAT_EXPERT),
      PARAM_RESCORE_MODE(64, "--rescore-mode", "Rescore mode",
                         "Rescore diagonals with:\n0: Hamming distance\n1: local alignment (score only)\n2: local "
                         "alignment\n3: global alignment\n4: longest alignment fulfilling window quality criterion",
                         typeid(int), &rescoreMode, "^[0-4]{1}$", CAT_MISC),
      PARAM_WRAPPED_SCORING(65, "--wrapped-scoring", "Allow wrapped scoring",
                            "Score a nucleotide query doubled, so that diagonals may wrap around its ends",
                            typeid(bool), &wrappedScoring, "", CAT_ALIGN | CAT_EXPERT),
      PARAM_FILTER_HITS(66, "--filter-hits", "Remove hits by seq. id. and coverage",
                        "Drop hits below the sequence identity and coverage thresholds", typeid(bool), &filterHits, "",
                        CAT_EXPERT),
      PARAM_SORT_RESULTS(67, "--sort-results", "Sort results",
                         "Sort results: 0: no sorting, 1: sort by E-value (Alignment) or seq.id. (Hamming)",
                         typeid(int), &sortResults, "^[0-1]{1}$", CAT_EXPERT),
      PARAM_MSA_FORMAT_MODE(
          68, "--msa-format-mode", "MSA format mode",
          "Format MSA as: 0: binary cA3M DB\n1: binary ca3m w. consensus DB\n2: aligned FASTA DB\n3: aligned FASTA w. "
          "header summary\n4: STOCKHOLM flat file\n5: A3M format\n6: A3M format w. alignment info",
          typeid(int), &msaFormatMode, "^[0-6]{1}$", CAT_MISC),
      PARAM_ALLOW_DELETION(69, "--allow-deletion", "Allow deletions", "Keep deletions in the MSA", typeid(bool),
                           &allowDeletion, "", CAT_MISC),
      PARAM_SUMMARY_PREFIX(70, "--summary-prefix", "Summary prefix", "Prefix of the cluster summary",
                           typeid(std::string), &summaryPrefix, "", CAT_EXPERT),
      PARAM_SKIP_QUERY(71, "--skip-query", "Skip query", "Leave the query sequence out of the output", typeid(bool),
                       &skipQuery, "", CAT_EXPERT),
      PARAM_IDENTIFIER_FIELD(
          72, "--identifier-field", "Identifier field",
          "Field from STOCKHOLM comments for choosing the MSA identifier: 0: ID, 1: AC. If the respective comment does "
          "not exist, the name of the first sequence will become the identifier",
          typeid(int), &identifierField, "^[0-1]{1}$", CAT_COMMON),
      PARAM_MATCH_MODE(73, "--match-mode", "Match mode",
                       "0: Columns that have a residue in the first sequence are kept, 1: columns that have a residue "
                       "in --match-ratio of all sequences are kept",
                       typeid(int), &matchMode, "^(0|1)$", CAT_PROFILE),
      PARAM_MATCH_RATIO(74, "--match-ratio", "Match ratio",
                        "Keep the columns in which at least this fraction of sequences has a residue", typeid(float),
                        &matchRatio, "^0(\\.[0-9]+)?|1(\\.0+)?$", CAT_PROFILE),
      PARAM_MASK_PROFILE(75, "--mask-profile", "Mask profile",
                         "Mask low-complexity regions of the profile's query sequence (0: no, 1: yes)", typeid(int),
                         &maskProfile, "^[0-1]{1}$", CAT_PROFILE | CAT_EXPERT),
      PARAM_E_PROFILE(76, "--e-profile", "Profile E-value threshold",
                      "Take matches below this E-value into the profile", typeid(double), &eProfile,
                      "^([-+]?[0-9]*\\.?[0-9]+([eE][-+]?[0-9]+)?)|([0-9]*(\\.[0-9]+)?)$", CAT_PROFILE),
      PARAM_FILTER_MSA(77, "--filter-msa", "Filter MSA", "Filter the MSA (0: no, 1: yes)", typeid(int), &filterMsa,
                       "^[0-1]{1}$", CAT_PROFILE | CAT_EXPERT),
      PARAM_MAX_SEQ_ID(78, "--max-seq-id", "Maximum seq. id. threshold",
                       "Filter MSA rows by maximum pairwise sequence identity (0.0 to 1.0)", typeid(float), &maxSeqId,
                       "^0(\\.[0-9]+)?|1(\\.0+)?$", CAT_PROFILE | CAT_EXPERT),
      PARAM_QSC(79, "--qsc", "Minimum score per column",
                "Filter MSA rows by minimum score per aligned column against the query", typeid(float), &qsc,
                "^\\-*[0-9]*(\\.[0-9]+)?$", CAT_PROFILE | CAT_EXPERT),
      PARAM_QID(80, "--qid", "Minimum seq. id.",
                "Reduce diversity of output MSAs using min.seq. identity with query sequences "
                "[0.0,1.0]\nAlternatively, can be a list of multiple thresholds:\nE.g.: 0.15,0.30,0.50 to defines "
                "filter buckets of ]0.15-0.30] and ]0.30-0.50]",
                typeid(std::string), &qid, "", CAT_PROFILE | CAT_EXPERT),
      PARAM_COV(81, "--cov", "Minimum coverage",
                "Filter MSA rows by minimum fraction of query residues they cover (0.0 to 1.0)", typeid(float), &cov,
                "^0(\\.[0-9]+)?|1(\\.0+)?$", CAT_PROFILE | CAT_EXPERT),
      PARAM_DIFF(82, "--diff", "Select N most diverse seqs",
                 "Keep at least this many of the most diverse sequences per block of 50 columns", typeid(int), &diff,
                 "^[0-9]{1}[0-9]*$", CAT_PROFILE | CAT_EXPERT),
      PARAM_FILTER_MIN_ENABLE(83, "--filter-min-enable", "Use filter only at N seqs",
                              "Filter only MSAs with more than this many sequences (0: always)", typeid(int),
                              &filterMinEnable, "^[0-9]{1}[0-9]*$", CAT_PROFILE | CAT_EXPERT),
      PARAM_WG(84, "--wg", "Global sequence weighting", "Weight sequences globally when computing the profile",
               typeid(bool), &wg, "", CAT_PROFILE | CAT_EXPERT),
      PARAM_PSEUDO_CNT_MODE(85, "--pseudo-cnt-mode", "Pseudo count mode",
                            "use 0: substitution-matrix or 1: context-specific pseudocounts", typeid(int),
                            &pseudoCntMode, "^[0-1]{1}$", CAT_PROFILE | CAT_EXPERT),
      PARAM_PCA(86, "--pca", "Pseudo count a", "Admixture strength of the pseudo-counts",
                typeid(MultiParam<PseudoCounts>), &pca, "^[0-9]*(\\.[0-9]+)?$", CAT_PROFILE | CAT_EXPERT),
      PARAM_PCB(87, "--pcb", "Pseudo count b", "Neff at which the pseudo-count admixture is half its maximum",
                typeid(MultiParam<PseudoCounts>), &pcb, "^[0-9]*(\\.[0-9]+)?$", CAT_PROFILE | CAT_EXPERT),
      PARAM_PROFILE_OUTPUT_MODE(88, "--profile-output-mode", "Profile output mode",
                                "Profile output mode: 0: binary log-odds 1: human-readable frequencies", typeid(int),
                                &profileOutputMode, "^[0-1]{1}$", CAT_PROFILE | CAT_EXPERT),
      PARAM_NEFF(89, "--neff", "Neff", "Neff of the context-state profile (1.0 to 20.0)", typeid(float), &neff,
                 "^[0-9]*(\\.[0-9]+)?$", CAT_PROFILE),
      PARAM_TAU(90, "--tau", "Tau", "Mixing weight of the context-state pseudo-counts (0.0 to 1.0)", typeid(float),
                &tau, "[0-9]*(\\.[0-9]+)?$", CAT_PROFILE),
      PARAM_TARGET_COLUMN(91, "--target-column", "Target column",
                          "Column of the target key (0: the entries have no target)", typeid(int), &targetColumn,
                          "^[0-9]*$", CAT_MISC),
      PARAM_FIRST_SEQ_AS_REPR(92, "--first-seq-as-repr", "First sequence as representative",
                              "Take the first member of each cluster as its representative", typeid(bool),
                              &firstSeqAsRepr, "", CAT_MISC),
      PARAM_FULL_HEADER(93, "--full-header", "Add full header", "Write the full header in place of the key",
                        typeid(bool), &fullHeader, "", CAT_MISC),
      PARAM_IDX_SEQ_SRC(94, "--idx-seq-src", "Sequence source",
                        "0: auto, 1: split/translated sequences, 2: input sequences", typeid(int), &idxSeqSrc,
                        "^[0-2]{1}$", CAT_MISC),
      PARAM_STAT(95, "--stat", "Statistics to be computed",
                 "One of: linecount, mean, min, max, doolittle, charges, seqlen, firstline", typeid(std::string), &stat,
                 "", CAT_MISC),
      PARAM_KMER_PER_SEQ(96, "--kmer-per-seq", "k-mers per sequence", "Number of k-mers taken from each sequence",
                         typeid(int), &kmerPerSeq, "^[1-9]{1}[0-9]*$", CAT_KMERMATCHER),
      PARAM_KMER_PER_SEQ_SCALE(97, "--kmer-per-seq-scale", "Scale k-mers per sequence",
                               "Add this fraction of the sequence length to the k-mers per sequence",
                               typeid(MultiParam<NuclAA<float>>), &kmerPerSeqScale, "^0(\\.[0-9]+)?|1(\\.0+)?$",
                               CAT_KMERMATCHER),
      PARAM_INCLUDE_ONLY_EXTENDABLE(98, "--include-only-extendable", "Include only extendable",
                                    "Keep only k-mer matches that can be extended", typeid(bool),
                                    &includeOnlyExtendable, "", CAT_KMERMATCHER),
      PARAM_IGNORE_MULTI_KMER(99, "--ignore-multi-kmer", "Skip repeating k-mers",
                              "Skip k-mers that occur more than once in a sequence", typeid(bool), &ignoreMultiKmer, "",
                              CAT_KMERMATCHER | CAT_EXPERT),
      PARAM_HASH_SHIFT(100, "--hash-shift", "Shift hash", "Shift of the k-mer hash function", typeid(int), &hashShift,
                       "^[1-9]{1}[0-9]*$", CAT_KMERMATCHER | CAT_EXPERT),
      PARAM_PICK_N_SIM_KMER(101, "--pick-n-sim-kmer", "Add N similar to search",
                            "Add this many similar k-mers to the search", typeid(int), &pickNSimKmer,
                            "^[1-9]{1}[0-9]*$", CAT_KMERMATCHER | CAT_EXPERT),
      PARAM_ADJUST_KMER_LEN(102, "--adjust-kmer-len", "Adjust k-mer length",
                            "Choose the k-mer length by its specificity (nucleotides only)", typeid(bool),
                            &adjustKmerLen, "", CAT_KMERMATCHER | CAT_EXPERT),
      PARAM_RESULT_DIRECTION(103, "--result-direction", "Result direction", "result is 0: query, 1: target centric",
                             typeid(int), &resultDirection, "^[0-1]{1}$", CAT_KMERMATCHER | CAT_EXPERT),
      PARAM_WEIGHTS(104, "--weights", "Weight file name",
                    "File of weights that rank sequences when clusters are formed", typeid(std::string), &weights, "",
                    CAT_KMERMATCHER | CAT_EXPERT),
      PARAM_CLUSTER_WEIGHT_THRESHOLD(105, "--cluster-weight-threshold", "Cluster Weight threshold",
                                     "Weight threshold for choosing cluster representatives", typeid(float),
                                     &clusterWeightThreshold, "^[0-9]*(\\.[0-9]+)?$", CAT_KMERMATCHER | CAT_EXPERT),
      PARAM_MPI_RUNNER(106, "--mpi-runner", "MPI runner",
                       "Prefix for running heavy steps under a launcher (e.g. \"mpirun -np 8\")", typeid(std::string),
                       &mpiRunner, "", CAT_COMMON | CAT_EXPERT),
      PARAM_FORCE_REUSE(
          107, "--force-reuse", "Force restart with latest tmp",
          "Resume from the run directory that tmp/latest points to, ignoring changed options and versions",
          typeid(bool), &forceReuse, "", CAT_COMMON | CAT_EXPERT),
      PARAM_NUM_ITERATIONS(108, "--num-iterations", "Search iterations", "Number of iterations of the profile search",
                           typeid(int), &numIterations, "^[1-9]{1}[0-9]*$", CAT_PROFILE),
      PARAM_START_SENS(109, "--start-sens", "Start sensitivity", "Sensitivity of the first search step", typeid(float),
                       &startSens, "^[0-9]*(\\.[0-9]+)?$", CAT_MISC),
      PARAM_SENS_STEPS(110, "--sens-steps", "Search steps", "Number of search steps from --start-sens up to -s",
                       typeid(int), &sensSteps, "^[1-9]{1}$", CAT_MISC),
      PARAM_PREFILTER_MODE(111, "--prefilter-mode", "Prefilter mode",
                           "prefilter mode: 0: kmer/ungapped 1: ungapped, 2: nofilter, 3: ungapped&gapped", typeid(int),
                           &prefilterMode, "^[0-3]{1}$", CAT_MISC),
      PARAM_EXHAUSTIVE_SEARCH(112, "--exhaustive-search", "Exhaustive search mode",
                              "Search a large profile database by swapping query and target", typeid(bool),
                              &exhaustiveSearch, "", CAT_PROFILE | CAT_EXPERT),
      PARAM_EXHAUSTIVE_SEARCH_FILTER(113, "--exhaustive-search-filter", "Filter results during exhaustive search",
                                     "Filter results during the exhaustive search (0: no, 1: yes)", typeid(int),
                                     &exhaustiveSearchFilter, "^[0-1]{1}$", CAT_ALIGN | CAT_EXPERT),
      PARAM_STRAND(114, "--strand", "Strand selection",
                   "Strand selection only works for DNA/DNA search 0: reverse, 1: forward, 2: both", typeid(int),
                   &strand, "^[0-2]{1}$", CAT_EXPERT),
      PARAM_ORF_FILTER(115, "--orf-filter", "ORF filter",
                       "Prefilter the query ORFs with a quick search first (0: no, 1: yes)\nUsed only for nucleotide "
                       "against protein classification\nShort reads may do better without it",
                       typeid(int), &orfFilter, "^[0-1]{1}$", CAT_MISC),
      PARAM_ORF_FILTER_S(116, "--orf-filter-s", "ORF filter sensitivity", "Sensitivity of the ORF prefilter search",
                         typeid(float), &orfFilterS, "^[0-9]*(\\.[0-9]+)?$", CAT_MISC),
      PARAM_ORF_FILTER_E(117, "--orf-filter-e", "ORF filter e-value", "E-value threshold of the ORF prefilter search",
                         typeid(double), &orfFilterE, "^([-+]?[0-9]*\\.?[0-9]+([eE][-+]?[0-9]+)?)|[0-9]*(\\.[0-9]+)?$",
                         CAT_MISC),
      PARAM_LCA_SEARCH(118, "--lca-search", "LCA search mode", "Search for LCA candidates in a faster way",
                       typeid(bool), &lcaSearch, "", CAT_PROFILE | CAT_EXPERT),
      PARAM_TRANSLATION_MODE(119, "--translation-mode", "Translation mode",
                             "Translation AA seq from nucleotide by 0: ORFs, 1: full reading frames", typeid(int),
                             &translationMode, "^[0-1]{1}$", CAT_MISC),
      PARAM_GREEDY_BEST_HITS(120, "--greedy-best-hits", "Greedy best hits",
                             "Pick best hits greedily until the query is covered", typeid(bool), &greedyBestHits, "",
                             CAT_MISC),
      PARAM_MIN_LENGTH(121, "--min-length", "Min codons in orf", "Shortest ORF to report, in codons", typeid(int),
                       &minLength, "^[1-9]{1}[0-9]*$", CAT_MISC),
      PARAM_MAX_LENGTH(122, "--max-length", "Max codons in length", "Longest ORF to report, in codons", typeid(int),
                       &maxLength, "^[1-9]{1}[0-9]*$", CAT_MISC),
      PARAM_MAX_GAPS(123, "--max-gaps", "Max orf gaps", "Reject an ORF after this many gaps or unknown residues",
                     typeid(int), &maxGaps, "^(0|[1-9]{1}[0-9]*)$", CAT_MISC),
      PARAM_CONTIG_START_MODE(124, "--contig-start-mode", "Contig start mode",
                              "Contig start can be 0: incomplete, 1: complete, 2: both", typeid(int), &contigStartMode,
                              "^[0-2]{1}", CAT_MISC),
      PARAM_CONTIG_END_MODE(125, "--contig-end-mode", "Contig end mode",
                            "Contig end can be 0: incomplete, 1: complete, 2: both", typeid(int), &contigEndMode,
                            "^[0-2]{1}", CAT_MISC),
      PARAM_ORF_START_MODE(126, "--orf-start-mode", "Orf start mode",
                           "Orf fragment can be 0: from start to stop, 1: from any to stop, 2: from last encountered "
                           "start to stop (no start in the middle)",
                           typeid(int), &orfStartMode, "^[0-2]{1}", CAT_MISC),
      PARAM_FORWARD_FRAMES(127, "--forward-frames", "Forward frames",
                           "Frames of the forward strand to use, comma separated", typeid(std::string), &forwardFrames,
                           "", CAT_MISC),
      PARAM_REVERSE_FRAMES(128, "--reverse-frames", "Reverse frames",
                           "Frames of the reverse strand to use, comma separated", typeid(std::string), &reverseFrames,
                           "", CAT_MISC),
      PARAM_USE_ALL_TABLE_STARTS(129, "--use-all-table-starts", "Use all table starts",
                                 "Accept every start codon of the genetic code, not only ATG", typeid(bool),
                                 &useAllTableStarts, "", CAT_MISC),
      PARAM_TRANSLATE(130, "--translate", "Translate orf", "Translate the ORFs into amino acids (0: no, 1: yes)",
                      typeid(int), &translate, "^[0-1]{1}", CAT_MISC),
      PARAM_CREATE_LOOKUP(131, "--create-lookup", "Create lookup", "Write a .lookup file for the output (may be large)",
                          typeid(int), &createLookup, "^[0-1]{1}", CAT_EXPERT),
      PARAM_CHECK_COMPATIBLE(
          132, "--check-compatible", "Check compatible",
          "0: Always recreate index, 1: Check if recreating index is needed, 2: Fail if index is incompatible",
          typeid(int), &checkCompatible, "^[0-2]{1}$", CAT_MISC),
      PARAM_SEARCH_TYPE(
          133, "--search-type", "Search type",
          "Search type 0: auto 1: amino acid, 2: translated, 3: nucleotide, 4: translated nucleotide alignment",
          typeid(int), &searchType, "^[0-4]{1}", CAT_MISC),
      PARAM_INDEX_SUBSET(
          134, "--index-subset", "Index subset",
          "Create specialized index with subset of entries\n0: normal index\n1: index without headers\n2: index "
          "without prefiltering data\n4: index without aln (for cluster db)\nFlags can be combined bit wise",
          typeid(int), &indexSubset, "^[0-7]{1}", CAT_EXPERT),
      PARAM_INDEX_DBSUFFIX(135, "--index-dbsuffix", "Index dbsuffix", "Suffix of the database inside the index",
                           typeid(std::string), &indexDbsuffix, "", CAT_HIDDEN),
      PARAM_USE_FASTA_HEADER(136, "--use-fasta-header", "Use fasta header",
                             "Key the entries by the identifiers of their FASTA headers", typeid(bool), &useFastaHeader,
                             "", CAT_MISC),
      PARAM_ID_OFFSET(137, "--id-offset", "Offset of numeric ids", "Add this offset to every numeric key of the output",
                      typeid(int), &idOffset, "^(0|[1-9]{1}[0-9]*)$", CAT_MISC),
      PARAM_DBTYPE(138, "--dbtype", "Database type", "Database type 0: auto, 1: amino acid 2: nucleotides", typeid(int),
                   &dbtype, "[0-2]{1}", CAT_MISC),
      PARAM_CREATEDB_MODE(
          139, "--createdb-mode", "Createdb mode",
          "Createdb mode 0: copy data, 1: soft link data and write new index (works only with single line fasta/q)",
          typeid(int), &createdbMode, "^[0-1]{1}$", CAT_MISC),
      PARAM_SHUFFLE(140, "--shuffle", "Shuffle input database", "Shuffle the order of the input entries", typeid(bool),
                    &shuffle, "", CAT_MISC),
      PARAM_WRITE_LOOKUP(141, "--write-lookup", "Write lookup file",
                         "Write a .lookup file with key, identifier and file number (0: no, 1: yes)", typeid(int),
                         &writeLookup, "^[0-1]{1}", CAT_EXPERT),
      PARAM_USE_HEADER_FILE(142, "--use-header-file", "Use header DB",
                            "Take the keys from the header database instead of the sequences", typeid(bool),
                            &useHeaderFile, "", CAT_MISC),
      PARAM_EXTENDED_DBTYPE(143, "--extended-dbtype", "Extended dbtype", "Extended type flags to set on the database",
                            typeid(int), &extendedDbtype, "^[0-4]{1}", CAT_MISC),
      PARAM_SEQUENCE_OVERLAP(144, "--sequence-overlap", "Overlap between sequences",
                             "Residues shared by neighbouring pieces of a split sequence", typeid(int),
                             &sequenceOverlap, "^(0|[1-9]{1}[0-9]*)$", CAT_MISC),
      PARAM_SEQUENCE_SPLIT_MODE(145, "--sequence-split-mode", "Sequence split mode",
                                "Sequence split mode 0: copy data, 1: soft link data and write new index,", typeid(int),
                                &sequenceSplitMode, "^[0-1]{1}$", CAT_MISC),
      PARAM_HEADERS_SPLIT_MODE(146, "--headers-split-mode", "Header split mode",
                               "Header split mode: 0: split position, 1: original header", typeid(int),
                               &headersSplitMode, "^[0-1]{1}$", CAT_MISC),
      PARAM_DB_SUFFIX_LIST(147, "--db-suffix-list", "Database suffixes",
                           "Comma-separated suffixes of companion databases to process as well", typeid(std::string),
                           &dbSuffixList, "", CAT_MISC),
      PARAM_GFF_TYPE(148, "--gff-type", "GFF type", "Comma-separated feature types of the GFF file to use",
                     typeid(std::string), &gffType, "", CAT_MISC),
      PARAM_TRANSLATION_TABLE(
          149, "--translation-table", "Translation table",
          "1) CANONICAL, 2) VERT_MITOCHONDRIAL, 3) YEAST_MITOCHONDRIAL, 4) MOLD_MITOCHONDRIAL, 5) "
          "INVERT_MITOCHONDRIAL, 6) CILIATE\n9) FLATWORM_MITOCHONDRIAL, 10) EUPLOTID, 11) PROKARYOTE, 12) ALT_YEAST, "
          "13) ASCIDIAN_MITOCHONDRIAL, 14) ALT_FLATWORM_MITOCHONDRIAL\n15) BLEPHARISMA, 16) "
          "CHLOROPHYCEAN_MITOCHONDRIAL, 21) TREMATODE_MITOCHONDRIAL, 22) SCENEDESMUS_MITOCHONDRIAL\n23) "
          "THRAUSTOCHYTRIUM_MITOCHONDRIAL, 24) PTEROBRANCHIA_MITOCHONDRIAL, 25) GRACILIBACTERIA, 26) PACHYSOLEN, 27) "
          "KARYORELICT, 28) CONDYLOSTOMA\n 29) MESODINIUM, 30) PERTRICH, 31) BLASTOCRITHIDIA",
          typeid(int), &translationTable, "^[1-9]{1}[0-9]*$", CAT_MISC | CAT_EXPERT),
      PARAM_ADD_ORF_STOP(150, "--add-orf-stop", "Add orf stop",
                         "Add a stop symbol '*' to ORFs with a complete start and end", typeid(bool), &addOrfStop, "",
                         CAT_MISC),
      PARAM_MIN_SEQUENCES(151, "--min-sequences", "Min sequences",
                          "Write only clusters with at least this many sequences", typeid(int), &minSequences,
                          "^[1-9]{1}[0-9]*$", CAT_MISC),
      PARAM_MAX_SEQUENCES(152, "--max-sequences", "Max sequences",
                          "Write only clusters with at most this many sequences", typeid(int), &maxSequences,
                          "^[1-9]{1}[0-9]*$", CAT_MISC),
      PARAM_VQ_FORMAT(153, "--vq-format", "VQ format", "Write the output in VQ format", typeid(bool), &vqFormat, "",
                      CAT_MISC),
      PARAM_FILTER_COLUMN(154, "--filter-column", "Filter column", "Column to filter on", typeid(int), &filterColumn,
                          "^[1-9]{1}[0-9]*$", CAT_MISC),
      PARAM_COLUMN_TO_TAKE(155, "--column-to-take", "Column to take",
                           "Column of the joined entry to take (-1: the whole line)", typeid(int), &columnToTake,
                           "^(-1|0|[1-9]{1}[0-9]*)$", CAT_MISC),
      PARAM_FILTER_REGEX(156, "--filter-regex", "Filter regex",
                         "Keep lines whose filter column matches this regular expression", typeid(std::string),
                         &filterRegex, "^.*$", CAT_MISC),
      PARAM_POSITIVE_FILTER(
          157, "--positive-filter", "Positive filter",
          "With --filter-file: keep the lines that are in the file (true) or those that are not (false)", typeid(bool),
          &positiveFilter, "", CAT_MISC),
      PARAM_FILTER_FILE(158, "--filter-file", "Filter file", "File of values to filter by, one per line",
                        typeid(std::string), &filterFile, "", CAT_MISC),
      PARAM_FILTER_EXPRESSION(159, "--filter-expression", "Filter expression",
                              "Keep lines for which this arithmetic expression over the columns is true",
                              typeid(std::string), &filterExpression, "", CAT_MISC),
      PARAM_MAPPING_FILE(160, "--mapping-file", "Mapping file", "TSV file mapping the keys of the database to new keys",
                         typeid(std::string), &mappingFile, "", CAT_MISC),
      PARAM_TRIM_TO_ONE_COLUMN(161, "--trim-to-one-column", "Trim to one column",
                               "Write only the column given by --filter-column", typeid(bool), &trimToOneColumn, "",
                               CAT_MISC),
      PARAM_EXTRACT_LINES(162, "--extract-lines", "Extract N lines",
                          "Keep only the first N lines of each entry (0: all lines)",
                          // 0, the default, must pass too, or no parameter string that
                          // holds the default could be read back.
                          typeid(int), &extractLines, "^(0|[1-9]{1}[0-9]*)$", CAT_MISC),
      PARAM_COMPARISON_OPERATOR(163, "--comparison-operator", "Numerical comparison operator",
                                "Filter by comparing each entry row numerically by using the le) less-than-equal, ge) "
                                "greater-than-equal or e) equal operator",
                                typeid(std::string), &comparisonOperator, "", CAT_MISC),
      PARAM_COMPARISON_VALUE(164, "--comparison-value", "Numerical comparison value",
                             "Value that each line is compared with", typeid(double), &comparisonValue, "^.*$",
                             CAT_MISC),
      PARAM_SORT_ENTRIES(165, "--sort-entries", "Sort entries",
                         "Sort column set by --filter-column, by 0: no sorting, 1: increasing, 2: decreasing, 3: "
                         "random shuffle, 4: priority",
                         typeid(int), &sortEntries, "^[0-4]{1}$", CAT_MISC),
      PARAM_BEATS_FIRST(166, "--beats-first", "Beats first",
                        "Keep the lines that compare well with the first line of the entry", typeid(bool), &beatsFirst,
                        "", CAT_MISC),
      PARAM_JOIN_DB(167, "--join-db", "join to DB", "Join the entries of this database by the key in the filter column",
                    typeid(std::string), &joinDb, "", CAT_MISC),
      PARAM_SIMPLE_BEST_HIT(168, "--simple-best-hit", "Use simple best hit",
                            "Update the P-value from the best hit alone instead of the two best hits", typeid(bool),
                            &simpleBestHit, "", CAT_MISC),
      PARAM_ALPHA(169, "--alpha", "Alpha", "Alpha of the P-value combination", typeid(float), &alpha,
                  "^0(\\.[0-9]+)?|^1(\\.0+)?$", CAT_MISC),
      PARAM_AGGREGATION_MODE(170, "--aggregation-mode", "Aggregation mode",
                             "Combined P-values computed from 0: multi-hit, 1: minimum of all P-values, 2: "
                             "product-of-P-values, 3: truncated product",
                             typeid(int), &aggregationMode, "^[0-4]{1}$", CAT_MISC),
      PARAM_PRESERVE_KEYS(171, "--preserve-keys", "Preserve the keys",
                          "Keep the keys of both databases (they must be distinct)", typeid(bool), &preserveKeys, "",
                          CAT_MISC),
      PARAM_TAKE_LARGER_ENTRY(172, "--take-larger-entry", "Take the larger entry",
                              "Keep only the larger of two entries with the same key", typeid(bool), &takeLargerEntry,
                              "", CAT_MISC),
      PARAM_CHAIN_ALIGNMENTS(173, "--chain-alignments", "Chain overlapping alignments",
                             "Join overlapping alignments into one (0: no, 1: yes)", typeid(int), &chainAlignments,
                             "^[0-1]{1}", CAT_EXPERT),
      PARAM_MERGE_QUERY(174, "--merge-query", "Merge query",
                        "Merge the ORFs or pieces of a query into one entry (0: no, 1: yes)", typeid(int), &mergeQuery,
                        "^[0-1]{1}", CAT_EXPERT),
      PARAM_OUTPUT_DBTYPE(175, "--output-dbtype", "Output database type",
                          "Set database type for resulting database: Amino acid sequences 0, Nucl. seq. 1, Profiles 2, "
                          "Alignment result 5, Clustering result 6, Prefiltering result 7, Taxonomy result 8, Indexed "
                          "database 9, cA3M MSAs 10, FASTA or A3M MSAs 11, Generic database 12, Omit dbtype file 13, "
                          "Bi-directional prefiltering result 14, Offsetted headers 15",
                          typeid(int), &outputDbtype, "^(0|[1-9]{1}[0-9]*)$", CAT_MISC),
      PARAM_USE_SEQ_ID(176, "--use-seq-id", "Match sequences by their ID",
                       "Match old and new sequences by their identifiers", typeid(bool), &useSeqId, "", CAT_MISC),
      PARAM_PREFIX(177, "--prefix", "Prefix", "Text put in front of every entry", typeid(std::string), &prefix, "",
                   CAT_MISC),
      PARAM_TSV(178, "--tsv", "Tsv", "Write tab-separated output", typeid(bool), &tsv, "", CAT_MISC),
      PARAM_HEADER_TYPE(179, "--header-type", "Header type", "Header Type: 1: Halvern, 2: Ostrelle", typeid(int),
                        &headerType, "[1-2]{1}", CAT_MISC),
      PARAM_PREFIXES(180, "--prefixes", "Merge prefixes", "Comma-separated prefixes, one per merged database",
                     typeid(std::string), &prefixes, "", CAT_EXPERT),
      PARAM_MERGE_STOP_EMPTY(181, "--merge-stop-empty", "Stop merge after empty",
                             "Stop merging an entry at the first empty input entry", typeid(bool), &mergeStopEmpty, "",
                             CAT_EXPERT),
      PARAM_OVERLAP(182, "--overlap", "Overlap threshold", "Largest overlap allowed between covered regions",
                    typeid(float), &overlap, "^[0-9]*(\\.[0-9]+)?$", CAT_MISC),
      PARAM_MSA_TYPE(183, "--msa-type", "MSA type", "MSA Type: 0: cA3M, 1: A3M, 2: FASTA", typeid(int), &msaType,
                     "^[0-2]{1}$", CAT_MISC),
      PARAM_EXTRACT_MODE(184, "--extract-mode", "Extract mode", "Extract from 1: Query, 2: Target", typeid(int),
                         &extractMode, "^[1-2]{1}$", CAT_MISC),
      PARAM_KB_COLUMNS(185, "--kb-columns", "UniprotKB columns", "Indices of the UniProtKB columns to extract",
                       typeid(std::string), &kbColumns, "", CAT_MISC),
      PARAM_RECOVER_DELETED(186, "--recover-deleted", "Recover deleted",
                            "Find and put back sequences deleted since the old clustering", typeid(bool),
                            &recoverDeleted, "", CAT_MISC),
      PARAM_TAXON_LIST(187, "--taxon-list", "Selected taxa",
                       "Taxon ids to select, comma separated; an expression of ids is accepted too",
                       typeid(std::string), &taxonList, "", CAT_MISC),
      PARAM_ID_LIST(188, "--id-list", "Selected entries with key", "Entry keys to select, comma separated",
                    typeid(std::string), &idList, "", CAT_MISC),
      PARAM_IDX_ENTRY_TYPE(189, "--idx-entry-type", "Index entry type",
                           "0: sequence, 1: src sequence, 2: header, 3: src header", typeid(int), &idxEntryType,
                           "^[0-3]{1}$", CAT_MISC),
      PARAM_PICK_ID_FROM(190, "--pick-id-from", "Extract mode", "Query 1, Target 2", typeid(int), &pickIdFrom,
                         "^[1-2]{1}$", CAT_MISC),
      PARAM_LCA_RANKS(191, "--lca-ranks", "LCA ranks", "Add a column for each of these ranks (comma separated)",
                      typeid(std::string), &lcaRanks, "", CAT_MISC),
      PARAM_BLACKLIST(192, "--blacklist", "Taxon blacklist",
                      "Taxa ignored when computing the LCA, as id:name, comma separated", typeid(std::string),
                      &blacklist, "([0-9]+,)?[0-9]+", CAT_MISC),
      PARAM_TAX_LINEAGE(193, "--tax-lineage", "Column with taxonomic lineage",
                        "0: don't show, 1: add all lineage names, 2: add all lineage taxids", typeid(int), &taxLineage,
                        "^[0-2]{1}$", CAT_MISC),
      PARAM_MAJORITY(194, "--majority", "Majority threshold", "Fraction of the weight that the chosen taxon must hold",
                     typeid(float), &majority, "^0(\\.[0-9]+)?|^1(\\.0+)?$", CAT_MISC),
      PARAM_VOTE_MODE(195, "--vote-mode", "Vote mode",
                      "Mode of assigning weights to compute majority. 0: uniform, 1: minus log E-value, 2: score",
                      typeid(int), &voteMode, "^[0-2]{1}$", CAT_MISC),
      PARAM_PAIRING_DUMMY_MODE(
          196, "--pairing-dummy-mode", "Include dummy pairing",
          "0: dont include, 1: include - an entry that will cause result2msa to write a gap only line", typeid(int),
          &pairingDummyMode, "^[0-1]{1}$", CAT_EXPERT),
      PARAM_PAIRING_MODE(197, "--pairing-mode", "Pairing mode",
                         "0: pair maximal per species, 1: pair only if all chains are covered per species", typeid(int),
                         &pairingMode, "^[0-1]{1}$", CAT_EXPERT),
      PARAM_REPORT_MODE(198, "--report-mode", "Report mode", "Taxonomy report mode 0: Kraken 1: Krona", typeid(int),
                        &reportMode, "^[0-1]{1}$", CAT_MISC),
      PARAM_NCBI_TAX_DUMP(199, "--ncbi-tax-dump", "NCBI tax dump directory",
                          "Directory with the NCBI taxonomy dump (nodes.dmp, names.dmp, merged.dmp)",
                          typeid(std::string), &ncbiTaxDump, "", CAT_MISC),
      PARAM_TAX_MAPPING_FILE(200, "--tax-mapping-file", "Taxonomy mapping file",
                             "File that maps sequence identifiers to taxon ids", typeid(std::string), &taxMappingFile,
                             "", CAT_MISC),
      PARAM_TAX_MAPPING_MODE(201, "--tax-mapping-mode", "Taxonomy mapping mode",
                             "Map taxonomy based on sequence database 0: .lookup file 1: .source file", typeid(int),
                             &taxMappingMode, "^[0-1]{1}$", CAT_MISC),
      PARAM_TAX_DB_MODE(
          202, "--tax-db-mode", "Taxonomy db mode",
          "Create taxonomy database as: 0: .dmp flat files (human readable) 1: binary dump (faster readin)",
          typeid(int), &taxDbMode, "^[0-1]{1}$", CAT_MISC),
      PARAM_EXPANSION_MODE(
          203, "--expansion-mode", "Expansion mode",
          "Update score, E-value, and sequence identity by 0: input alignment 1: rescoring the inferred backtrace",
          typeid(int), &expansionMode, "^[0-2]{1}$", CAT_MISC),
      PARAM_EXPAND_FILTER_CLUSTERS(204, "--expand-filter-clusters", "Expand filter clusters",
                                   "Filter each target cluster while expanding (0: no, 1: yes)", typeid(int),
                                   &expandFilterClusters, "^[0-1]{1}$", CAT_MISC),
      PARAM_LCA_MODE(205, "--lca-mode", "LCA mode",
                     "LCA Mode 1: single search LCA , 2/3: approximate 2bLCA, 4: top hit", typeid(int), &lcaMode,
                     "^[1-4]{1}$", CAT_MISC),
      PARAM_TAX_OUTPUT_MODE(206, "--tax-output-mode", "Taxonomy output mode",
                            "0: output LCA, 1: output alignment 2: output both", typeid(int), &taxOutputMode,
                            "^[0-2]{1}$", CAT_MISC),
      PARAM_SUBDB_MODE(207, "--subdb-mode", "Subdb mode", "Subdb mode 0: copy data 1: soft link data and write index",
                       typeid(int), &subdbMode, "^[0-1]{1}$", CAT_MISC),
      PARAM_ID_MODE(208, "--id-mode", "Database ID mode",
                    "Select DB entries based on 0: database keys, 1: FASTA identifiers (.lookup)", typeid(int), &idMode,
                    "^[0-1]{1}$", CAT_MISC),
      PARAM_TAR_INCLUDE(209, "--tar-include", "Tar Inclusion Regex",
                        "Take the archive members whose names match this regular expression", typeid(std::string),
                        &tarInclude, "^.*$", CAT_MISC),
      PARAM_TAR_EXCLUDE(210, "--tar-exclude", "Tar Exclusion Regex",
                        "Skip the archive members whose names match this regular expression", typeid(std::string),
                        &tarExclude, "^.*$", CAT_MISC),
      PARAM_UNPACK_SUFFIX(211, "--unpack-suffix", "Unpack suffix", "Suffix added to every unpacked file name",
                          typeid(std::string), &unpackSuffix, "^.*$", CAT_MISC),
      PARAM_UNPACK_NAME_MODE(212, "--unpack-name-mode", "Unpack name mode",
                             "Name unpacked files by 0: DB key, 1: accession (through .lookup)", typeid(int),
                             &unpackNameMode, "^[0-1]{1}$", CAT_MISC),
      PARAM_H(213, "-h", "Help", "Show the help of the command", typeid(bool), &help, "", CAT_HIDDEN),
      PARAM_HELP(214, "--help", "Help", "Show the help of the command", typeid(bool), &help, "", CAT_HIDDEN) {
    // Checked before anything is published, so a second construction cannot replace the object to
    // which other code already holds references.
    if (instance != nullptr) {
        Debug(Debug::ERROR) << "Parameter instance already exists!\n";
        // abort() stops at once, without unwinding or static destructors, so nothing runs on with
        // a half-built second object.
        abort();
    }
    // Set before the calls below, so that code reached from them can already use getInstance().
    // With the pointer still null, such a call would start another construction.
    instance = this;
    // The position of an entry equals its unique id: index 0 is -s, index 33 is -e and index 214
    // is --help, 215 entries in all. Inserting an entry in the middle shifts all later ones away
    // from their ids. The entries point at members of this very object, so a copied Parameters
    // would still refer to the descriptors of the first one.
    registry = {&PARAM_S,
                &PARAM_K,
                &PARAM_TARGET_SEARCH_MODE,
                &PARAM_THREADS,
                &PARAM_COMPRESSED,
                &PARAM_ALPH_SIZE,
                &PARAM_MAX_SEQ_LEN,
                &PARAM_DIAG_SCORE,
                &PARAM_EXACT_KMER_MATCHING,
                &PARAM_MASK,
                &PARAM_MASK_PROB,
                &PARAM_MASK_LOWER_CASE,
                &PARAM_MASK_N_REPEAT,
                &PARAM_MIN_UNGAPPED_SCORE,
                &PARAM_K_SCORE,
                &PARAM_MAX_SEQS,
                &PARAM_SPLIT,
                &PARAM_SPLIT_MODE,
                &PARAM_SPLIT_MEMORY_LIMIT,
                &PARAM_DISK_SPACE_LIMIT,
                &PARAM_SPLIT_AA,
                &PARAM_SUB_MAT,
                &PARAM_SEED_SUB_MAT,
                &PARAM_COMP_BIAS_CORR,
                &PARAM_COMP_BIAS_CORR_SCALE,
                &PARAM_SPACED_KMER_MODE,
                &PARAM_REMOVE_TMP_FILES,
                &PARAM_ADD_SELF_MATCHES,
                &PARAM_DB_LOAD_MODE,
                &PARAM_SPACED_KMER_PATTERN,
                &PARAM_LOCAL_TMP,
                &PARAM_ALIGNMENT_MODE,
                &PARAM_ALIGNMENT_OUTPUT_MODE,
                &PARAM_E,
                &PARAM_C,
                &PARAM_COV_MODE,
                &PARAM_SEQ_ID_MODE,
                &PARAM_MAX_REJECTED,
                &PARAM_MAX_ACCEPT,
                &PARAM_A,
                &PARAM_REALIGN,
                &PARAM_MIN_SEQ_ID,
                &PARAM_MIN_ALN_LEN,
                &PARAM_SCORE_BIAS,
                &PARAM_REALIGN_SCORE_BIAS,
                &PARAM_REALIGN_MAX_SEQS,
                &PARAM_CORR_SCORE_WEIGHT,
                &PARAM_ALT_ALI,
                &PARAM_GAP_OPEN,
                &PARAM_GAP_EXTEND,
                &PARAM_ZDROP,
                &PARAM_CLUSTER_MODE,
                &PARAM_CLUSTER_STEPS,
                &PARAM_SINGLE_STEP_CLUSTERING,
                &PARAM_CLUSTER_REASSIGN,
                &PARAM_MAX_ITERATIONS,
                &PARAM_SIMILARITY_TYPE,
                &PARAM_V,
                &PARAM_GPU,
                &PARAM_GPU_SERVER,
                &PARAM_GPU_SERVER_WAIT_TIMEOUT,
                &PARAM_FORMAT_MODE,
                &PARAM_FORMAT_OUTPUT,
                &PARAM_DB_OUTPUT,
                &PARAM_RESCORE_MODE,
                &PARAM_WRAPPED_SCORING,
                &PARAM_FILTER_HITS,
                &PARAM_SORT_RESULTS,
                &PARAM_MSA_FORMAT_MODE,
                &PARAM_ALLOW_DELETION,
                &PARAM_SUMMARY_PREFIX,
                &PARAM_SKIP_QUERY,
                &PARAM_IDENTIFIER_FIELD,
                &PARAM_MATCH_MODE,
                &PARAM_MATCH_RATIO,
                &PARAM_MASK_PROFILE,
                &PARAM_E_PROFILE,
                &PARAM_FILTER_MSA,
                &PARAM_MAX_SEQ_ID,
                &PARAM_QSC,
                &PARAM_QID,
                &PARAM_COV,
                &PARAM_DIFF,
                &PARAM_FILTER_MIN_ENABLE,
                &PARAM_WG,
                &PARAM_PSEUDO_CNT_MODE,
                &PARAM_PCA,
                &PARAM_PCB,
                &PARAM_PROFILE_OUTPUT_MODE,
                &PARAM_NEFF,
                &PARAM_TAU,
                &PARAM_TARGET_COLUMN,
                &PARAM_FIRST_SEQ_AS_REPR,
                &PARAM_FULL_HEADER,
                &PARAM_IDX_SEQ_SRC,
                &PARAM_STAT,
                &PARAM_KMER_PER_SEQ,
                &PARAM_KMER_PER_SEQ_SCALE,
                &PARAM_INCLUDE_ONLY_EXTENDABLE,
                &PARAM_IGNORE_MULTI_KMER,
                &PARAM_HASH_SHIFT,
                &PARAM_PICK_N_SIM_KMER,
                &PARAM_ADJUST_KMER_LEN,
                &PARAM_RESULT_DIRECTION,
                &PARAM_WEIGHTS,
                &PARAM_CLUSTER_WEIGHT_THRESHOLD,
                &PARAM_MPI_RUNNER,
                &PARAM_FORCE_REUSE,
                &PARAM_NUM_ITERATIONS,
                &PARAM_START_SENS,
                &PARAM_SENS_STEPS,
                &PARAM_PREFILTER_MODE,
                &PARAM_EXHAUSTIVE_SEARCH,
                &PARAM_EXHAUSTIVE_SEARCH_FILTER,
                &PARAM_STRAND,
                &PARAM_ORF_FILTER,
                &PARAM_ORF_FILTER_S,
                &PARAM_ORF_FILTER_E,
                &PARAM_LCA_SEARCH,
                &PARAM_TRANSLATION_MODE,
                &PARAM_GREEDY_BEST_HITS,
                &PARAM_MIN_LENGTH,
                &PARAM_MAX_LENGTH,
                &PARAM_MAX_GAPS,
                &PARAM_CONTIG_START_MODE,
                &PARAM_CONTIG_END_MODE,
                &PARAM_ORF_START_MODE,
                &PARAM_FORWARD_FRAMES,
                &PARAM_REVERSE_FRAMES,
                &PARAM_USE_ALL_TABLE_STARTS,
                &PARAM_TRANSLATE,
                &PARAM_CREATE_LOOKUP,
                &PARAM_CHECK_COMPATIBLE,
                &PARAM_SEARCH_TYPE,
                &PARAM_INDEX_SUBSET,
                &PARAM_INDEX_DBSUFFIX,
                &PARAM_USE_FASTA_HEADER,
                &PARAM_ID_OFFSET,
                &PARAM_DBTYPE,
                &PARAM_CREATEDB_MODE,
                &PARAM_SHUFFLE,
                &PARAM_WRITE_LOOKUP,
                &PARAM_USE_HEADER_FILE,
                &PARAM_EXTENDED_DBTYPE,
                &PARAM_SEQUENCE_OVERLAP,
                &PARAM_SEQUENCE_SPLIT_MODE,
                &PARAM_HEADERS_SPLIT_MODE,
                &PARAM_DB_SUFFIX_LIST,
                &PARAM_GFF_TYPE,
                &PARAM_TRANSLATION_TABLE,
                &PARAM_ADD_ORF_STOP,
                &PARAM_MIN_SEQUENCES,
                &PARAM_MAX_SEQUENCES,
                &PARAM_VQ_FORMAT,
                &PARAM_FILTER_COLUMN,
                &PARAM_COLUMN_TO_TAKE,
                &PARAM_FILTER_REGEX,
                &PARAM_POSITIVE_FILTER,
                &PARAM_FILTER_FILE,
                &PARAM_FILTER_EXPRESSION,
                &PARAM_MAPPING_FILE,
                &PARAM_TRIM_TO_ONE_COLUMN,
                &PARAM_EXTRACT_LINES,
                &PARAM_COMPARISON_OPERATOR,
                &PARAM_COMPARISON_VALUE,
                &PARAM_SORT_ENTRIES,
                &PARAM_BEATS_FIRST,
                &PARAM_JOIN_DB,
                &PARAM_SIMPLE_BEST_HIT,
                &PARAM_ALPHA,
                &PARAM_AGGREGATION_MODE,
                &PARAM_PRESERVE_KEYS,
                &PARAM_TAKE_LARGER_ENTRY,
                &PARAM_CHAIN_ALIGNMENTS,
                &PARAM_MERGE_QUERY,
                &PARAM_OUTPUT_DBTYPE,
                &PARAM_USE_SEQ_ID,
                &PARAM_PREFIX,
                &PARAM_TSV,
                &PARAM_HEADER_TYPE,
                &PARAM_PREFIXES,
                &PARAM_MERGE_STOP_EMPTY,
                &PARAM_OVERLAP,
                &PARAM_MSA_TYPE,
                &PARAM_EXTRACT_MODE,
                &PARAM_KB_COLUMNS,
                &PARAM_RECOVER_DELETED,
                &PARAM_TAXON_LIST,
                &PARAM_ID_LIST,
                &PARAM_IDX_ENTRY_TYPE,
                &PARAM_PICK_ID_FROM,
                &PARAM_LCA_RANKS,
                &PARAM_BLACKLIST,
                &PARAM_TAX_LINEAGE,
                &PARAM_MAJORITY,
                &PARAM_VOTE_MODE,
                &PARAM_PAIRING_DUMMY_MODE,
                &PARAM_PAIRING_MODE,
                &PARAM_REPORT_MODE,
                &PARAM_NCBI_TAX_DUMP,
                &PARAM_TAX_MAPPING_FILE,
                &PARAM_TAX_MAPPING_MODE,
                &PARAM_TAX_DB_MODE,
                &PARAM_EXPANSION_MODE,
                &PARAM_EXPAND_FILTER_CLUSTERS,
                &PARAM_LCA_MODE,
                &PARAM_TAX_OUTPUT_MODE,
                &PARAM_SUBDB_MODE,
                &PARAM_ID_MODE,
                &PARAM_TAR_INCLUDE,
                &PARAM_TAR_EXCLUDE,
                &PARAM_UNPACK_SUFFIX,
                &PARAM_UNPACK_NAME_MODE,
                &PARAM_H,
                &PARAM_HELP};
    buildOptionLists();
    // Has to come after registry is filled: its final loop goes over registry to collect the text
    // defaults, and an empty list would leave none saved.
    setDefaults();
}

// Writes the value members directly, without going through the validation patterns, so a changed
// default has to be checked by hand against the pattern of its option. A repeated call puts all
// these members back and reads the environment again.
void Parameters::setDefaults() {
    // The pointer and its count are reset together, so a null pointer is not left beside a count
    // above 0.
    passThroughArgs = nullptr;
    passThroughCount = 0;

    // 4.0 is the step that the help text calls fast. It equals the default of startSens below, so
    // a stepped search starts where a plain one runs unless one of them is changed. The pattern
    // takes digits and a decimal point only: 7.5 passes, -1 and 1e1 do not.
    sensitivity = 4.0f;
    // 0 is a request for the automatic choice and not a length, so a real k has to be settled
    // before this member is used for sizes or offsets.
    kmerSize = 0;
    // This switch and exactKmerMatching below both start at 0, which keeps similar k-mers in play;
    // a 1 in either narrows its kind of matching to exact k-mers.
    targetSearchMode = 0;
    compressed = 0;
    // Amino acids come first and nucleotides second, as in the NuclAA constructor; the text form
    // is "aa:21,nucl:5". A bare "21" on the command line would set both parts to 21, because
    // MultiParam::parse copies a single value into each. 21 is also the top of the range in the
    // help text.
    alphSize = NuclAA<int>(21, 5);
    // The member is registered as size_t, hence the UL literal. A longer sequence is cut, not
    // refused: one of 70000 residues loses 4465 of them.
    maxSeqLen = 65535UL;
    // The ungapped diagonal score that this turns on is the quantity minUngappedScore below is
    // compared with, so the two are best changed with each other in mind.
    diagScore = true;
    exactKmerMatching = 0;
    // Turns on the low-complexity masking for which maskProb, next but one line, gives the
    // threshold; with 0 here that threshold has nothing to act on.
    mask = 1;
    // A residue is masked when its probability is above this value: 0.95 is masked and 0.85 stays.
    // Raising the value masks less, and at 1.0 no probability can exceed it.
    maskProb = 0.9f;
    // Independent of mask: lower-case letters in the input stay in the k-mer search even though
    // low-complexity masking is on.
    maskLowerCase = 0;
    // 0 switches the run test off instead of masking everything. With 5, a run of six equal
    // letters would be masked and a run of five would not, since the run has to be longer than the
    // value.
    maskNRepeat = 0;
    // The bound is exclusive according to the help text: a best diagonal of 15 is dropped and one
    // of 16 is kept.
    minUngappedScore = 15;
    // 2147483647 is INT_MAX, the same value as SeqProf<int>::max, which marks a part that holds no
    // usable number. Here it means that the threshold is still to be chosen from the sensitivity.
    // It survives the text form, because MultiParam::assign refuses only numbers beyond INT_MAX,
    // so "seq:2147483647,prof:2147483647" reads back unchanged.
    kScore = SeqProf<int>(2147483647, 2147483647);
    // A size_t like maxSeqLen. The pattern wants a first digit from 1 to 9, so 0 cannot be entered
    // to mean "no limit"; a wider search needs a larger number.
    maxSeqs = 300UL;
    // 0 leaves the number of chunks open. Together with splitMode 2 on the next line, neither the
    // count nor the side that is split is fixed by default.
    split = 0;
    // 2 decides between target and query splitting by main memory, so splitMemoryLimit below can
    // influence which database is cut.
    splitMode = 2;
    // 0 means all available memory, not none. The option is registered as ByteParser, so its text
    // may carry a unit such as 5K or 10M, while the member itself holds a plain number.
    splitMemoryLimit = 0;
    // The same reading of 0 as for memory, applied to the free space of the temp folder. Only the
    // reverse profile searches named in the help text are bound by it.
    diskSpaceLimit = 0;
    // Boundaries follow the entry count. Four entries of 100, 100, 100 and 900 residues in two
    // chunks then give 200 against 1000 residues; true balances the residues instead.
    splitAa = false;
    // Both names have to occur in substitutionMatrices below to be found among the embedded ones.
    // They are bare names without ":" and matrix text, a form that MatrixText::unserialize returns
    // as a name with empty text.
    subMat = NuclAA<std::string>("blosum62.out", "nucleotide.out");
    // The seed matrix serves k-mer generation only, so it may differ from subMat: here the amino
    // acid part does, while the nucleotide part is the same file.
    seedSubMat = NuclAA<std::string>("VTML80.out", "nucleotide.out");
    // The switch and the scale on the next line work as a pair: on, and at 1.0, the upper end of
    // the scale's range. The scale has no role while the switch is 0.
    compBiasCorr = 1;
    compBiasCorrScale = 1.0f;
    // Spaced k-mers look at positions that need not be neighbours, so a k-mer covers a longer
    // stretch of sequence than k letters. With 0 the span is exactly k.
    spacedKmerMode = 1;
    // Intermediate files stay on disk after the run, so the temp folder grows until someone clears
    // it or this is set.
    removeTmpFiles = false;
    // The help text ties self matches to clustering, where each sequence has to be able to stand
    // in its own cluster; a plain search does not add them.
    addSelfMatches = false;
    // 0 leaves the way of loading open, while 1 to 3 force plain reading, mapping, or mapping with
    // the pages touched in advance.
    dbLoadMode = 0;
    // A pattern given by the user has to start and end with 1: "1101" passes and "1010" is
    // refused. A skipped position at either end would only shift the k-mer or shorten its real
    // span.
    spacedKmerPattern = "";
    localTmp = "";
    // 0 is a placeholder for "choose", so code that branches on the concrete modes 1 to 4 needs it
    // resolved first.
    alignmentMode = 0;
    alignmentOutputMode = 0;
    // A double, so that tiny thresholds such as 1e-100, which a float would round to 0, keep their
    // value. The pattern accepts the exponent form for the same kind of input.
    evalThr = 0.001;
    // 0.0 puts no real demand on coverage, so covMode on the next line makes no difference until
    // -c is raised.
    covThr = 0.0f;
    // Mode 0 tests both sequences. With -c 0.8, an alignment over 90 of 100 query residues and 90
    // of 200 target residues has coverages 0.9 and 0.45: it fails here but would pass in mode 2,
    // which looks at the query alone.
    covMode = 0;
    // The mode picks the divisor of the identity. 40 identical pairs in an alignment of length 50
    // give 0.8 in mode 0, but 0.4 in mode 1 if the shorter sequence has 100 residues. The same
    // minSeqId is therefore stricter or looser depending on this.
    seqIdMode = 0;
    // INT_MAX is out of reach in practice, so no query stops early. The pattern refuses 0, which
    // therefore cannot be used to switch the limit off.
    maxRejected = INT_MAX;
    // The counterpart for accepted alignments, with the same meaning of INT_MAX. Lowering it makes
    // the result depend on the order in which candidates are aligned.
    maxAccept = INT_MAX;
    // The columns cigar, qaln, taln and ppos are marked in the column table as needing a
    // backtrace, so output with them calls for -a. The default column list below has none of them.
    addBacktrace = false;
    // While this is false, realignScoreBias and realignMaxSeqs below describe a step that is not
    // run.
    realign = false;
    // A lower bound of 0.0 lets every identity pass, as does the 0 of minAlnLen on the next line;
    // by default the E-value is the threshold that does the work.
    minSeqId = 0.0f;
    minAlnLen = 0;
    // The bias is added to every substitution score, so its effect grows with length: -0.5 over
    // 100 aligned pairs takes 50 off the total.
    scoreBias = 0.0f;
    // Negative, so each aligned pair scores a little less and weak ends stop paying off, which
    // fits the shorter alignments promised by --realign. The pattern allows one leading minus, so
    // "-0.2" can be read back.
    realignScoreBias = -0.2f;
    // No practical limit, as for maxAccept. Unlike that option, the pattern here also takes 0.
    realignMaxSeqs = INT_MAX;
    // The correlation score is multiplied by this weight before it is added, so 0 leaves the
    // alignment score as it was.
    corrScoreWeight = 0.0f;
    // 0 asks for no alternatives beyond the main alignment of a pair.
    altAli = 0;
    // Amino acids 11, nucleotides 5. To change one part the user has to name both, as in
    // "aa:12,nucl:5": "aa:12" alone is refused, and a bare "12" would raise the nucleotide cost as
    // well.
    gapOpen = NuclAA<int>(11, 5);
    // The same order of parts as gapOpen. Both members hold costs as positive numbers, so code
    // that adds up scores has to subtract them.
    gapExtend = NuclAA<int>(1, 2);
    // Measured from the best score so far: after a best of 120, the extension stops once the score
    // has dropped to about 80. A larger value crosses longer bad stretches at the price of more
    // work.
    zdrop = 40;
    // Greedy set cover. Modes 2 and 3 share one description in the help text, and maxIterations
    // below concerns mode 1 only.
    clusterMode = 0;
    // The pattern takes a single digit from 1 to 9, so nine steps are the most. The steps climb
    // from a low sensitivity up to -s.
    clusterSteps = 3;
    // True replaces the cascade with one step, which leaves clusterSteps without a role.
    singleStepClustering = false;
    // Members can end up in a cluster whose criteria they miss, because the cascade joins clusters
    // step by step. This optional pass moves them, at the cost of extra work after the cascade.
    clusterReassign = false;
    // Caps the depth of the breadth-first search, so a sequence that is linked to the start only
    // through a chain of more than 1000 links falls outside that component.
    maxIterations = 1000;
    // The values start at 1 here, so 0 is not a usable "unset" value for this option; 2 selects
    // sequence identity.
    similarityType = 2;
    // The highest level the pattern allows, so errors, warnings and information are all shown
    // unless the user lowers it.
    verbosity = 3;
    // In seconds, so ten minutes. 0 and -1 are special values: do not wait, and wait without
    // limit. The GPU switches themselves are not set here but near the end of this method, from
    // the environment.
    gpuServerWaitTimeout = 600;
    // Mode 0 is one of the two modes that honour formatOutput on the next line; getOutputFormat()
    // ignores the list in modes 1 and 3.
    formatMode = 0;
    // Each name has to be a keyword of the column table, since getOutputFormat() ends the process
    // on an unknown one. All twelve columns have needs 0, so the default output asks for no
    // sequences, backtrace, headers or taxonomy. Adding ppos alone would switch on both sequences
    // and backtrace.
    formatOutput = "query,target,fident,alnlen,mismatch,gapopen,qstart,qend,tstart,tend,evalue,bits";
    // The default result is flat text, so a later step that wants to open the output as a database
    // has to ask for --db-output.
    dbOutput = false;
    // Hamming distance is the cheapest of the rescoring modes: it compares the letters along one
    // diagonal and looks for neither gaps nor local ends.
    rescoreMode = 0;
    // When on, a query of 100 letters is scored as 200, the sequence followed by itself, so that a
    // diagonal leaving the end goes on at the start. It is meant for nucleotide queries.
    wrappedScoring = false;
    // minSeqId and covThr are both 0 by default, and no hit lies below 0, so turning this on has
    // an effect only once one of them is raised.
    filterHits = false;
    // 0 saves the sorting step; a consumer that relies on the best hit coming first has to set 1.
    sortResults = 0;
    // 2 is an aligned FASTA database. msaType below also uses 2 for FASTA, but the two numberings
    // are separate: 1 means ca3m with consensus here and A3M there.
    msaFormatMode = 2;
    allowDeletion = false;
    summaryPrefix = "cl";
    skipQuery = false;
    // 1 takes the AC comment of a STOCKHOLM entry. An entry without one is named after its first
    // sequence, so names of both kinds can occur in one output.
    identifierField = 1;
    // Mode 0 keeps the columns in which the first sequence has a residue, so the profile is as
    // long as that sequence and matchRatio on the next line is not consulted.
    matchMode = 0;
    // Used in mode 1 only. The bound is inclusive: with 10 sequences, a column with 5 residues is
    // kept and one with 4 is not.
    matchRatio = 0.5f;
    // Applies to the query sequence of a profile and is separate from mask above, so turning one
    // off leaves the other as it is.
    maskProfile = 1;
    // Equal to evalThr but independent of it: that one decides which matches are listed, this one
    // which matches enter the profile. Raising -e alone does not let weaker matches into the
    // profile.
    eProfile = 0.001;
    // Switches on the MSA filter whose limits follow: maxSeqId, qsc, qid, cov and diff.
    // filterMinEnable decides which MSAs are large enough to be filtered at all.
    filterMsa = 1;
    // A limit on redundancy: two rows that are 95 percent identical are too close to both stay,
    // two at 85 percent are not. It is an upper bound, whereas minSeqId is a lower one.
    maxSeqId = 0.9f;
    // A score per aligned column, so the length does not matter: 50 columns with a total of -500
    // average -10 and stay above the limit. The pattern allows a leading minus, which this default
    // needs.
    qsc = -20.0f;
    // Text and not a float, because the option also takes a list such as 0.15,0.30,0.50. Being a
    // std::string, it is also saved in textDefaults below.
    qid = "0.0";
    // No demand on coverage of the query by an MSA row. This is not covThr, which applies to the
    // matches of a search.
    cov = 0.0f;
    // A floor and not a ceiling: at least this many diverse sequences are kept per block of 50
    // columns. Lowering it permits stronger thinning.
    diff = 1000;
    // 0 filters MSAs of any size. With 100, an MSA of 100 sequences would be left alone and one of
    // 101 filtered, since the count has to be larger.
    filterMinEnable = 0;
    wg = false;
    // Mode 0 works from the substitution matrix and mode 1 from context; the pairs pca and pcb
    // below hold one value for each of these two kinds.
    pseudoCntMode = 0;
    // Substitution first, context second, in the order of the PseudoCounts constructor. The text
    // form is "substitution:1.1,context:1.4", and a single number would set both parts alike.
    pca = PseudoCounts(1.1f, 1.4f);
    // Tells where the admixture has fallen to half its maximum: at a Neff of 4.1 for the
    // substitution kind and 5.8 for the context kind. It goes with pca, which sets the strength.
    pcb = PseudoCounts(4.1f, 5.8f);
    // 0 writes binary log-odds, the form for further program steps; 1 is meant for reading by
    // people.
    profileOutputMode = 0;
    // The lowest value of the 1.0 to 20.0 range in the help text, so it can only be raised from
    // here.
    neff = 1.0f;
    // A mixing weight close to its upper end of 1.0, so the context-state pseudo-counts have a
    // strong say in the result.
    tau = 0.9f;
    // The first column holds the target key. 0 is reserved for entries without a target, so the
    // column count starts at 1.
    targetColumn = 1;
    firstSeqAsRepr = false;
    fullHeader = false;
    idxSeqSrc = 0;
    stat = "";
    // The base number for every sequence; kmerPerSeqScale on the next line adds a share that
    // depends on length.
    kmerPerSeq = 21;
    // Amino acids add nothing, nucleotides a fifth of their length. A protein of 300 residues
    // gives 21 + 0 = 21 k-mers, and a nucleotide sequence of 1000 gives 21 + 200 = 221.
    kmerPerSeqScale = NuclAA<float>(0.0f, 0.2f);
    includeOnlyExtendable = false;
    // K-mers that occur several times in one sequence are used as well; leaving them out would
    // lower the number of matches in repetitive sequences.
    ignoreMultiKmer = false;
    // An input of the k-mer hash, so runs whose k-mer choices are to be compared should share the
    // same value. The pattern refuses 0.
    hashShift = 67;
    // 1 is the smallest value that the pattern accepts, so this option cannot be given as 0 on the
    // command line.
    pickNSimKmer = 1;
    // When on, the length is chosen by specificity, and only for nucleotides; a protein run is not
    // affected.
    adjustKmerLen = false;
    // 1 makes the results target centric, so a consumer that expects lists per query has to ask
    // for 0.
    resultDirection = 1;
    weights = "";
    clusterWeightThreshold = 0.9f;
    // When true, the run directory behind tmp/latest is taken up even if options or versions have
    // changed, so finished steps may stem from other settings than the current ones.
    forceReuse = false;
    // One iteration is a single pass, without a search by a profile built from earlier results.
    // The pattern refuses 0.
    numIterations = 1;
    // Matters only with more than one step. It should lie below -s then, because the steps go from
    // here up to -s.
    startSens = 4.0f;
    // One step means no climb at all. With --start-sens 1, -s 7 and three steps, the search would
    // start at 1 and finish at 7 with one step in between.
    sensSteps = 1;
    // The k-mer stage followed by the ungapped one. Mode 2 applies no filter, so the number of
    // alignments then grows with queries times targets.
    prefilterMode = 0;
    exhaustiveSearch = false;
    // Belongs to exhaustiveSearch on the line above and has nothing to filter while that is false.
    exhaustiveSearchFilter = 0;
    // Forward strand only. The numbering starts with reverse, so 0 is not "off" here, and 2 is
    // needed to search both strands.
    strand = 1;
    // Off, so orfFilterS and orfFilterE below are idle until this is 1.
    orfFilter = 0;
    // Half of the default sensitivity of 4.0, because this search is only a quick first look at
    // the query ORFs.
    orfFilterS = 2.0f;
    // Far looser than the 0.001 of evalThr, by a factor of 100000. The quick search should drop
    // only hopeless ORFs and leave the real decision to the main search.
    orfFilterE = 100.0;
    lcaSearch = false;
    // Mode 0 translates ORFs, so the length and start settings below apply; mode 1 takes whole
    // reading frames.
    translationMode = 0;
    greedyBestHits = false;
    // Counted in codons: 30 codons are 90 nucleotides. Raising it removes chance ORFs but also
    // loses short genes and fragments.
    minLength = 30;
    // Also in codons, which makes 98202 nucleotides. An ORF beyond this is left out, so long
    // reading frames depend on it.
    maxLength = 32734;
    // No practical limit on gaps or unknown residues. The pattern lets 0 through, which is the
    // strictest setting and not "off".
    maxGaps = INT_MAX;
    // 2 accepts ORFs whether or not their start lies within the contig, and contigEndMode on the
    // next line does the same for the end. Fragments at contig borders are therefore kept.
    contigStartMode = 2;
    contigEndMode = 2;
    // Mode 1 lets a fragment start at any codon, so a start codon is not required and
    // useAllTableStarts below matters little. Modes 0 and 2 begin at a start codon.
    orfStartMode = 1;
    // All three forward frames; with the three reverse frames on the next line, six frames are
    // read. Both are comma-separated text, so one frame can be picked with "2".
    forwardFrames = "1,2,3";
    reverseFrames = "1,2,3";
    // Only ATG counts as a start, whatever translationTable says; true admits every start codon of
    // the chosen genetic code.
    useAllTableStarts = false;
    // ORFs are written as nucleotides, so a caller that needs proteins must translate them later
    // or set 1.
    translate = 0;
    // A different option from writeLookup below, which is on by default: this one starts at 0
    // because the file may become large.
    createLookup = 0;
    // 0 rebuilds the index each time. 1 reuses a fitting one, and 2 fails instead of rebuilding,
    // which suits runs that must not write an index.
    checkCompatible = 0;
    // 0 leaves the type to be derived, so the concrete types 1 to 4 are what later code has to
    // work with.
    searchType = 0;
    // A set of bits, not a list of modes: 1 leaves out headers, 2 the prefilter data and 4 the
    // alignment data. 3 = 1 + 2 drops the first two, and 7 drops all three. 0 gives the full
    // index.
    indexSubset = 0;
    indexDbsuffix = "";
    useFastaHeader = false;
    // Added to numeric keys, so that databases made apart can be joined without a clash: with
    // 1000, key 5 becomes 1005.
    idOffset = 0;
    dbtype = 0;
    // Copies the data. Mode 1 links to the input instead, so the database then breaks if the input
    // file is moved or changed.
    createdbMode = 0;
    // The entries are not in input order by default, so an entry's position must not be taken for
    // its record number in the input file.
    shuffle = true;
    // The .lookup file ties keys to identifiers. Features that go through it, such as
    // unpackNameMode 1 and taxMappingMode 0 below, rely on it being there.
    writeLookup = 1;
    useHeaderFile = false;
    extendedDbtype = 0;
    // Neighbouring pieces share nothing. With 100, the last 100 residues of one piece appear again
    // at the start of the next, so a match across the cut is not lost.
    sequenceOverlap = 0;
    // Unlike createdbMode and subdbMode, this one links by default: only a new index is written,
    // and the split database depends on the original data file.
    sequenceSplitMode = 1;
    // 0 records the split position in the header, which keeps the pieces of one sequence apart;
    // with 1 they all carry the original header.
    headersSplitMode = 0;
    // A comma-separated list, so further companions are added after a comma and without a space.
    // Giving the option replaces the list, so "_h" has to be repeated to stay in it.
    dbSuffixList = "_h";
    gffType = "";
    // Number 1 of the list in the help text. The numbers there have holes, for example between 6
    // and 9, so they cannot serve as dense array positions.
    translationTable = 1;
    // When on, the '*' goes only to ORFs with both a complete start and a complete end, so its
    // absence marks a fragment.
    addOrfStop = false;
    // 1 and the INT_MAX on the next line bracket every cluster that has a member, so nothing is
    // left out by size. Both bounds are inclusive.
    minSequences = 1;
    maxSequences = INT_MAX;
    vqFormat = false;
    // Columns count from 1, and the pattern refuses 0. Sorting, joining and trimming use this same
    // column, so changing it affects more than the regex filter.
    filterColumn = 1;
    // -1 stands for the whole line. It cannot be 0, because the pattern accepts 0 as a value of
    // its own.
    columnToTake = -1;
    // Matches any line, so the regular expression removes nothing until the user sets one.
    filterRegex = "^.*$";
    // Gives the meaning of --filter-file: true keeps the listed values and false drops them. It
    // does nothing without such a file.
    positiveFilter = true;
    filterFile = "";
    filterExpression = "";
    mappingFile = "";
    trimToOneColumn = false;
    extractLines = 0;
    comparisonOperator = "";
    // Compared with by comparisonOperator on the line above: with "ge" and 0.5, rows of 0.5 and
    // more are kept.
    comparisonValue = 0.0;
    // Keeps the order of the lines. Any other mode sorts or shuffles by the column in
    // filterColumn, so that has to point at the right one.
    sortEntries = 0;
    beatsFirst = false;
    joinDb = "";
    // The P-value is updated from the best hit alone; false brings in the second-best hit too.
    simpleBestHit = true;
    // The upper end of the range from 0 to 1 that the pattern describes.
    alpha = 1.0f;
    aggregationMode = 0;
    // While this is false, keys may change when two databases are put together, so other files
    // that refer to the old keys no longer fit. True needs keys that do not clash.
    preserveKeys = false;
    takeLargerEntry = false;
    chainAlignments = 0;
    // On by default, unlike chainAlignments above: the ORFs or pieces of one query end up in a
    // single entry, so results can be read per original query.
    mergeQuery = 1;
    // 12 is the generic database in the list of the help text, which claims nothing about the
    // content. A later step that checks for a special type needs the matching number.
    outputDbtype = 12;
    useSeqId = false;
    prefix = "";
    tsv = false;
    headerType = 1;
    prefixes = "";
    // False goes on past an empty input entry and still takes the ones after it; true ends the
    // merge of that entry there, so the order of the inputs matters.
    mergeStopEmpty = false;
    // No overlap between covered regions is allowed at all; even a shared end is too much until
    // this is raised.
    overlap = 0.0f;
    // 2 is FASTA in the numbering of this option, which is not that of msaFormatMode.
    msaType = 2;
    // 2 is the target side, the same numbering as pickIdFrom below; both start at the target and
    // have no 0.
    extractMode = 2;
    kbColumns = "";
    recoverDeleted = false;
    taxonList = "";
    idList = "";
    // The values 0 to 3 pair up: 0 and 1 are sequences, 2 and 3 headers, and the odd one of each
    // pair refers to the source entries.
    idxEntryType = 0;
    pickIdFrom = 2;
    lcaRanks = "";
    // Two entries of the form id:name, separated by a comma: 12908 and 28384. Giving the option
    // replaces both, so they have to be repeated to stay ignored. The names contain spaces, so the
    // value must be quoted in a shell.
    blacklist = "12908:unclassified sequences,28384:other sequences";
    // No lineage column. 1 adds names and 2 adds taxon ids, so a parser of the output must know
    // which one was asked for.
    taxLineage = 0;
    // The chosen taxon has to hold half of the total weight, and the weights come from voteMode on
    // the next line.
    majority = 0.5f;
    // Weights are minus the logarithm of the E-value. Two hits at 1e-30 and 1e-10 weigh 3 to 1, so
    // the first one's taxon holds 0.75 and passes a majority of 0.5. In mode 0 each would hold
    // 0.5.
    voteMode = 1;
    // With 0 no placeholder is written for a missing partner; 1 adds an entry that result2msa
    // turns into a line of gaps, which keeps the rows of several MSAs in step.
    pairingDummyMode = 0;
    // 0 pairs as many chains per species as can be found; 1 drops a species as soon as one chain
    // is missing.
    pairingMode = 0;
    reportMode = 0;
    ncbiTaxDump = "";
    taxMappingFile = "";
    // Identifiers are taken from the .lookup file, so the database has to have one; writeLookup is
    // on by default.
    taxMappingMode = 0;
    // The binary dump loads faster than the flat .dmp files, which mode 0 keeps for reading by
    // people.
    taxDbMode = 1;
    // Takes the scores over from the input alignment. Mode 1 computes them again from the inferred
    // backtrace, which costs more but fits the expanded pair.
    expansionMode = 0;
    expandFilterClusters = 0;
    // 2 and 3 share one description in the help text, the approximate 2bLCA; 4 takes the top hit
    // and computes no common ancestor.
    lcaMode = 3;
    taxOutputMode = 0;
    // Copies the chosen entries, so the subset stands on its own. Mode 1 writes only an index and
    // needs the source data to stay in place.
    subdbMode = 0;
    // Entries are picked by database key. With 1 the given names are FASTA identifiers and are
    // found through the .lookup file.
    idMode = 0;
    // Matches every member name, so all members are taken unless tarExclude on the next line
    // removes them.
    tarInclude = ".*";
    // Matches only an empty name, so no named member is skipped. A pattern such as ".*" here would
    // exclude every member and undo tarInclude.
    tarExclude = "^$";
    unpackSuffix = "";
    // Files are named by accession, which needs the .lookup file; 0 uses the key and works without
    // it.
    unpackNameMode = 1;
    // One member for two options: the descriptors of -h and --help both point at it, so either of
    // them sets the same flag.
    help = false;

    // Leading digits of QUELMO_NUM_THREADS, else the processor count; a value
    // without a positive leading number warns and takes the processor count.
    threads = Util::defaultThreadCount();
    // getenv returns null for an unset variable, and a std::string must not be built from null,
    // hence the test on the next line.
    const char *runner = getenv("RUNNER");
    mpiRunner = runner != nullptr ? runner : "";
    // Only the presence of the variable counts, not its content: QUELMO_FORCE_GPU=0 also gives 1.
    // It has to be unset to get the default of 0.
    gpu = getenv("QUELMO_FORCE_GPU") != nullptr ? 1 : 0;
    // The same presence test for the server switch. The two variables are independent, so setting
    // this one does not turn gpu on.
    gpuServer = getenv("QUELMO_FORCE_GPUSERVER") != nullptr ? 1 : 0;

    // Each entry holds a name, the embedded bytes and their length as an int. The defaults of
    // subMat and seedSubMat refer to these names, so a renamed entry has to be renamed there too.
    // The assignment replaces the whole list, so a repeated call does not add the matrices twice.
    substitutionMatrices = {
        {"nucleotide.out", nucleotide_out, static_cast<int>(nucleotide_out_len)},
        {"blosum62.out", blosum62_out, static_cast<int>(blosum62_out_len)},
        {"VTML80.out", VTML80_out, static_cast<int>(VTML80_out_len)},
        {"VTML40.out", VTML40_out, static_cast<int>(VTML40_out_len)},
        {"PAM30.out", PAM30_out, static_cast<int>(PAM30_out_len)},
    };

    // The keys are distinct powers of two, so several citations fit into one number: 1 + 8 = 9
    // stands for the first and the fourth. A new entry has to take the next free bit, 256.
    citations = {
        {1, "Quelmo: sensitive protein sequence searching for the analysis of massive data sets"},
        {2, "Quelmo: clustering and searching of large protein sequence sets"},
        {4, "Halvern: clustered protein sequence databases of the Quelmo makers"},
        {8, "Tessaly: clustering of huge protein sequence sets in linear time"},
        {16, "Protein-level assembly of metagenomic samples with Quelmo"},
        {32, "Quelmo as a desktop and local web-server application"},
        {64, "Taxonomic assignment of metagenomic contigs with Quelmo"},
        {128, "GPU-accelerated homology search with Quelmo"},
    };

    // Emptied first, so that no entry from an earlier call remains. The loop has to stay at the
    // end of the method, or it would save text members before they have their defaults; mpiRunner,
    // for one, is set only a few lines above.
    textDefaults.clear();
    for (const QuelmoParameter *option : registry) {
        // Compares the registered type, so only plain text options are collected. subMat and
        // seedSubMat are passed over although their parts are strings, because they are registered
        // as MultiParam pairs.
        if (*option->type == typeid(std::string)) {
            // The cast is valid only because the type test above has passed. The unique id is the
            // key, so the default of --format-output is found under 62.
            textDefaults[option->uniqid] = *static_cast<const std::string *>(option->value);
        }
    }
}
