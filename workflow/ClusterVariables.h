// The parameter strings of the three scripts of the cluster command. Values
// that hold for one string only are restored right after it is made.
#ifndef QUELMO_CLUSTER_VARIABLES_H
#define QUELMO_CLUSTER_VARIABLES_H

#include <string>

class CommandCaller;
class Parameters;

class ClusterVariables {
  public:
    ClusterVariables(Parameters &par, CommandCaller &caller) : par(par), caller(caller) {}

    void exportSingleStep();
    void exportCascaded();
    void exportNucleotide();

  private:
    // rescorediagonal with --rescore-mode 2 for ungapped alignment, else align.
    std::string stepAlignment();
    void set(const std::string &name, const std::string &value);

    Parameters &par;
    CommandCaller &caller;
};

#endif
