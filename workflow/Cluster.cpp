// The cluster command: settles sensitivity, step count and cluster mode from
// the wanted identity and runs the cascaded (default), single-step or
// nucleotide clustering script.
#include <string>

#include "ClusterSettings.h"
#include "ClusterVariables.h"
#include "CommandCaller.h"
#include "Dbtype.h"
#include "Debug.h"
#include "FileUtil.h"
#include "Parameters.h"
#include "SearchMode.h"
#include "WorkflowRun.h"

int clusteringworkflow(int argc, const char **argv, const Command &command) {
    CommandCaller::refuseThreadBinding();
    Parameters &par = Parameters::getInstance();
    for (QuelmoParameter *option :
         {&par.PARAM_MAX_SEQS, &par.PARAM_RESCORE_MODE, &par.PARAM_MAX_REJECTED, &par.PARAM_MAX_ACCEPT,
          &par.PARAM_ZDROP, &par.PARAM_KMER_PER_SEQ, &par.PARAM_S, &par.PARAM_INCLUDE_ONLY_EXTENDABLE}) {
        option->addCategory(Parameters::CAT_EXPERT);
    }
    setWorkflowDefaults(&par);
    par.parseParameters(argc, argv, command, false, 0, 0);
    const int dbType = Dbtype::base(FileUtil::parseDbType(par.db1.path.c_str()));
    const bool nucleotide = dbType == Dbtype::Nucleotide;
    if (nucleotide) {
        setNuclClusterDefaults(&par);
    }
    par.printParameters(command.name, argc, argv, *command.options);
    if (par.alignmentMode == 4 && dbType == Dbtype::Profile) {
        Debug(Debug::ERROR) << "Cannot use ungapped alignment mode with profile databases\n";
        EXIT(EXIT_FAILURE);
    }
    setClusterAutomagicParameters(par);
    // The cascade's steps set their own options around -k: only a size that
    // no k-mer prefilter serves is refused before the run directory.
    checkKmerSizeOfAnyType(par);

    CommandCaller caller;
    WorkflowRun::prepareRunDirectoryLast(par, command, *command.options);
    caller.addSwitch("REMOVE_TMP", par.removeTmpFiles);
    caller.addVariable("ALIGN_MODULE", par.alignmentMode == 4 ? "rescorediagonal" : "align");
    caller.addVariable("RUNNER", par.mpiRunner);
    caller.addVariable("MERGECLU_PAR", par.createParameterString(par.threadsAndCompression));
    caller.addVariable("VERBOSITY", par.createParameterString(par.onlyVerbosity));

    ClusterVariables variables(par, caller);
    std::string script;
    if (nucleotide) {
        variables.exportNucleotide();
        script = "nucleotide_clustering.sh";
    } else if (par.singleStepClustering) {
        variables.exportSingleStep();
        script = "clustering.sh";
    } else {
        variables.exportCascaded();
        script = "cascaded_clustering.sh";
    }
    WorkflowRun::runScript(caller, par.positionalArgs.back(), script, par.positionalArgs);
}
