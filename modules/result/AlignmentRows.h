// Rows of a pairwise alignment printed from a sequence and a plain backtrace,
// and the companion tables of a sequence database that tell which input file
// (set) each sequence came from. Used by convertalis for the qaln, taln and
// set columns and for the rows of the HTML result page.
#ifndef QUELMO_ALIGNMENTROWS_H
#define QUELMO_ALIGNMENTROWS_H

#include <cstddef>
#include <map>
#include <string>

class TranslateNucl;

// Residues one row consumes from its sequence: M and I for the query row,
// M and D for the target row.
size_t rowResidueCount(const std::string &backtrace, bool targetRow);

// True when the residues the row reads lie inside seq[0, seqLen): forward
// from offset up, reverse from offset down, three letters per residue when
// translating. A wrapped row (a nucleotide query aligned with wrapped
// scoring) reads the doubled sequence, positions 0 to 2 seqLen - 1.
bool rowFitsSequence(size_t seqLen, int offset, size_t residues, bool reverse, bool translate, bool wrapped = false);

// Appends one character per M, I or D of the plain backtrace: the residue at
// the walk position (its complement on the reverse strand, its amino acid
// when translating) where the row consumes one, "-" where it does not. With
// wrapLength > 0 the walk is on the doubled sequence: position p >=
// wrapLength holds the letter at p - wrapLength. The caller checks
// rowFitsSequence first.
void printSeqBasedOnAln(std::string &out, const char *seq, unsigned int offset, const std::string &backtrace,
                        bool targetRow, bool reverse, bool translate, const TranslateNucl &translateNucl,
                        size_t wrapLength = 0);

// key -> file number from a ".lookup" file (key, accession, file number).
std::map<unsigned int, unsigned int> readKeyToSet(const std::string &file);
// file number -> file base name from a ".source" file.
std::map<unsigned int, std::string> readSetToSource(const std::string &file);

#endif
