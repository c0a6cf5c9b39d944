// clusterupdate: carries a clustering over to a new release of the sequence
// database. Kept sequences keep their keys and clusters, new sequences join
// the cluster of their best representative or form new clusters.
#include "ClusterSettings.h"
#include "CommandCaller.h"
#include "Parameters.h"
#include "WorkflowRun.h"

void setClusterUpdateDefaults(Parameters *p) {
    p->alignmentMode = 3;
}

void setClusterUpdateMustPassAlong(Parameters *p) {
    p->PARAM_ALIGNMENT_MODE.wasSet = true;
}

int clusterupdate(int argc, const char **argv, const Command &command) {
    CommandCaller::refuseThreadBinding();
    Parameters &par = Parameters::getInstance();
    setClusterUpdateDefaults(&par);
    for (QuelmoParameter *option :
         {&par.PARAM_A, &par.PARAM_ALT_ALI, &par.PARAM_RESCORE_MODE, &par.PARAM_MAX_REJECTED, &par.PARAM_MAX_ACCEPT,
          &par.PARAM_KMER_PER_SEQ_SCALE, &par.PARAM_KMER_PER_SEQ, &par.PARAM_START_SENS, &par.PARAM_SENS_STEPS,
          &par.PARAM_CLUSTER_REASSIGN, &par.PARAM_INCLUDE_ONLY_EXTENDABLE, &par.PARAM_NUM_ITERATIONS}) {
        option->addCategory(Parameters::CAT_EXPERT);
    }
    for (const std::vector<QuelmoParameter *> *list : {&par.extractorfs, &par.splitsequence, &par.result2profile}) {
        for (QuelmoParameter *option : *list) {
            option->addCategory(Parameters::CAT_EXPERT);
        }
    }
    par.PARAM_COMPRESSED.removeCategory(Parameters::CAT_EXPERT);
    par.PARAM_THREADS.removeCategory(Parameters::CAT_EXPERT);
    par.PARAM_V.removeCategory(Parameters::CAT_EXPERT);
    par.parseParameters(argc, argv, command, true, 0, 0);
    setClusterUpdateMustPassAlong(&par);
    setClusterAutomagicParameters(par);

    CommandCaller caller;
    caller.addSwitch("REMOVE_TMP", par.removeTmpFiles);
    caller.addSwitch("RECOVER_DELETED", par.recoverDeleted);
    caller.addVariable("RUNNER", par.mpiRunner);
    caller.addVariable("DIFF_PAR", par.createParameterString(par.diffseqdbs));
    caller.addVariable("VERBOSITY", par.createParameterString(par.onlyVerbosity));
    caller.addVariable("THREADS_PAR", par.createParameterString(par.threadsAndVerbosity));
    caller.addVariable("RESULT2REPSEQ_PAR", par.createParameterString(par.result2repseq));
    caller.addVariable("CLUST_PAR", par.createParameterString(par.clusterWorkflow, true));
    // One accepted hit per new sequence: its best representative.
    const int maxAccept = par.maxAccept;
    par.maxAccept = 1;
    par.PARAM_MAX_ACCEPT.wasSet = true;
    caller.addVariable("SEARCH_PAR", par.createParameterString(
                                         Parameters::removeParameter(par.searchWorkflow, par.PARAM_MAX_SEQS), true));
    par.maxAccept = maxAccept;
    const std::string runDir = WorkflowRun::prepareRunDirectoryLast(par, command, par.clusterUpdate);
    WorkflowRun::runScript(caller, runDir, "update_clustering.sh", par.positionalArgs);
}
