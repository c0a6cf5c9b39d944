// linsearch: search against a linear-search index. Candidate pairs come from
// exact k-mer matches in the index; an ungapped rescoring accepts the pairs
// that align end to end, the rest is aligned with gaps, and the results are
// turned around to be keyed by query.
#include <algorithm>
#include <cstdlib>

#include "CommandCaller.h"
#include "DBReader.h"
#include "Dbtype.h"
#include "Debug.h"
#include "FileUtil.h"
#include "LinsearchIndexReader.h"
#include "Parameters.h"
#include "PrefilteringIndexReader.h"
#include "SearchMode.h"
#include "SearchTypeCheck.h"
#include "result/PieceJoin.h"
#include "WorkflowRun.h"

void setLinsearchDefaults(Parameters *p) {
    p->spacedKmerMode = 0;
    p->alignmentMode = 2;
    p->evalThr = 0.001;
    p->minLength = 30;
    p->maxLength = 32734;
    p->sensitivity = 5.7f;
    p->eProfile = 0.1;
    p->mask = 0;
    p->orfStartMode = 1;
    p->seedSubMat = MultiParam<NuclAA<std::string>>(NuclAA<std::string>("blosum62.out", "nucleotide.out"));
}

void refuseWrappedLinsearch(const Parameters &par) {
    if (par.wrappedScoring) {
        Debug(Debug::ERROR) << "--wrapped-scoring is not available for linsearch: its alignment step aligns the "
                               "targets against the queries, so a query cannot be scored doubled; use search "
                               "or easy-search\n";
        EXIT(EXIT_FAILURE);
    }
}

