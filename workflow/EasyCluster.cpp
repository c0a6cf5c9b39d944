// easy-cluster and easy-tessaly: FASTA files to a cluster table and the FASTA
// files of the representatives and of all sequences by cluster, through
// createdb, the cluster or tessaly workflow and the conversion modules.
#include "ClusterSettings.h"
#include "CommandCaller.h"
#include "Parameters.h"
#include "SearchMode.h"
#include "WorkflowRun.h"

namespace {
// Clusters FASTA files by starting easycluster.sh with either the cluster or the tessaly module.
// Both commands take the same path over the shared Parameters object: sort the options for the
// help screen, set defaults, parse, mark some options as given, then let runEasyCluster export
// everything to the script. Defaults go before parsing so that the user's values replace them. The
// marking matters because the inner workflow's parameter string contains only options that count
// as given.
void markHelp(Parameters &par, std::initializer_list<QuelmoParameter *> expert) {
    for (QuelmoParameter *option : expert) {
        option->addCategory(Parameters::CAT_EXPERT);
    }
    for (QuelmoParameter *option : par.createdb) {
        option->addCategory(Parameters::CAT_EXPERT);
    }
    // The createdb list may contain these common options, so they are taken out of the expert
    // section only after the loops.
    par.PARAM_THREADS.removeCategory(Parameters::CAT_EXPERT);
    par.PARAM_COMPRESSED.removeCategory(Parameters::CAT_EXPERT);
    par.PARAM_V.removeCategory(Parameters::CAT_EXPERT);
}

// Makes a default set here look like a user's choice; otherwise the inner workflow would not
// receive it and would apply its own.
void markGiven(std::initializer_list<QuelmoParameter *> options) {
    for (QuelmoParameter *option : options) {
        option->wasSet = true;
    }
}

[[noreturn]] void runEasyCluster(Parameters &par, const Command &command, const char *clusterModule,
                                 const std::vector<QuelmoParameter *> &clusterOptions) {
    CommandCaller caller;
    std::vector<std::string> inputs = par.positionalArgs;
    inputs.pop_back();
    const std::string results = inputs.back();
    inputs.pop_back();
    // The outputs of easycluster.sh's placeOutputs.
    WorkflowRun::lockFlatOutputs(caller, {results + "_all_seqs.fasta", results + "_rep_seq.fasta",
                                          results + "_cluster.tsv"});
    // Only the copy in inputs lost its last element, so par.positionalArgs still ends with the
    // temporary path.
    const std::string runDir =
        WorkflowRun::prepareRunDirectory(par, command, *command.options, par.positionalArgs.back());
    caller.addVariable("TMP_PATH", runDir);
    caller.addVariable("RESULTS", results);
    caller.addSwitch("REMOVE_TMP", par.removeTmpFiles);
    caller.addVariable("RUNNER", par.mpiRunner);
    // The default createdbMode is already 1, so its value cannot tell whether the user chose it;
    // wasSet can. For that reason the MustPassAlong functions here leave PARAM_CREATEDB_MODE
    // unmarked.
    WorkflowRun::linkInputByDefault(caller, par, par.PARAM_CREATEDB_MODE.wasSet);
    caller.addVariable("CREATEDB_PAR", par.createParameterString(par.createdb));
    // The argument true restricts the string to given options, which leaves the remaining ones to
    // the defaults of the chosen module.
    caller.addVariable("CLUSTER_PAR", par.createParameterString(clusterOptions, true));
    caller.addVariable("CLUSTER_MODULE", clusterModule);
    caller.addVariable("RESULT2REPSEQ_PAR", par.createParameterString(par.result2repseq));
    caller.addVariable("THREADS_PAR", par.createParameterString(par.threadsAndVerbosity));
    caller.addVariable("VERBOSITY_PAR", par.createParameterString(par.onlyVerbosity));
    WorkflowRun::runScript(caller, runDir, "easycluster.sh", inputs);
}
} // namespace

void setEasyClusterDefaults(Parameters *p) {
    // Called first, so that the assignments below win over the general workflow defaults.
    setWorkflowDefaults(p);
    p->removeTmpFiles = true;
    p->createdbMode = 1;
    p->writeLookup = 0;
}

void setEasyClusterMustPassAlong(Parameters *p) {
    markGiven({&p->PARAM_SPACED_KMER_MODE, &p->PARAM_REMOVE_TMP_FILES, &p->PARAM_C, &p->PARAM_E,
               &p->PARAM_ALIGNMENT_MODE, &p->PARAM_MAX_SEQS});
}

void setEasyTessalyDefaults(Parameters *p) {
    p->evalThr = 0.001;
    p->spacedKmerMode = 0;
    p->removeTmpFiles = true;
    p->minLength = 10;
    p->maxLength = 32734;
    p->covThr = 0.8f;
    p->createdbMode = 1;
    p->writeLookup = 0;
    p->orfStartMode = 1;
    p->eProfile = 0.1;
}

// Covers more options than the cluster variant, since the sequence length limits, the ORF start
// mode and the profile threshold are also preset above.
void setEasyTessalyMustPassAlong(Parameters *p) {
    markGiven({&p->PARAM_SPACED_KMER_MODE, &p->PARAM_REMOVE_TMP_FILES, &p->PARAM_C, &p->PARAM_E,
               &p->PARAM_ORF_START_MODE, &p->PARAM_MIN_LENGTH, &p->PARAM_MAX_LENGTH, &p->PARAM_E_PROFILE});
}

int easycluster(int argc, const char **argv, const Command &command) {
    CommandCaller::refuseThreadBinding();
    Parameters &par = Parameters::getInstance();
    markHelp(par, {&par.PARAM_MAX_SEQS, &par.PARAM_A, &par.PARAM_ALT_ALI, &par.PARAM_ZDROP, &par.PARAM_RESCORE_MODE,
                   &par.PARAM_MAX_REJECTED, &par.PARAM_MAX_ACCEPT, &par.PARAM_KMER_PER_SEQ, &par.PARAM_S,
                   &par.PARAM_INCLUDE_ONLY_EXTENDABLE});
    setEasyClusterDefaults(&par);
    par.parseParameters(argc, argv, command, true, ParseMode::VariadicInputs, 0);
    setEasyClusterMustPassAlong(&par);
    checkKmerSizeOfAnyType(par);
    runEasyCluster(par, command, "cluster", par.clusterWorkflow);
}

int easytessaly(int argc, const char **argv, const Command &command) {
    CommandCaller::refuseThreadBinding();
    Parameters &par = Parameters::getInstance();
    markHelp(par, {&par.PARAM_A, &par.PARAM_ALT_ALI, &par.PARAM_RESCORE_MODE, &par.PARAM_ZDROP, &par.PARAM_MAX_REJECTED,
                   &par.PARAM_MAX_ACCEPT, &par.PARAM_INCLUDE_ONLY_EXTENDABLE});
    // The bitwise OR keeps the categories the option already has and adds the expert one.
    par.overrideParameterDescription(par.PARAM_S, "Sensitivity will be automatically determined but can be adjusted",
                                     nullptr, static_cast<int>(par.PARAM_S.category | Parameters::CAT_EXPERT));
    setEasyTessalyDefaults(&par);
    par.parseParameters(argc, argv, command, true, ParseMode::VariadicInputs, 0);
    setEasyTessalyMustPassAlong(&par);
    runEasyCluster(par, command, "tessaly", par.tessalyWorkflow);
}
