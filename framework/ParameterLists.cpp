// The ordered option list of every module and workflow. The order is the order
// of the help screen and of the parameter strings that workflows hand to their
// steps, so it is part of the interface. Workflow lists are composed from the
// module lists of their steps.
#include "Parameters.h"

// Fills the option vectors, first the lists written out by hand and then the workflow lists made
// from them. combineList appends the second list to the first and keeps the first entry for each
// uniqid; removeParameter returns a copy without the entries of a given name. buildOptionLists
// depends on order: a list must be complete before another copies or merges it, because vectors
// are copied and later changes do not flow on. The entries are pointers to shared parameters, so
// an option has one value in whatever lists it stands.
std::vector<QuelmoParameter *> Parameters::combineList(const std::vector<QuelmoParameter *> &first,
                                                       const std::vector<QuelmoParameter *> &second) {
    std::vector<QuelmoParameter *> result;
    // Both inputs pass the same duplicate check, so a repeat inside the first list is dropped as
    // well. Merging {x, y} with {y, z} gives {x, y, z}: y keeps its place from the first list,
    // which is why the order of the arguments shapes the result.
    for (const std::vector<QuelmoParameter *> *list : {&first, &second}) {
        for (QuelmoParameter *option : *list) {
            bool present = false;
            for (const QuelmoParameter *have : result) {
                if (have->uniqid == option->uniqid) {
                    present = true;
                    break;
                }
            }
            if (!present) {
                result.push_back(option);
            }
        }
    }
    return result;
}

std::vector<QuelmoParameter *> Parameters::removeParameter(const std::vector<QuelmoParameter *> &list,
                                                           const QuelmoParameter &option) {
    std::vector<QuelmoParameter *> result;
    for (QuelmoParameter *have : list) {
        // Compares the characters of the names, not their addresses, and not uniqid as combineList
        // does. Every entry with that name is dropped; a name that is not in the list leaves a
        // plain copy.
        if (std::string(have->name) != option.name) {
            result.push_back(have);
        }
    }
    return result;
}

