// Command handlers `align` and `lcaalign`: thin wrappers around Alignment.
#include "Alignment.h"
#include "Command.h"
#include "Debug.h"
#include "Parameters.h"
#include "QuelmoMPI.h"

namespace {
const char ALIGNMENT_MODE_HELP[] =
    "How to compute the alignment:\n0: automatic\n1: only score and end_pos\n2: also start_pos and cov\n3: also seq.id";

// Shared body of both handlers; here `lca` only silences the progress message and is otherwise
// handed on to Alignment.
int runAlignment(int argc, const char **argv, const Command &command, bool lca) {
    QuelmoMPI::init(argc, argv);
    Parameters &par = Parameters::getInstance();
    // Parameters is a single shared instance, so the text is replaced before parsing, in time for
    // any help that parsing prints.
    par.overrideParameterDescription(par.PARAM_ALIGNMENT_MODE, ALIGNMENT_MODE_HELP);
    par.parseParameters(argc, argv, command, true, 0, Parameters::CAT_ALIGN);
    // Must follow parsing, which fills in the paths; the third and fourth databases also pass
    // their index paths.
    Alignment aln(par.db1.path, par.db2.path, par.db3.path, par.db3.indexPath, par.db4.path, par.db4.indexPath, par,
                  lca);
    if (!lca) {
        Debug(Debug::INFO) << "Calculation of alignments\n";
    }
    aln.run();
    return 0;
}
} // namespace

int align(int argc, const char **argv, const Command &command) {
    return runAlignment(argc, argv, command, false);
}

int lcaalign(int argc, const char **argv, const Command &command) {
    return runAlignment(argc, argv, command, true);
}
