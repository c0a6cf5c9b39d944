// The search command: settles the search mode from the database types, the
// options for that mode and the script that runs it (one of the amino-acid
// search scripts, wrapped by the translated or the nucleotide wrapper for
// nucleotide inputs), then hands the process over to that script.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdlib>

#include "CommandCaller.h"
#include "DBReader.h"
#include "Dbtype.h"
#include "Debug.h"
#include "FileUtil.h"
#include "Parameters.h"
#include "PrefilteringIndexReader.h"
#include "SearchMode.h"
#include "result/PieceJoin.h"
#include "SearchVariables.h"
#include "Util.h"
#include "WorkflowRun.h"

namespace {
void markHelp(Parameters &par) {
    par.PARAM_C.addCategory(Parameters::CAT_EXPERT);
    par.PARAM_COV_MODE.addCategory(Parameters::CAT_EXPERT);
    par.PARAM_MIN_SEQ_ID.addCategory(Parameters::CAT_EXPERT);
    for (const std::vector<QuelmoParameter *> *list : {&par.extractorfs, &par.extractframes, &par.splitsequence}) {
        for (QuelmoParameter *option : *list) {
            option->addCategory(Parameters::CAT_EXPERT);
        }
    }
    par.PARAM_COMPRESSED.removeCategory(Parameters::CAT_EXPERT);
    par.PARAM_THREADS.removeCategory(Parameters::CAT_EXPERT);
    par.PARAM_V.removeCategory(Parameters::CAT_EXPERT);
}

// Wrapped scoring aligns each query doubled, as the circle it stands for: a
// query the nucleotide search cuts into pieces would have each piece
// doubled, whose alignments run from a piece's end into its own start.
void refuseCutWrappedQueries(const Parameters &par) {
    DBReader<unsigned int> queries(par.db1.path.c_str(), par.db1.indexPath.c_str(), 1,
                                   DBReader<unsigned int>::LoadIndexOnly);
    queries.open(DBReader<unsigned int>::OrderNatural);
    size_t longest = 0;
    unsigned int key = 0;
    for (size_t id = 0; id < queries.getSize(); ++id) {
        if (queries.getSeqLen(id) > longest) {
            longest = queries.getSeqLen(id);
            key = queries.getDbKey(id);
        }
    }
    queries.close();
    if (longest > par.maxSeqLen) {
        // named by its header's first word where it has one
        std::string name = "with key " + SSTR(key);
        const std::string headers = par.db1.path + "_h";
        if (FileUtil::fileExists((headers + ".index").c_str())) {
            DBReader<unsigned int> reader(headers.c_str(), (headers + ".index").c_str(), 1,
                                          DBReader<unsigned int>::LoadData);
            reader.open(DBReader<unsigned int>::OrderNatural);
            const size_t id = reader.getId(key);
            if (id != UINT_MAX) {
                const std::string word = Util::parseFastaHeader(reader.getData(id, 0));
                name = word.empty() ? name : word;
            }
            reader.close();
        }
        Debug(Debug::ERROR) << "--wrapped-scoring aligns every query doubled and whole, but query " << name << " has "
                            << longest << " letters, more than --max-seq-len " << par.maxSeqLen
                            << ", and would be cut into pieces: raise --max-seq-len to at least " << longest << "\n";
        EXIT(EXIT_FAILURE);
    }
}

[[noreturn]] void refuseWithUsage(Parameters &par, const Command &command, const char *message) {
    par.printUsageMessage(command, 0);
    Debug(Debug::ERROR) << message;
    EXIT(EXIT_FAILURE);
}

} // namespace

