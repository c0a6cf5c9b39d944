// The type createdb gives a set of FASTA/FASTQ records when --dbtype leaves
// it to the data, and the same guess made ahead of createdb on the files a
// workflow is given, so that a workflow can refuse inputs of the wrong type
// for the search it is asked before its first step.
#ifndef QUELMO_SEQUENCE_TYPE_GUESS_H
#define QUELMO_SEQUENCE_TYPE_GUESS_H

#include <cstddef>
#include <string>
#include <vector>

// Nucleotide only when each of the first ten records with residues is more
// than 90% A, C, G, T, U or N (in either case), else amino acid. A record
// without residues says nothing about the type and is not sampled (a stray
// empty record would make a genome a protein database); with no residues at
// all the type is amino acid.
class SequenceTypeGuess {
  public:
    static const size_t SAMPLE = 10;

    void add(const char *residues, size_t length);
    bool complete() const { return sampled >= SAMPLE; }
    // No later record can change the type: the sample is complete, or a
    // sampled record made it amino acid.
    bool decided() const { return complete() || !allNucleotide; }
    // Dbtype::Nucleotide or Dbtype::Aminoacid
    int type() const;

  private:
    size_t sampled = 0;
    bool allNucleotide = true;
};

// The type createdb would give these files together (--dbtype 0), read from
// their first records; -1 when one of them cannot be read ahead of createdb:
// standard input, a pipe or another file that is not regular (reading would
// take its records away), a database given as input, a missing file (left to
// createdb to report).
int guessFastaFilesType(const std::vector<std::string> &files);

#endif
