// The workflow variables of the search command: one parameter string per step
// of the chosen script, made from the module's option list with the values
// the search mode settled. Some strings are made under a value that holds for
// that step only; those values are restored right after.
#ifndef QUELMO_SEARCH_VARIABLES_H
#define QUELMO_SEARCH_VARIABLES_H

#include <string>
#include <vector>

class CommandCaller;
class Parameters;
struct QuelmoParameter;

class SearchVariables {
  public:
    SearchVariables(Parameters &par, CommandCaller &caller, const std::string &runDir);

    // VERBOSITY, THREADS_COMP_PAR, VERB_COMP_PAR, REMOVE_TMP, RUNNER,
    // ALIGN_MODULE and PREFMODE (settling --prefilter-mode for the GPU).
    void exportCommon();
    // Picks the amino-acid level script, exports its variables and returns
    // its file name.
    std::string exportInnerScript(int flags);
    void exportTranslatedWrapper(int flags, bool hasIndex, const std::string &innerScript);
    void exportNucleotideWrapper(bool hasIndex, const std::string &innerScript);

    // ALIGNMENT_PAR: rescorediagonal options for ungapped alignment, else align.
    std::string alignmentParameters();

  private:
    void exportSlicedTargetProfile();
    void exportIterativeProfileProfile();
    void exportTargetProfile();
    void exportIterativeSearch();
    void exportSearch();
    // The prefilter string of the current --prefilter-mode under `name`
    // (PREFILTER_PAR or UNGAPPEDPREFILTER_PAR) followed by `suffix`.
    void exportPrefilter(const std::string &suffix, const std::vector<QuelmoParameter *> &kmerOptions);
    void set(const char *name, const std::string &value);
    void set(const std::string &name, const std::string &value) { set(name.c_str(), value); }

    Parameters &par;
    CommandCaller &caller;
    std::string runDir;
};

#endif
