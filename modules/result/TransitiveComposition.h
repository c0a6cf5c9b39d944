// Alignments derived through a shared sequence: the alignment of A with R
// (the reverse of a stored R-to-A alignment) joined with the alignment of R
// with B gives an alignment of A with B. Used by transitivealign.
#ifndef QUELMO_TRANSITIVECOMPOSITION_H
#define QUELMO_TRANSITIVECOMPOSITION_H

#include <string>

#include "Matcher.h"

class EvalueComputation;
class LetterScores;

// The stored R-to-A record seen from A: positions and lengths exchanged, I and D exchanged.
Matcher::result_t reversedRecord(const Matcher::result_t &rToA);

// Joins the plain backtraces x (A with R) and y (R with B), whose first R
// positions are d and e. Both walks are kept in step on R: an operation
// that does not move on R (I of x, D of y) is written on its own, so that
// every residue of A and of B keeps its place:
//   x\y   M  I  D(alone)
//   M     M  I
//   D     D  -
//   I(alone)
// The part of x or y before the other's first R position is skipped, moving
// a0 (first A position) or b0 (first B position) along. The result ends at
// its last M (empty without one). Returns false on a letter other than M, I, D.
bool composeBacktraces(const std::string &x, const std::string &y, int d, int e, int &a0, int &b0,
                       std::string &composed);

// A aligned with itself over its n letters: best local sum of the letters'
// self scores, identity 1, full coverage, n M columns.
Matcher::result_t selfRecord(unsigned int key, const char *seq, int n, const LetterScores &scores,
                             const EvalueComputation &evaluer);

#endif