int search(int argc, const char **argv, const Command &command) {
    using namespace SearchModeFlags;
    CommandCaller::refuseThreadBinding();
    Parameters &par = Parameters::getInstance();
    setSearchDefaults(&par);
    markHelp(par);
    par.parseParameters(argc, argv, command, false, 0, 0);

    // The exhaustive ways read the target's own entries, never its k-mer
    // index: the sliced search cuts them into prefilter queries, and the
    // exhaustive prefilter lists the keys of the target's ".index" file, which
    // in an index are its entry ids (aligning those would align the wrong
    // targets). A precomputed index beside the database is passed by.
    const char *readsEntries = par.exhaustiveSearch       ? "An exhaustive search"
                               : par.prefilterMode == 2 ? "The exhaustive prefilter (--prefilter-mode 2)"
                                                        : nullptr;
    const SearchTarget target = findSearchTarget(par, readsEntries == nullptr);
    if (readsEntries != nullptr && target.hasIndex) {
        Debug(Debug::ERROR) << readsEntries
                            << " reads the target's entries, not its index: please give the database the index "
                               "was built from\n";
        EXIT(EXIT_FAILURE);
    }
    const int flags = searchModeOf(par, target);
    const bool nucleotideSearch = (flags & QUERY_NUCLEOTIDE) && (flags & TARGET_NUCLEOTIDE);
    if (nucleotideSearch) {
        refusePieceDatabase(par.db2.path, par.threads);
        setNuclSearchDefaults(&par);
        // Taken apart into its strands (--strand 0 or 2), the query gets
        // headers of its own entries before it is cut.
        if (par.strand == 1) {
            refusePieceDatabase(par.db1.path, par.threads);
        }
        if (par.wrappedScoring) {
            refuseCutWrappedQueries(par);
        }
    } else {
        par.PARAM_STRAND.addCategory(Parameters::CAT_EXPERT);
    }
    // refused before the first step rather than by the align step
    if (par.wrappedScoring && !nucleotideSearch) {
        Debug(Debug::ERROR) << "--wrapped-scoring is only available for a search of nucleotide queries against "
                               "nucleotide targets (--search-type 3)\n";
        EXIT(EXIT_FAILURE);
    }
    if (!par.exhaustiveSearch && (flags & TARGET_PROFILE) && !par.PARAM_K.wasSet) {
        par.kmerSize = ((flags & QUERY_AMINO_ACID) && par.PARAM_NUM_ITERATIONS.wasSet) ? 0 : 5;
    }
    if (par.alignmentMode == 4) {
        if (flags & (QUERY_PROFILE | TARGET_PROFILE)) {
            refuseWithUsage(par, command, "Cannot use ungapped alignment mode with profile databases\n");
        }
        if (par.lcaSearch) {
            refuseWithUsage(par, command, "Cannot use ungapped alignment mode with lca search\n");
        }
    }
    // The first iteration of an iterative search realigns its hits, which the
    // nucleotide aligner cannot: refused here rather than by its align step.
    if (nucleotideSearch && par.numIterations > 1) {
        Debug(Debug::ERROR) << "--num-iterations " << par.numIterations
                            << " is not available for a nucleotide search: an iterative search realigns, and "
                               "--realign does not support nucleotide queries\n";
        EXIT(EXIT_FAILURE);
    }
    if (par.numIterations > 1) {
        par.addBacktrace = true;
        if (flags & QUERY_PROFILE) {
            if (par.PARAM_REALIGN.wasSet) {
                refuseWithUsage(par, command, "Cannot realign query profiles.\n");
            }
            par.realign = false;
        }
    }
    par.printParameters(command.name, argc, argv, *command.options);
    checkSearchKmerSize(par, flags, target.hasIndex);
    checkProteinGapCosts(par, !nucleotideSearch);

    CommandCaller caller;
    const std::string runDir = WorkflowRun::prepareRunDirectory(par, command, *command.options, par.db4.path);
    std::vector<std::string> args = par.positionalArgs;
    args[1] = target.db;
    args[3] = runDir;

    SearchVariables variables(par, caller, runDir);
    variables.exportCommon();
    // Coverage and alignment length count on the whole sequences: the hits on
    // pieces are held to them once offsetalignment has joined them. The join
    // works on the hits' paths, so the align step keeps them whatever -a says
    // (offsetalignment drops them again): the alignments do not depend on the
    // columns asked for.
    const float covThr = par.covThr;
    const int minAlnLen = par.minAlnLen;
    const bool addBacktrace = par.addBacktrace;
    if (nucleotideSearch && joinsPieceHits(par)) {
        par.covThr = 0.0f;
        par.minAlnLen = 0;
        par.addBacktrace = par.addBacktrace || par.alignmentMode != 4;
    }
    const std::string inner = variables.exportInnerScript(flags);
    par.covThr = covThr;
    par.minAlnLen = minAlnLen;
    par.addBacktrace = addBacktrace;
    std::string executed = WorkflowRun::writeScript(runDir, inner);
    if (flags & (QUERY_TRANSLATED | TARGET_TRANSLATED)) {
        variables.exportTranslatedWrapper(flags, target.hasIndex, executed);
        executed = WorkflowRun::writeScript(runDir, "translated_search.sh");
    } else if (nucleotideSearch) {
        variables.exportNucleotideWrapper(target.hasIndex, executed);
        executed = WorkflowRun::writeScript(runDir, "blastn.sh");
    }
    caller.execProgram(executed.c_str(), args);
}