// Each list is assigned or cleared before anything is appended to it, so a second call gives the
// same lists and not doubled ones. The hand-written lists have to stay ahead of the composed ones:
// a workflow merged from a list that is still empty would lack those options without any error.
void Parameters::buildOptionLists() {
    // These 34 options open the cluster and map workflows and come second in the search workflow.
    // An option inserted here therefore also moves into the lists derived from those three, such
    // as easySearchWorkflow, taxonomy, clusterUpdate and enrich. The linsearch and tessaly
    // workflows do not merge this list.
    prefilter = {&PARAM_SUB_MAT,
                 &PARAM_SEED_SUB_MAT,
                 &PARAM_S,
                 &PARAM_K,
                 &PARAM_TARGET_SEARCH_MODE,
                 &PARAM_K_SCORE,
                 &PARAM_ALPH_SIZE,
                 &PARAM_MAX_SEQ_LEN,
                 &PARAM_MAX_SEQS,
                 &PARAM_SPLIT,
                 &PARAM_SPLIT_MODE,
                 &PARAM_SPLIT_MEMORY_LIMIT,
                 &PARAM_C,
                 &PARAM_COV_MODE,
                 &PARAM_COMP_BIAS_CORR,
                 &PARAM_COMP_BIAS_CORR_SCALE,
                 &PARAM_DIAG_SCORE,
                 &PARAM_EXACT_KMER_MATCHING,
                 &PARAM_MASK,
                 &PARAM_MASK_PROB,
                 &PARAM_MASK_LOWER_CASE,
                 &PARAM_MASK_N_REPEAT,
                 &PARAM_MIN_UNGAPPED_SCORE,
                 &PARAM_TAXON_LIST,
                 &PARAM_ADD_SELF_MATCHES,
                 &PARAM_SPACED_KMER_MODE,
                 &PARAM_DB_LOAD_MODE,
                 &PARAM_PCA,
                 &PARAM_PCB,
                 &PARAM_SPACED_KMER_PATTERN,
                 &PARAM_LOCAL_TMP,
                 &PARAM_THREADS,
                 &PARAM_COMPRESSED,
                 &PARAM_V};
    // Merged into the search workflow after align and prefilter, where it adds four options: the
    // three GPU ones and PARAM_PREFILTER_MODE. The other fourteen are already there and keep their
    // earlier places. clusterUpdate and enrich take the GPU options out again.
    ungappedprefilter = {&PARAM_SUB_MAT,
                         &PARAM_C,
                         &PARAM_E,
                         &PARAM_COV_MODE,
                         &PARAM_COMP_BIAS_CORR,
                         &PARAM_COMP_BIAS_CORR_SCALE,
                         &PARAM_MIN_UNGAPPED_SCORE,
                         &PARAM_MAX_SEQS,
                         &PARAM_TAXON_LIST,
                         &PARAM_DB_LOAD_MODE,
                         &PARAM_GPU,
                         &PARAM_GPU_SERVER,
                         &PARAM_GPU_SERVER_WAIT_TIMEOUT,
                         &PARAM_PREFILTER_MODE,
                         &PARAM_MASK_LOWER_CASE,
                         &PARAM_THREADS,
                         &PARAM_COMPRESSED,
                         &PARAM_V};
    // The 18 options of ungappedprefilter without the three GPU ones and the prefilter mode, plus
    // the two gap costs, which makes 16. No workflow merges this list, so an option added here
    // stays with it.
    gappedprefilter = {&PARAM_SUB_MAT,
                       &PARAM_GAP_OPEN,
                       &PARAM_GAP_EXTEND,
                       &PARAM_E,
                       &PARAM_C,
                       &PARAM_COV_MODE,
                       &PARAM_COMP_BIAS_CORR,
                       &PARAM_COMP_BIAS_CORR_SCALE,
                       &PARAM_MIN_UNGAPPED_SCORE,
                       &PARAM_MAX_SEQS,
                       &PARAM_TAXON_LIST,
                       &PARAM_DB_LOAD_MODE,
                       &PARAM_MASK_LOWER_CASE,
                       &PARAM_THREADS,
                       &PARAM_COMPRESSED,
                       &PARAM_V};
    // Opens the tessaly workflow, so this order heads that list, while the cluster workflow merges
    // it after three others. The two weight options also close the kmermatcher list; both places
    // point to the same parameters, so one setting serves both steps.
    clust = {&PARAM_CLUSTER_MODE,    &PARAM_MAX_ITERATIONS,
             &PARAM_SIMILARITY_TYPE, &PARAM_THREADS,
             &PARAM_COMPRESSED,      &PARAM_V,
             &PARAM_WEIGHTS,         &PARAM_CLUSTER_WEIGHT_THRESHOLD};
    // An empty list is a valid one: for a command that uses it, printUsageMessage leaves out "
    // [options]" and prints no option block.
    noOptions.clear();
    // Short lists with general names such as this one are not tied to one module. Adding an option
    // to one of them gives it to whichever commands point to that list, so a module that needs
    // more should get a list of its own.
    onlyVerbosity = {&PARAM_V};
    view = {&PARAM_ID_LIST, &PARAM_ID_MODE, &PARAM_IDX_ENTRY_TYPE, &PARAM_V};
    verbosityAndCompression = {&PARAM_COMPRESSED, &PARAM_V};
    threadsAndVerbosity = {&PARAM_THREADS, &PARAM_V};
    threadsAndCompression = {&PARAM_THREADS, &PARAM_COMPRESSED, &PARAM_V};
    // A subset of align: its 32 options without the output mode, wrapped scoring, alternative
    // alignments, the two accept and reject limits, the three realign options and the correlation
    // weight leave these 23. No workflow merges it, so a scoring option meant for both has to be
    // added to both lists.
    alignall = {&PARAM_SUB_MAT,
                &PARAM_A,
                &PARAM_ALIGNMENT_MODE,
                &PARAM_E,
                &PARAM_MIN_SEQ_ID,
                &PARAM_MIN_ALN_LEN,
                &PARAM_SEQ_ID_MODE,
                &PARAM_C,
                &PARAM_COV_MODE,
                &PARAM_MAX_SEQ_LEN,
                &PARAM_COMP_BIAS_CORR,
                &PARAM_COMP_BIAS_CORR_SCALE,
                &PARAM_ADD_SELF_MATCHES,
                &PARAM_DB_LOAD_MODE,
                &PARAM_PCA,
                &PARAM_PCB,
                &PARAM_SCORE_BIAS,
                &PARAM_GAP_OPEN,
                &PARAM_GAP_EXTEND,
                &PARAM_ZDROP,
                &PARAM_THREADS,
                &PARAM_COMPRESSED,
                &PARAM_V};
    // The widest-reaching list here. It opens the search and linsearch workflows and is merged
    // into tessaly and cluster, so an option added here appears in all lists built from those
    // four. In the two workflows that start with it, the options it shares with later lists keep
    // the order given here.
    align = {&PARAM_SUB_MAT,
             &PARAM_A,
             &PARAM_ALIGNMENT_MODE,
             &PARAM_ALIGNMENT_OUTPUT_MODE,
             &PARAM_WRAPPED_SCORING,
             &PARAM_E,
             &PARAM_MIN_SEQ_ID,
             &PARAM_MIN_ALN_LEN,
             &PARAM_SEQ_ID_MODE,
             &PARAM_ALT_ALI,
             &PARAM_C,
             &PARAM_COV_MODE,
             &PARAM_MAX_SEQ_LEN,
             &PARAM_COMP_BIAS_CORR,
             &PARAM_COMP_BIAS_CORR_SCALE,
             &PARAM_MAX_REJECTED,
             &PARAM_MAX_ACCEPT,
             &PARAM_ADD_SELF_MATCHES,
             &PARAM_DB_LOAD_MODE,
             &PARAM_PCA,
             &PARAM_PCB,
             &PARAM_SCORE_BIAS,
             &PARAM_REALIGN,
             &PARAM_REALIGN_SCORE_BIAS,
             &PARAM_REALIGN_MAX_SEQS,
             &PARAM_CORR_SCORE_WEIGHT,
             &PARAM_GAP_OPEN,
             &PARAM_GAP_EXTEND,
             &PARAM_ZDROP,
             &PARAM_THREADS,
             &PARAM_COMPRESSED,
             &PARAM_V};
    // Merged into the search, tessaly, cluster and map workflows. Where align is already present
    // it adds three options, PARAM_RESCORE_MODE, PARAM_FILTER_HITS and PARAM_SORT_RESULTS; the
    // other 14 are dropped as duplicates. The map workflow does not merge align, so there this
    // list also brings options such as PARAM_MIN_SEQ_ID and PARAM_WRAPPED_SCORING.
    rescorediagonal = {&PARAM_SUB_MAT,
                       &PARAM_RESCORE_MODE,
                       &PARAM_WRAPPED_SCORING,
                       &PARAM_FILTER_HITS,
                       &PARAM_E,
                       &PARAM_C,
                       &PARAM_A,
                       &PARAM_COV_MODE,
                       &PARAM_MIN_SEQ_ID,
                       &PARAM_MIN_ALN_LEN,
                       &PARAM_SEQ_ID_MODE,
                       &PARAM_ADD_SELF_MATCHES,
                       &PARAM_SORT_RESULTS,
                       &PARAM_DB_LOAD_MODE,
                       &PARAM_THREADS,
                       &PARAM_COMPRESSED,
                       &PARAM_V};
    // Combines k-mer options found in prefilter with thresholds and gap costs found in align. It
    // is not merged into a workflow, so changes here stay local.
    alignbykmer = {&PARAM_SUB_MAT,
                   &PARAM_K,
                   &PARAM_SPACED_KMER_MODE,
                   &PARAM_SPACED_KMER_PATTERN,
                   &PARAM_ALPH_SIZE,
                   &PARAM_FILTER_HITS,
                   &PARAM_C,
                   &PARAM_E,
                   &PARAM_COV_MODE,
                   &PARAM_MIN_SEQ_ID,
                   &PARAM_MIN_ALN_LEN,
                   &PARAM_ADD_SELF_MATCHES,
                   &PARAM_GAP_OPEN,
                   &PARAM_GAP_EXTEND,
                   &PARAM_THREADS,
                   &PARAM_COMPRESSED,
                   &PARAM_V};
    convertprofiledb = {&PARAM_SUB_MAT, &PARAM_THREADS, &PARAM_COMPRESSED, &PARAM_V};
    sequence2profile = {&PARAM_PCA,     &PARAM_PCB,     &PARAM_NEFF,       &PARAM_TAU,
                        &PARAM_THREADS, &PARAM_SUB_MAT, &PARAM_COMPRESSED, &PARAM_V};
    // PARAM_E and PARAM_E_PROFILE are separate options and both belong here, as do PARAM_C and
    // PARAM_COV once this list is merged into the search workflow. They have their own values, so
    // one cannot stand in for the other. The search workflow gains 13 of these 25 options; the
    // other 12 came with align.
    result2profile = {&PARAM_SUB_MAT,
                      &PARAM_E,
                      &PARAM_MASK_PROFILE,
                      &PARAM_E_PROFILE,
                      &PARAM_COMP_BIAS_CORR,
                      &PARAM_COMP_BIAS_CORR_SCALE,
                      &PARAM_WG,
                      &PARAM_ALLOW_DELETION,
                      &PARAM_FILTER_MSA,
                      &PARAM_FILTER_MIN_ENABLE,
                      &PARAM_MAX_SEQ_ID,
                      &PARAM_QID,
                      &PARAM_QSC,
                      &PARAM_COV,
                      &PARAM_DIFF,
                      &PARAM_PSEUDO_CNT_MODE,
                      &PARAM_PCA,
                      &PARAM_PCB,
                      &PARAM_DB_LOAD_MODE,
                      &PARAM_GAP_OPEN,
                      &PARAM_GAP_EXTEND,
                      &PARAM_THREADS,
                      &PARAM_COMPRESSED,
                      &PARAM_V,
                      &PARAM_PROFILE_OUTPUT_MODE};
    // The run from PARAM_FILTER_MIN_ENABLE through PARAM_MAX_SEQ_ID, PARAM_QID, PARAM_QSC and
    // PARAM_COV to PARAM_DIFF stands in the same order in result2profile, filtera3m, filterresult,
    // expandaln and expand2profile. These lists are written out separately, so a new option for
    // that group has to be added to each of them.
    result2msa = {&PARAM_SUB_MAT,
                  &PARAM_GAP_OPEN,
                  &PARAM_GAP_EXTEND,
                  &PARAM_ALLOW_DELETION,
                  &PARAM_COMP_BIAS_CORR,
                  &PARAM_COMP_BIAS_CORR_SCALE,
                  &PARAM_MSA_FORMAT_MODE,
                  &PARAM_SUMMARY_PREFIX,
                  &PARAM_SKIP_QUERY,
                  &PARAM_FILTER_MSA,
                  &PARAM_FILTER_MIN_ENABLE,
                  &PARAM_MAX_SEQ_ID,
                  &PARAM_QID,
                  &PARAM_QSC,
                  &PARAM_COV,
                  &PARAM_DIFF,
                  &PARAM_DB_LOAD_MODE,
                  &PARAM_THREADS,
                  &PARAM_COMPRESSED,
                  &PARAM_V};
    result2dnamsa = {&PARAM_SKIP_QUERY, &PARAM_THREADS, &PARAM_COMPRESSED, &PARAM_V};
    filtera3m = {&PARAM_SUB_MAT,    &PARAM_GAP_OPEN, &PARAM_GAP_EXTEND, &PARAM_FILTER_MIN_ENABLE,
                 &PARAM_MAX_SEQ_ID, &PARAM_QID,      &PARAM_QSC,        &PARAM_COV,
                 &PARAM_DIFF,       &PARAM_V};
    // Has the same filter group as result2msa but not PARAM_FILTER_MSA, which is also left out of
    // filtera3m and expandaln.
    filterresult = {&PARAM_SUB_MAT,
                    &PARAM_GAP_OPEN,
                    &PARAM_GAP_EXTEND,
                    &PARAM_COMP_BIAS_CORR,
                    &PARAM_COMP_BIAS_CORR_SCALE,
                    &PARAM_ALLOW_DELETION,
                    &PARAM_FILTER_MIN_ENABLE,
                    &PARAM_MAX_SEQ_ID,
                    &PARAM_QID,
                    &PARAM_QSC,
                    &PARAM_COV,
                    &PARAM_DIFF,
                    &PARAM_DB_LOAD_MODE,
                    &PARAM_THREADS,
                    &PARAM_COMPRESSED,
                    &PARAM_ADD_SELF_MATCHES,
                    &PARAM_V};
    convertmsa = {&PARAM_IDENTIFIER_FIELD, &PARAM_COMPRESSED, &PARAM_V};
    // Holds the same six filter options as the lists above but in another order, with PARAM_COV
    // ahead of PARAM_QID and PARAM_MAX_SEQ_ID near the end. As the order is part of the interface,
    // it should not be aligned with the others in passing.
    msa2profile = {&PARAM_MSA_TYPE,
                   &PARAM_SUB_MAT,
                   &PARAM_MATCH_MODE,
                   &PARAM_MATCH_RATIO,
                   &PARAM_PSEUDO_CNT_MODE,
                   &PARAM_PCA,
                   &PARAM_PCB,
                   &PARAM_COMP_BIAS_CORR,
                   &PARAM_COMP_BIAS_CORR_SCALE,
                   &PARAM_WG,
                   &PARAM_FILTER_MSA,
                   &PARAM_FILTER_MIN_ENABLE,
                   &PARAM_COV,
                   &PARAM_QID,
                   &PARAM_QSC,
                   &PARAM_MAX_SEQ_ID,
                   &PARAM_DIFF,
                   &PARAM_GAP_OPEN,
                   &PARAM_GAP_EXTEND,
                   &PARAM_SKIP_QUERY,
                   &PARAM_THREADS,
                   &PARAM_COMPRESSED,
                   &PARAM_V};
    // Also merged into easyTaxonomy. PARAM_DB_OUTPUT is there already through convertalis, so four
    // options are new: PARAM_FIRST_SEQ_AS_REPR, PARAM_TARGET_COLUMN, PARAM_FULL_HEADER and
    // PARAM_IDX_SEQ_SRC.
    createtsv = {&PARAM_FIRST_SEQ_AS_REPR, &PARAM_TARGET_COLUMN, &PARAM_FULL_HEADER, &PARAM_IDX_SEQ_SRC,
                 &PARAM_DB_OUTPUT,         &PARAM_THREADS,       &PARAM_COMPRESSED,  &PARAM_V};
    result2stats = {&PARAM_STAT, &PARAM_TSV, &PARAM_COMPRESSED, &PARAM_THREADS, &PARAM_V};
    // Merged into six composed lists: the search, linsearch and map workflows, both index lists
    // and multihitdb. In the search workflow 13 of the 16 are new; threads, compression and
    // verbosity are already there. PARAM_CREATE_LOOKUP is shared with splitsequence, and
    // PARAM_ID_OFFSET with createdb and gff2db.
    extractorfs = {&PARAM_MIN_LENGTH,
                   &PARAM_MAX_LENGTH,
                   &PARAM_MAX_GAPS,
                   &PARAM_CONTIG_START_MODE,
                   &PARAM_CONTIG_END_MODE,
                   &PARAM_ORF_START_MODE,
                   &PARAM_FORWARD_FRAMES,
                   &PARAM_REVERSE_FRAMES,
                   &PARAM_TRANSLATION_TABLE,
                   &PARAM_TRANSLATE,
                   &PARAM_USE_ALL_TABLE_STARTS,
                   &PARAM_ID_OFFSET,
                   &PARAM_CREATE_LOOKUP,
                   &PARAM_THREADS,
                   &PARAM_COMPRESSED,
                   &PARAM_V};
    // All eight also stand in extractorfs. The length, gap, contig and start options are left out,
    // as is PARAM_ID_OFFSET.
    extractframes = {&PARAM_FORWARD_FRAMES, &PARAM_REVERSE_FRAMES, &PARAM_TRANSLATION_TABLE, &PARAM_TRANSLATE,
                     &PARAM_CREATE_LOOKUP,  &PARAM_THREADS,        &PARAM_COMPRESSED,        &PARAM_V};
    orftocontig = {&PARAM_THREADS, &PARAM_COMPRESSED, &PARAM_V};
    reverseseq = {&PARAM_THREADS, &PARAM_COMPRESSED, &PARAM_V};
    // PARAM_SPLIT is the same parameter that prefilter and indexdb use, so a changed default or
    // description for it shows in all three.
    splitdb = {&PARAM_SPLIT, &PARAM_SPLIT_AA, &PARAM_COMPRESSED, &PARAM_V};
    // Merged after extractorfs in the search workflow and in createindex, where it adds three
    // options: the overlap and the two split modes. Lists that need the overlap alone, such as
    // createlinindex, append PARAM_SEQUENCE_OVERLAP instead of merging this list.
    splitsequence = {
        &PARAM_MAX_SEQ_LEN,   &PARAM_SEQUENCE_OVERLAP, &PARAM_SEQUENCE_SPLIT_MODE, &PARAM_HEADERS_SPLIT_MODE,
        &PARAM_CREATE_LOOKUP, &PARAM_THREADS,          &PARAM_COMPRESSED,          &PARAM_V};
    // The four mask options go together and in this order here and in prefilter, indexdb,
    // kmerindexdb, makepaddedseqdb, kmermatcher and kmersearch. The two prefilter variants take
    // PARAM_MASK_LOWER_CASE alone.
    masksequence = {&PARAM_MASK,       &PARAM_MASK_PROB, &PARAM_MASK_LOWER_CASE, &PARAM_MASK_N_REPEAT, &PARAM_THREADS,
                    &PARAM_COMPRESSED, &PARAM_V};
    // Shares 19 of its 23 options with prefilter; the index suffix, the compatibility check, the
    // search type and the subset are the other four. As the parameters are shared, a value set for
    // one is the value the other sees within a process. PARAM_COMPRESSED is not here, and
    // createindex receives it through extractorfs.
    indexdb = {&PARAM_SEED_SUB_MAT,
               &PARAM_K,
               &PARAM_ALPH_SIZE,
               &PARAM_COMP_BIAS_CORR,
               &PARAM_COMP_BIAS_CORR_SCALE,
               &PARAM_MAX_SEQ_LEN,
               &PARAM_MAX_SEQS,
               &PARAM_INDEX_DBSUFFIX,
               &PARAM_MASK,
               &PARAM_MASK_PROB,
               &PARAM_MASK_LOWER_CASE,
               &PARAM_MASK_N_REPEAT,
               &PARAM_SPACED_KMER_MODE,
               &PARAM_SPACED_KMER_PATTERN,
               &PARAM_S,
               &PARAM_K_SCORE,
               &PARAM_CHECK_COMPATIBLE,
               &PARAM_SEARCH_TYPE,
               &PARAM_SPLIT,
               &PARAM_SPLIT_MEMORY_LIMIT,
               &PARAM_INDEX_SUBSET,
               &PARAM_V,
               &PARAM_THREADS};
    // The base of createlinindex. Like indexdb it has no PARAM_COMPRESSED, which createlinindex
    // gets from extractorfs. PARAM_K and the spaced k-mer options stand here but not in
    // kmersearch, so the linsearch workflow does not have them either.
    kmerindexdb = {&PARAM_SEED_SUB_MAT,
                   &PARAM_K,
                   &PARAM_HASH_SHIFT,
                   &PARAM_KMER_PER_SEQ,
                   &PARAM_KMER_PER_SEQ_SCALE,
                   &PARAM_MIN_SEQ_ID,
                   &PARAM_ADJUST_KMER_LEN,
                   &PARAM_SPLIT_MEMORY_LIMIT,
                   &PARAM_IGNORE_MULTI_KMER,
                   &PARAM_ALPH_SIZE,
                   &PARAM_MAX_SEQ_LEN,
                   &PARAM_MASK,
                   &PARAM_MASK_PROB,
                   &PARAM_MASK_LOWER_CASE,
                   &PARAM_MASK_N_REPEAT,
                   &PARAM_CHECK_COMPATIBLE,
                   &PARAM_SEARCH_TYPE,
                   &PARAM_SPACED_KMER_MODE,
                   &PARAM_SPACED_KMER_PATTERN,
                   &PARAM_V,
                   &PARAM_THREADS};
    // Merged into the easy search, easy linsearch and easy taxonomy lists. It adds
    // PARAM_FORMAT_MODE, PARAM_FORMAT_OUTPUT and PARAM_DB_OUTPUT to each; the translation table is
    // already there from extractorfs and the search type from offsetalignment.
    convertalis = {&PARAM_SUB_MAT,     &PARAM_FORMAT_MODE, &PARAM_FORMAT_OUTPUT, &PARAM_TRANSLATION_TABLE,
                   &PARAM_GAP_OPEN,    &PARAM_GAP_EXTEND,  &PARAM_DB_OUTPUT,     &PARAM_DB_LOAD_MODE,
                   &PARAM_SEARCH_TYPE, &PARAM_THREADS,     &PARAM_COMPRESSED,    &PARAM_V};
    // Opens multihitdb and is merged into the easy search, tessaly, cluster and taxonomy lists.
    // Easy search gains four options, because PARAM_ID_OFFSET has already come with extractorfs
    // and is one value for both steps. Easy cluster does not merge extractorfs and gains five.
    createdb = {&PARAM_DBTYPE,     &PARAM_SHUFFLE, &PARAM_CREATEDB_MODE, &PARAM_WRITE_LOOKUP, &PARAM_ID_OFFSET,
                &PARAM_COMPRESSED, &PARAM_THREADS,  &PARAM_V};
    makepaddedseqdb = {&PARAM_SUB_MAT,      &PARAM_SCORE_BIAS,      &PARAM_MASK,
                       &PARAM_MASK_PROB,    &PARAM_MASK_LOWER_CASE, &PARAM_MASK_N_REPEAT,
                       &PARAM_WRITE_LOOKUP, &PARAM_THREADS,         &PARAM_V};
    convert2fasta = {&PARAM_USE_HEADER_FILE, &PARAM_V};
    result2flat = {&PARAM_USE_FASTA_HEADER, &PARAM_THREADS, &PARAM_V};
    result2repseq = {&PARAM_DB_LOAD_MODE, &PARAM_COMPRESSED, &PARAM_THREADS, &PARAM_V};
    gff2db = {&PARAM_GFF_TYPE, &PARAM_ID_OFFSET, &PARAM_THREADS, &PARAM_V};
    clusthash = {&PARAM_SUB_MAT,      &PARAM_ALPH_SIZE, &PARAM_MIN_SEQ_ID, &PARAM_MAX_SEQ_LEN,
                 &PARAM_DB_LOAD_MODE, &PARAM_THREADS,   &PARAM_COMPRESSED, &PARAM_V};
    // Reaches the tessaly workflow directly and the cluster workflow through tessaly. The weight
    // options come after PARAM_V, the reverse of what a reader may expect from the other lists,
    // and that order has to be kept.
    kmermatcher = {&PARAM_SUB_MAT,
                   &PARAM_ALPH_SIZE,
                   &PARAM_MIN_SEQ_ID,
                   &PARAM_KMER_PER_SEQ,
                   &PARAM_SPACED_KMER_MODE,
                   &PARAM_SPACED_KMER_PATTERN,
                   &PARAM_KMER_PER_SEQ_SCALE,
                   &PARAM_ADJUST_KMER_LEN,
                   &PARAM_MASK,
                   &PARAM_MASK_PROB,
                   &PARAM_MASK_LOWER_CASE,
                   &PARAM_MASK_N_REPEAT,
                   &PARAM_COV_MODE,
                   &PARAM_K,
                   &PARAM_C,
                   &PARAM_MAX_SEQ_LEN,
                   &PARAM_HASH_SHIFT,
                   &PARAM_SPLIT_MEMORY_LIMIT,
                   &PARAM_INCLUDE_ONLY_EXTENDABLE,
                   &PARAM_IGNORE_MULTI_KMER,
                   &PARAM_THREADS,
                   &PARAM_COMPRESSED,
                   &PARAM_V,
                   &PARAM_WEIGHTS,
                   &PARAM_CLUSTER_WEIGHT_THRESHOLD};
    // Merged into the linsearch workflow right after align, where 10 of the 16 are new, among them
    // the seed matrix, the four mask options and PARAM_PICK_N_SIM_KMER.
    kmersearch = {&PARAM_SEED_SUB_MAT,
                  &PARAM_KMER_PER_SEQ,
                  &PARAM_KMER_PER_SEQ_SCALE,
                  &PARAM_MASK,
                  &PARAM_MASK_PROB,
                  &PARAM_MASK_LOWER_CASE,
                  &PARAM_MASK_N_REPEAT,
                  &PARAM_COV_MODE,
                  &PARAM_C,
                  &PARAM_MAX_SEQ_LEN,
                  &PARAM_PICK_N_SIM_KMER,
                  &PARAM_RESULT_DIRECTION,
                  &PARAM_SPLIT_MEMORY_LIMIT,
                  &PARAM_THREADS,
                  &PARAM_COMPRESSED,
                  &PARAM_V};
    countkmer = {&PARAM_K, &PARAM_SPACED_KMER_MODE, &PARAM_SPACED_KMER_PATTERN, &PARAM_THREADS};
    // multihitdb gains just PARAM_ADD_ORF_STOP from this list, since the translation table has
    // already come with extractorfs.
    translatenucs = {&PARAM_TRANSLATION_TABLE, &PARAM_ADD_ORF_STOP, &PARAM_V, &PARAM_COMPRESSED, &PARAM_THREADS};
    swapresults = {&PARAM_SUB_MAT, &PARAM_E,          &PARAM_SPLIT_MEMORY_LIMIT, &PARAM_GAP_OPEN, &PARAM_GAP_EXTEND,
                   &PARAM_THREADS, &PARAM_COMPRESSED, &PARAM_DB_LOAD_MODE,       &PARAM_V};
    swapdb = {&PARAM_SPLIT_MEMORY_LIMIT, &PARAM_THREADS, &PARAM_COMPRESSED, &PARAM_V};
    createseqfiledb = {&PARAM_MIN_SEQUENCES, &PARAM_MAX_SEQUENCES, &PARAM_VQ_FORMAT, &PARAM_DB_LOAD_MODE,
                       &PARAM_THREADS,       &PARAM_COMPRESSED,    &PARAM_V};
    // Belongs to no workflow list. PARAM_WEIGHTS is the parameter that clust and kmermatcher use
    // too, and PARAM_MAPPING_FILE is shared with prefixid and convertkb, so an override made for
    // this module also changes their help text.
    filterdb = {&PARAM_FILTER_EXPRESSION,
                &PARAM_FILTER_COLUMN,
                &PARAM_COLUMN_TO_TAKE,
                &PARAM_FILTER_REGEX,
                &PARAM_POSITIVE_FILTER,
                &PARAM_FILTER_FILE,
                &PARAM_BEATS_FIRST,
                &PARAM_MAPPING_FILE,
                &PARAM_WEIGHTS,
                &PARAM_TRIM_TO_ONE_COLUMN,
                &PARAM_EXTRACT_LINES,
                &PARAM_COMPARISON_OPERATOR,
                &PARAM_COMPARISON_VALUE,
                &PARAM_SORT_ENTRIES,
                &PARAM_ADD_SELF_MATCHES,
                &PARAM_JOIN_DB,
                &PARAM_THREADS,
                &PARAM_COMPRESSED,
                &PARAM_V};
    // The scoring and thresholds of the nucleotide aligner: hits on pieces
    // are aligned again over the whole sequences. -a 0 drops the backtraces
    // the search kept for that join (not given: the input's are kept).
    offsetalignment = {&PARAM_CHAIN_ALIGNMENTS,
                       &PARAM_MERGE_QUERY,
                       &PARAM_SEARCH_TYPE,
                       &PARAM_ALIGNMENT_MODE,
                       &PARAM_SUB_MAT,
                       &PARAM_GAP_OPEN,
                       &PARAM_GAP_EXTEND,
                       &PARAM_ZDROP,
                       &PARAM_SCORE_BIAS,
                       &PARAM_WRAPPED_SCORING,
                       &PARAM_E,
                       &PARAM_MIN_SEQ_ID,
                       &PARAM_MIN_ALN_LEN,
                       &PARAM_SEQ_ID_MODE,
                       &PARAM_C,
                       &PARAM_COV_MODE,
                       &PARAM_A,
                       &PARAM_THREADS,
                       &PARAM_COMPRESSED,
                       &PARAM_DB_LOAD_MODE,
                       &PARAM_V};
    proteinaln2nucl = {&PARAM_SUB_MAT, &PARAM_GAP_OPEN, &PARAM_GAP_EXTEND, &PARAM_THREADS, &PARAM_COMPRESSED, &PARAM_V};
    // Both thresholds are listed because they are separate parameters with separate values, as in
    // result2profile.
    subtractdbs = {&PARAM_THREADS, &PARAM_E_PROFILE, &PARAM_E, &PARAM_COMPRESSED, &PARAM_V};
    setextendeddbtype = {&PARAM_EXTENDED_DBTYPE, &PARAM_V};
    diffseqdbs = {&PARAM_USE_SEQ_ID, &PARAM_THREADS, &PARAM_COMPRESSED, &PARAM_V};
    concatdbs = {&PARAM_COMPRESSED, &PARAM_PRESERVE_KEYS, &PARAM_TAKE_LARGER_ENTRY, &PARAM_THREADS, &PARAM_V};
    mergedbs = {&PARAM_PREFIXES, &PARAM_MERGE_STOP_EMPTY, &PARAM_COMPRESSED, &PARAM_V};
    summarizeheaders = {&PARAM_SUMMARY_PREFIX, &PARAM_HEADER_TYPE, &PARAM_THREADS, &PARAM_COMPRESSED, &PARAM_V};
    prefixid = {&PARAM_PREFIX, &PARAM_MAPPING_FILE, &PARAM_TSV, &PARAM_THREADS, &PARAM_COMPRESSED, &PARAM_V};
    // easySearchWorkflow merges this list but gains a single option, PARAM_OVERLAP; the rest have
    // come with align.
    summarizeresult = {&PARAM_A, &PARAM_OVERLAP, &PARAM_C, &PARAM_THREADS, &PARAM_COMPRESSED, &PARAM_V};
    summarizetabs = {&PARAM_OVERLAP, &PARAM_E, &PARAM_C, &PARAM_THREADS, &PARAM_COMPRESSED, &PARAM_V};
    extractdomains = {&PARAM_SUB_MAT, &PARAM_MSA_TYPE, &PARAM_E, &PARAM_C, &PARAM_THREADS, &PARAM_COMPRESSED, &PARAM_V};
    createclusearchdb = {&PARAM_THREADS, &PARAM_COMPRESSED, &PARAM_V, &PARAM_DB_SUFFIX_LIST};
    extractalignedregion = {&PARAM_COMPRESSED, &PARAM_EXTRACT_MODE, &PARAM_DB_LOAD_MODE, &PARAM_THREADS, &PARAM_V};
    convertkb = {&PARAM_COMPRESSED, &PARAM_MAPPING_FILE, &PARAM_KB_COLUMNS, &PARAM_V};
    tsv2db = {&PARAM_ADD_SELF_MATCHES, &PARAM_OUTPUT_DBTYPE, &PARAM_COMPRESSED, &PARAM_V};
    // Merged into taxonomy after aggregatetaxweights, which already has the ranks and the lineage,
    // so PARAM_BLACKLIST is the one option it adds.
    lca = {&PARAM_LCA_RANKS, &PARAM_BLACKLIST, &PARAM_TAX_LINEAGE, &PARAM_COMPRESSED, &PARAM_THREADS, &PARAM_V};
    // The aggregatetaxweights list plus PARAM_BLACKLIST. aggregatetax further down is that list
    // without the majority and vote options.
    majoritylca = {&PARAM_MAJORITY,    &PARAM_VOTE_MODE,  &PARAM_LCA_RANKS, &PARAM_BLACKLIST,
                   &PARAM_TAX_LINEAGE, &PARAM_COMPRESSED, &PARAM_THREADS,   &PARAM_V};
    addtaxonomy = {&PARAM_TAX_LINEAGE, &PARAM_LCA_RANKS, &PARAM_PICK_ID_FROM,
                   &PARAM_COMPRESSED,  &PARAM_THREADS,   &PARAM_V};
    taxonomyreport = {&PARAM_REPORT_MODE, &PARAM_THREADS, &PARAM_V};
    filtertaxdb = {&PARAM_COMPRESSED, &PARAM_TAXON_LIST, &PARAM_THREADS, &PARAM_V};
    // Same as filtertaxdb with PARAM_SUBDB_MODE added, which createsubdb and renamedbkeys also
    // use.
    filtertaxseqdb = {&PARAM_COMPRESSED, &PARAM_TAXON_LIST, &PARAM_SUBDB_MODE, &PARAM_THREADS, &PARAM_V};
    aggregatetax = {&PARAM_LCA_RANKS, &PARAM_TAX_LINEAGE, &PARAM_COMPRESSED, &PARAM_THREADS, &PARAM_V};
    aggregatetaxweights = {&PARAM_MAJORITY,   &PARAM_VOTE_MODE, &PARAM_LCA_RANKS, &PARAM_TAX_LINEAGE,
                           &PARAM_COMPRESSED, &PARAM_THREADS,   &PARAM_V};
    createsubdb = {&PARAM_SUBDB_MODE, &PARAM_ID_MODE, &PARAM_V};
    renamedbkeys = {&PARAM_SUBDB_MODE, &PARAM_THREADS, &PARAM_V};
    createtaxdb = {&PARAM_NCBI_TAX_DUMP, &PARAM_TAX_MAPPING_FILE, &PARAM_TAX_MAPPING_MODE,
                   &PARAM_TAX_DB_MODE,   &PARAM_THREADS,          &PARAM_V};
    profile2pssm = {&PARAM_SUB_MAT,   &PARAM_MAX_SEQ_LEN, &PARAM_COMP_BIAS_CORR, &PARAM_COMP_BIAS_CORR_SCALE,
                    &PARAM_DB_OUTPUT, &PARAM_THREADS,     &PARAM_COMPRESSED,     &PARAM_V};
    // Cleared so that the list is empty on a repeated call as well. Unlike noOptions it is a list
    // of its own, so options added here reach no other list.
    profile2neff.clear();
    profile2consensus = {&PARAM_SUB_MAT, &PARAM_MAX_SEQ_LEN, &PARAM_THREADS, &PARAM_COMPRESSED, &PARAM_V};
    besthitperset = {&PARAM_SIMPLE_BEST_HIT, &PARAM_THREADS, &PARAM_COMPRESSED, &PARAM_V};
    combinepvalperset = {&PARAM_ALPHA, &PARAM_AGGREGATION_MODE, &PARAM_THREADS, &PARAM_COMPRESSED, &PARAM_V};
    mergeresultsbyset = {&PARAM_DB_LOAD_MODE, &PARAM_THREADS, &PARAM_COMPRESSED, &PARAM_V};
    // Merged into enrich, where 24 of its 26 options are already present from the search workflow.
    // The two that are new are PARAM_EXPANSION_MODE and PARAM_EXPAND_FILTER_CLUSTERS.
    expandaln = {&PARAM_EXPANSION_MODE,
                 &PARAM_SUB_MAT,
                 &PARAM_GAP_OPEN,
                 &PARAM_GAP_EXTEND,
                 &PARAM_MAX_SEQ_LEN,
                 &PARAM_SCORE_BIAS,
                 &PARAM_COMP_BIAS_CORR,
                 &PARAM_COMP_BIAS_CORR_SCALE,
                 &PARAM_E,
                 &PARAM_MIN_SEQ_ID,
                 &PARAM_C,
                 &PARAM_COV_MODE,
                 &PARAM_PSEUDO_CNT_MODE,
                 &PARAM_PCA,
                 &PARAM_PCB,
                 &PARAM_EXPAND_FILTER_CLUSTERS,
                 &PARAM_FILTER_MIN_ENABLE,
                 &PARAM_MAX_SEQ_ID,
                 &PARAM_QID,
                 &PARAM_QSC,
                 &PARAM_COV,
                 &PARAM_DIFF,
                 &PARAM_DB_LOAD_MODE,
                 &PARAM_COMPRESSED,
                 &PARAM_THREADS,
                 &PARAM_V};
    // Close to expandaln but not built from it, so shared changes go into both. It takes
    // PARAM_E_PROFILE in place of PARAM_E, has no PARAM_MIN_SEQ_ID, and adds the profile mask,
    // PARAM_WG, PARAM_ALLOW_DELETION and PARAM_FILTER_MSA: 26 less 2 plus 5 makes 29.
    expand2profile = {&PARAM_EXPANSION_MODE,
                      &PARAM_SUB_MAT,
                      &PARAM_GAP_OPEN,
                      &PARAM_GAP_EXTEND,
                      &PARAM_MAX_SEQ_LEN,
                      &PARAM_SCORE_BIAS,
                      &PARAM_COMP_BIAS_CORR,
                      &PARAM_COMP_BIAS_CORR_SCALE,
                      &PARAM_E_PROFILE,
                      &PARAM_C,
                      &PARAM_COV_MODE,
                      &PARAM_MASK_PROFILE,
                      &PARAM_WG,
                      &PARAM_ALLOW_DELETION,
                      &PARAM_EXPAND_FILTER_CLUSTERS,
                      &PARAM_FILTER_MSA,
                      &PARAM_FILTER_MIN_ENABLE,
                      &PARAM_MAX_SEQ_ID,
                      &PARAM_QID,
                      &PARAM_QSC,
                      &PARAM_COV,
                      &PARAM_DIFF,
                      &PARAM_PSEUDO_CNT_MODE,
                      &PARAM_PCA,
                      &PARAM_PCB,
                      &PARAM_DB_LOAD_MODE,
                      &PARAM_COMPRESSED,
                      &PARAM_THREADS,
                      &PARAM_V};
    pairaln = {&PARAM_DB_LOAD_MODE, &PARAM_PAIRING_DUMMY_MODE,
               &PARAM_PAIRING_MODE, &PARAM_COMPRESSED,
               &PARAM_THREADS,      &PARAM_V};
    sortresult = {&PARAM_COMPRESSED, &PARAM_THREADS, &PARAM_V};

    // Composed lists, each from lists that are complete by then.
    searchWorkflow = align;
    // The list grows from the 32 options of align: prefilter adds 21, ungappedprefilter 4,
    // rescorediagonal 3, result2profile 13, extractorfs 13, splitsequence 3 and offsetalignment 3,
    // which makes 92. Swapping two merges would keep the same set but change its order.
    searchWorkflow = combineList(searchWorkflow, prefilter);
    searchWorkflow = combineList(searchWorkflow, ungappedprefilter);
    searchWorkflow = combineList(searchWorkflow, rescorediagonal);
    searchWorkflow = combineList(searchWorkflow, result2profile);
    searchWorkflow = combineList(searchWorkflow, extractorfs);
    searchWorkflow = combineList(searchWorkflow, splitsequence);
    // PARAM_SEARCH_TYPE enters the search workflow with this merge and with no earlier one.
    // Dropping it would take that option away from the lists derived from the search workflow too,
    // unless they merge convertalis.
    searchWorkflow = combineList(searchWorkflow, offsetalignment);
    // push_back does not check for duplicates, so an option may be appended this way only if no
    // merged list holds it. These twelve are not in the lists above and bring the total from 92 to
    // 104.
    searchWorkflow.push_back(&PARAM_NUM_ITERATIONS);
    searchWorkflow.push_back(&PARAM_START_SENS);
    searchWorkflow.push_back(&PARAM_SENS_STEPS);
    searchWorkflow.push_back(&PARAM_EXHAUSTIVE_SEARCH);
    searchWorkflow.push_back(&PARAM_EXHAUSTIVE_SEARCH_FILTER);
    searchWorkflow.push_back(&PARAM_STRAND);
    searchWorkflow.push_back(&PARAM_LCA_SEARCH);
    searchWorkflow.push_back(&PARAM_DISK_SPACE_LIMIT);
    searchWorkflow.push_back(&PARAM_MPI_RUNNER);
    searchWorkflow.push_back(&PARAM_FORCE_REUSE);
    searchWorkflow.push_back(&PARAM_REMOVE_TMP_FILES);
    searchWorkflow.push_back(&PARAM_TRANSLATION_MODE);
    linsearchWorkflow = align;
    linsearchWorkflow = combineList(linsearchWorkflow, kmersearch);
    linsearchWorkflow = combineList(linsearchWorkflow, extractorfs);
    linsearchWorkflow = combineList(linsearchWorkflow, offsetalignment);
    linsearchWorkflow.push_back(&PARAM_MPI_RUNNER);
    linsearchWorkflow.push_back(&PARAM_FORCE_REUSE);
    linsearchWorkflow.push_back(&PARAM_REMOVE_TMP_FILES);
    // Copied after the workflow flags have been appended, so the easy variant has them too. An
    // option added to linsearchWorkflow below this line would not reach it.
    easyLinsearchWorkflow = linsearchWorkflow;
    easyLinsearchWorkflow = combineList(easyLinsearchWorkflow, convertalis);
    // for the index it builds, which cuts the target
    easyLinsearchWorkflow.push_back(&PARAM_SEQUENCE_OVERLAP);
    easySearchWorkflow = searchWorkflow;
    easySearchWorkflow = combineList(easySearchWorkflow, convertalis);
    easySearchWorkflow = combineList(easySearchWorkflow, summarizeresult);
    easySearchWorkflow = combineList(easySearchWorkflow, createdb);
    // Appended last, after the merges, and so at the end of the easy search list; none of the
    // merged lists contains it.
    easySearchWorkflow.push_back(&PARAM_GREEDY_BEST_HITS);
    createindex = indexdb;
    // Brings PARAM_COMPRESSED, which indexdb lacks, together with the open reading frame options.
    // It also brings PARAM_CREATE_LOOKUP, so the next merge adds just the overlap and the two
    // split modes.
    createindex = combineList(createindex, extractorfs);
    createindex = combineList(createindex, splitsequence);
    createindex.push_back(&PARAM_TRANSLATION_MODE);
    createindex.push_back(&PARAM_STRAND);
    createindex.push_back(&PARAM_REMOVE_TMP_FILES);
    createlinindex = kmerindexdb;
    createlinindex = combineList(createlinindex, extractorfs);
    // splitsequence is not merged here, so the overlap has to be appended by hand. Merging that
    // list later as well is harmless only if it comes after this line, where the duplicate check
    // can see the entry.
    createlinindex.push_back(&PARAM_SEQUENCE_OVERLAP);
    createlinindex.push_back(&PARAM_REMOVE_TMP_FILES);
    // Starts with clust, so the clustering options head the list, ahead of alignment and k-mer
    // options.
    tessalyWorkflow = clust;
    tessalyWorkflow = combineList(tessalyWorkflow, align);
    tessalyWorkflow = combineList(tessalyWorkflow, kmermatcher);
    tessalyWorkflow = combineList(tessalyWorkflow, rescorediagonal);
    tessalyWorkflow.push_back(&PARAM_REMOVE_TMP_FILES);
    tessalyWorkflow.push_back(&PARAM_FORCE_REUSE);
    tessalyWorkflow.push_back(&PARAM_MPI_RUNNER);
    easyTessalyWorkflow = tessalyWorkflow;
    easyTessalyWorkflow = combineList(easyTessalyWorkflow, createdb);
    clusterWorkflow = prefilter;
    // align and prefilter share 13 options, so this merge adds 19 and gives 53. The search
    // workflow holds the same 53 at this stage, but with the align options first.
    clusterWorkflow = combineList(clusterWorkflow, align);
    clusterWorkflow = combineList(clusterWorkflow, rescorediagonal);
    clusterWorkflow = combineList(clusterWorkflow, clust);
    clusterWorkflow.push_back(&PARAM_SINGLE_STEP_CLUSTERING);
    clusterWorkflow.push_back(&PARAM_CLUSTER_STEPS);
    clusterWorkflow.push_back(&PARAM_CLUSTER_REASSIGN);
    clusterWorkflow.push_back(&PARAM_REMOVE_TMP_FILES);
    clusterWorkflow.push_back(&PARAM_FORCE_REUSE);
    clusterWorkflow.push_back(&PARAM_MPI_RUNNER);
    // Merged after the workflow flags, which are dropped here as duplicates because
    // tessalyWorkflow has three of them too. What is new are six k-mer options from kmermatcher,
    // among them PARAM_HASH_SHIFT and PARAM_KMER_PER_SEQ, and they end up behind the flags.
    // tessalyWorkflow must be finished before this line.
    clusterWorkflow = combineList(clusterWorkflow, tessalyWorkflow);
    easyClusterWorkflow = clusterWorkflow;
    easyClusterWorkflow = combineList(easyClusterWorkflow, createdb);
    taxonomy = {&PARAM_ORF_FILTER, &PARAM_ORF_FILTER_E, &PARAM_ORF_FILTER_S, &PARAM_LCA_MODE, &PARAM_TAX_OUTPUT_MODE};
    // The five options above come first. This merge adds seven, the next one adds PARAM_BLACKLIST,
    // and the search options follow from the fourteenth place on.
    taxonomy = combineList(taxonomy, aggregatetaxweights);
    taxonomy = combineList(taxonomy, lca);
    taxonomy = combineList(taxonomy, searchWorkflow);
    // These three were appended to the search workflow by hand and come in with the merge above,
    // so they can be removed only after it. searchWorkflow itself keeps them, as removeParameter
    // works on a copy.
    taxonomy = removeParameter(taxonomy, PARAM_NUM_ITERATIONS);
    taxonomy = removeParameter(taxonomy, PARAM_START_SENS);
    taxonomy = removeParameter(taxonomy, PARAM_SENS_STEPS);
    easyTaxonomy = taxonomy;
    easyTaxonomy = combineList(easyTaxonomy, addtaxonomy);
    easyTaxonomy = combineList(easyTaxonomy, taxonomyreport);
    easyTaxonomy = combineList(easyTaxonomy, convertalis);
    easyTaxonomy = combineList(easyTaxonomy, createtsv);
    easyTaxonomy = combineList(easyTaxonomy, createdb);
    // The removals stand behind the last merge on purpose. PARAM_TAX_OUTPUT_MODE is inherited from
    // taxonomy, and PARAM_PICK_ID_FROM comes in with addtaxonomy a few lines above; removed any
    // earlier than that merge, it would be put back.
    easyTaxonomy = removeParameter(easyTaxonomy, PARAM_TAX_OUTPUT_MODE);
    easyTaxonomy = removeParameter(easyTaxonomy, PARAM_PICK_ID_FROM);
    multihitdb = createdb;
    multihitdb = combineList(multihitdb, extractorfs);
    multihitdb = combineList(multihitdb, translatenucs);
    // Adds PARAM_STAT and PARAM_TSV; the remaining options of result2stats are duplicates by now.
    multihitdb = combineList(multihitdb, result2stats);
    multihitsearch = searchWorkflow;
    // PARAM_SIMPLE_BEST_HIT is the one option this adds to the search workflow.
    multihitsearch = combineList(multihitsearch, besthitperset);
    // PARAM_MAX_SEQS is taken out of both halves before they are merged. Left in either one, it
    // would return through combineList. The two halves are kept as lists of their own beside the
    // merged one.
    clusterUpdateSearch = removeParameter(searchWorkflow, PARAM_MAX_SEQS);
    clusterUpdateClust = removeParameter(clusterWorkflow, PARAM_MAX_SEQS);
    clusterUpdate = combineList(clusterUpdateSearch, clusterUpdateClust);
    clusterUpdate.push_back(&PARAM_FORCE_REUSE);
    clusterUpdate.push_back(&PARAM_USE_SEQ_ID);
    clusterUpdate.push_back(&PARAM_RECOVER_DELETED);
    // The GPU options come from the search half through ungappedprefilter; the cluster half has
    // none. PARAM_PREFILTER_MODE came by the same way and stays.
    clusterUpdate = removeParameter(clusterUpdate, PARAM_GPU);
    clusterUpdate = removeParameter(clusterUpdate, PARAM_GPU_SERVER);
    clusterUpdate = removeParameter(clusterUpdate, PARAM_GPU_SERVER_WAIT_TIMEOUT);
    mapWorkflow = prefilter;
    // align is not part of this workflow, so options that rescorediagonal lacks, such as the gap
    // costs and PARAM_ALT_ALI, are not offered.
    mapWorkflow = combineList(mapWorkflow, rescorediagonal);
    mapWorkflow = combineList(mapWorkflow, extractorfs);
    // Nucleotide databases are mapped by a nucleotide or translated search.
    mapWorkflow.push_back(&PARAM_SEARCH_TYPE);
    // Like the search type above, the overlap is appended alone because neither offsetalignment
    // nor splitsequence is merged here. Should one of them be merged later, its push_back has to
    // go, or the merge has to come after it.
    mapWorkflow.push_back(&PARAM_SEQUENCE_OVERLAP);
    mapWorkflow.push_back(&PARAM_START_SENS);
    mapWorkflow.push_back(&PARAM_SENS_STEPS);
    mapWorkflow.push_back(&PARAM_MPI_RUNNER);
    mapWorkflow.push_back(&PARAM_FORCE_REUSE);
    mapWorkflow.push_back(&PARAM_REMOVE_TMP_FILES);
    enrich = searchWorkflow;
    enrich = combineList(enrich, expandaln);
    // Removed from the copy only, so the search workflow keeps its GPU options. The names have to
    // be removed after the search list is copied in.
    enrich = removeParameter(enrich, PARAM_GPU);
    enrich = removeParameter(enrich, PARAM_GPU_SERVER);
    enrich = removeParameter(enrich, PARAM_GPU_SERVER_WAIT_TIMEOUT);

    // The one list that names PARAM_H and PARAM_HELP as ordinary entries.
    databases = {&PARAM_H,          &PARAM_HELP,    &PARAM_TSV, &PARAM_FORCE_REUSE, &PARAM_REMOVE_TMP_FILES,
                 &PARAM_COMPRESSED, &PARAM_THREADS, &PARAM_V};
    tar2db = {&PARAM_OUTPUT_DBTYPE, &PARAM_TAR_INCLUDE, &PARAM_TAR_EXCLUDE,
              &PARAM_COMPRESSED,    &PARAM_THREADS,     &PARAM_V};
    unpackdb = {&PARAM_UNPACK_NAME_MODE, &PARAM_UNPACK_SUFFIX, &PARAM_THREADS, &PARAM_V};
    appenddbtoindex = {&PARAM_ID_LIST, &PARAM_V};
    touchdb = {&PARAM_THREADS, &PARAM_V};
    // All four are also in ungappedprefilter and point to the same parameters, so a change to one
    // of their descriptions shows in both lists.
    gpuserver = {&PARAM_GPU, &PARAM_MAX_SEQS, &PARAM_DB_LOAD_MODE, &PARAM_PREFILTER_MODE};
    tsv2exprofiledb = {&PARAM_GPU, &PARAM_THREADS, &PARAM_COMPRESSED, &PARAM_V};
}