int linsearch(int argc, const char **argv, const Command &command) {
    CommandCaller::refuseThreadBinding();
    Parameters &par = Parameters::getInstance();
    setLinsearchDefaults(&par);
    for (QuelmoParameter *option : {&par.PARAM_COV_MODE, &par.PARAM_C, &par.PARAM_MIN_SEQ_ID}) {
        option->addCategory(Parameters::CAT_EXPERT);
    }
    for (QuelmoParameter *option : par.extractorfs) {
        option->addCategory(Parameters::CAT_EXPERT);
    }
    par.PARAM_COMPRESSED.removeCategory(Parameters::CAT_EXPERT);
    par.PARAM_THREADS.removeCategory(Parameters::CAT_EXPERT);
    par.PARAM_V.removeCategory(Parameters::CAT_EXPERT);
    par.parseParameters(argc, argv, command, false, 0, 0);

    refuseWrappedLinsearch(par);
    const int queryDbType = FileUtil::parseDbType(par.db1.path.c_str());
    const std::string index = LinsearchIndexReader::searchForIndex(par.db2.path);
    if (index.empty()) {
        Debug(Debug::ERROR) << par.db2.path << " needs to be index.\n"
                            << "createlinindex " << par.db2.path << ".\n";
        EXIT(EXIT_FAILURE);
    }
    const LinsearchTarget indexed = linsearchTargetOf(index, par.threads);
    const int targetDbType = indexed.dbtype;
    if (queryDbType == -1 || targetDbType == -1) {
        Debug(Debug::ERROR) << "Please recreate your database or add a .dbtype file to your sequence/profile "
                               "database.\n";
        EXIT(EXIT_FAILURE);
    }
    const int q = Dbtype::base(queryDbType);
    const int t = Dbtype::base(targetDbType);
    if (q == Dbtype::Profile && t == Dbtype::Profile) {
        Debug(Debug::ERROR) << "Profile-Profile searches are not supported.\n";
        EXIT(EXIT_FAILURE);
    }
    refuseWrongSearchType(par.searchType, {par.db1.path, queryDbType}, {par.db2.path, targetDbType},
                          {index, indexed.frames ? Dbtype::Aminoacid : targetDbType, "createlinindex", false});
    const bool queryNucl = q == Dbtype::Nucleotide;
    const bool targetNucl = t == Dbtype::Nucleotide;
    // Nucleotide queries against reading frames (an index built with
    // --search-type 2 or 4) are translated as well.
    const bool translated = queryNucl != targetNucl || (queryNucl && indexed.frames);
    if (queryNucl && targetNucl) {
        refusePieceDatabase(par.db1.path, par.threads);
        refusePieceDatabase(par.db2.path, par.threads);
    }
    if (par.alignmentMode == 4 && (q == Dbtype::Profile || t == Dbtype::Profile)) {
        par.printUsageMessage(command, 0);
        Debug(Debug::ERROR) << "Cannot use ungapped alignment mode with profile databases.\n";
        EXIT(EXIT_FAILURE);
    }
    par.printParameters(command.name, argc, argv, par.searchWorkflow);

    CommandCaller caller;
    const std::string runDir = WorkflowRun::prepareRunDirectoryLast(par, command, par.linsearchWorkflow);
    std::vector<std::string> args = par.positionalArgs;
    args[1] = index;

    // The ungapped step takes the pairs it accepts out of the gapped step:
    // for nucleotides by target, query and strand (subtractdbs), since a
    // query with a hit accepted there still needs its other strand and its
    // other targets aligned; otherwise by query alone.
    const bool nucleotide = queryNucl && targetNucl && !translated;
    caller.addVariable("FILTER", "1");
    {
        const double evalue = par.evalThr;
        const double eProfile = par.eProfile;
        // every accepted pair leaves, whatever its e-value
        par.evalThr = 100000000;
        par.eProfile = 100000000;
        caller.addVariable("SUBTRACT_PAR", par.createParameterString(par.subtractdbs));
        par.evalThr = evalue;
        par.eProfile = eProfile;
    }
    par.rescoreMode = 2;
    const int covMode = par.covMode;
    const float covThr = par.covThr;
    if (!par.PARAM_COV_MODE.wasSet) {
        par.covMode = 1;
    }
    par.covThr = std::max(par.covThr, 0.9f);
    // The join works on the hits' paths, the ungapped step's as the gapped
    // step's: kept whatever -a says (the offset step drops them again), so
    // the alignments do not depend on the columns.
    const bool addBacktrace = par.addBacktrace;
    const bool keepPaths = nucleotide && joinsPieceHits(par);
    par.addBacktrace = addBacktrace || keepPaths;
    caller.addVariable("RESCORE_FILTER_PAR", par.createParameterString(par.rescorediagonal));
    par.addBacktrace = addBacktrace;
    par.covMode = covMode;
    par.covThr = covThr;
    caller.addVariable("ALIGN_MODULE", par.alignmentMode == 4 ? "rescorediagonal" : "align");
    caller.addVariable("KMERSEARCH_PAR", par.createParameterString(par.kmersearch));
    // The gapped step keeps everything; the user's e-value is applied when
    // the results are turned around.
    // Nucleotide hits on the target's pieces are held to coverage and length
    // once offsetalignment has joined them.
    const double evalue = par.evalThr;
    const float wholeCovThr = par.covThr;
    const int minAlnLen = par.minAlnLen;
    par.evalThr = 100000;
    if (keepPaths) {
        par.covThr = 0.0f;
        par.minAlnLen = 0;
        par.addBacktrace = par.addBacktrace || par.alignmentMode != 4;
    }
    caller.addVariable("ALIGNMENT_PAR", par.createParameterString(par.align));
    par.evalThr = evalue;
    par.covThr = wholeCovThr;
    par.minAlnLen = minAlnLen;
    par.addBacktrace = addBacktrace;
    caller.addVariable("SWAPRESULT_PAR", par.createParameterString(par.swapresults));
    caller.addVariable("NUCL", nucleotide ? "1" : nullptr);
    caller.addSwitch("REMOVE_TMP", par.removeTmpFiles);
    caller.addVariable("RUNNER", par.mpiRunner);
    caller.addVariable("VERBOSITY", par.createParameterString(par.onlyVerbosity));
    caller.addVariable("OFFSETALIGNMENT_PAR", WorkflowRun::offsetParameters(par, nucleotide));
    const std::string inner = WorkflowRun::writeScript(runDir, "linsearch.sh");
    if (!translated) {
        caller.execProgram(inner.c_str(), args);
    }
    caller.addVariable("NO_TARGET_INDEX", nullptr);
    caller.addSwitch("QUERY_NUCL", queryNucl);
    caller.addSwitch("TARGET_NUCL", targetNucl);
    caller.addVariable("ORF_SKIP", nullptr);
    par.translate = 1;
    caller.addVariable("ORF_PAR", par.createParameterString(par.extractorfs));
    caller.addVariable("SEARCH", inner);
    WorkflowRun::runScript(caller, runDir, "translated_search.sh", args);
}
