// Quantities convertalis derives from one alignment result record: column
// counts from its backtrace and the aligned letters (or estimates without
// them), the raw score behind the bit score, reading frames, SAM mapping
// quality, tripled CIGAR runs and the fraction of positive-scoring matched
// columns.
#ifndef QUELMO_HITCOUNTS_H
#define QUELMO_HITCOUNTS_H

#include <string>

#include "Matcher.h"

class BaseMatrix;
class EvalueComputation;
class TranslateNucl;

struct HitCounts {
    unsigned int alnLength;
    unsigned int gapOpen;
    unsigned int identical;
    // Matched columns minus identical ones. An identity that was not measured
    // on the backtrace can make the difference negative; it is reported as 0.
    unsigned int mismatch;
    // Columns of the backtrace's M, I and D runs (0 without one).
    unsigned int matched;
    unsigned int inserted;
    unsigned int deleted;
    // The identity the columns fident and pident and the fixed layouts show:
    // counted, identical over the length --seq-id-mode divides by
    // (modeIdentity), cut to three decimals as a result line stores it; else
    // the record's seqId.
    float identity;
    // Whether identical and mismatch were counted on the aligned letters.
    bool counted;
    // Whether every run of the backtrace as stored is a multiple of three.
    bool wholeCodons;
    // Whether the backtrace counts nucleotides against an amino-acid side
    // (ResultEntry::countsNucleotides): three of its columns per residue.
    bool nucleotideRuns;
};

// With a backtrace (runs: optional count, absent meaning 1, then one
// letter): length = sum of counts, gap openings = number of I and D runs,
// identical = trunc(float(length) * seqId + 0.5), an estimate from the
// stored identity (countIdentities counts it); a backtrace counted in
// nucleotides against an amino-acid side counts residue columns (runs a
// third as long), as the rows show them. Without one: the stored
// length, no gaps, no identities, mismatches estimated from the shorter span.
HitCounts countHit(const Matcher::result_t &r);

// One side of an aligned pair as the aligner compared it: `letters` (for a
// profile the sequence it was built from, not its consensus) read from
// `start` upwards, or downwards on the reverse complement when `reverse`,
// three letters per residue (a codon) when `translate`; a `wrapped` side
// (a nucleotide query aligned with wrapped scoring) reads the doubled
// sequence, position p >= length holding the letter at p - length.
struct AlignedSide {
    const char *letters = nullptr;
    size_t length = 0;
    int start = 0;
    bool reverse = false;
    bool translate = false;
    bool wrapped = false;
    // The length the aligner gave this side, in its residues: a translated
    // side is the ORF it aligned, as amino acids.
    size_t residues = 0;
};

// The side of a hit aligned from `start` to `end`: reverse when start > end;
// a translated side of length / 3 residues.
AlignedSide alignedSide(const char *letters, size_t length, int start, int end, bool translate, bool wrapped);

// The identity of `identical` columns as the aligner computes it under
// --seq-id-mode: over the alignment's `columns` (0), the shorter (1) or the
// longer (2) of the two sequence lengths, cut to three decimals. A record
// does not name its mode; its stored identity does: the first of the three
// lengths, in that order, whose quotient is the stored one, else one whose
// quotient is a thousandth off (the stored one divides the aligner's single
// precision quotient), else the alignment's columns.
float modeIdentity(unsigned int identical, unsigned int columns, size_t queryLength, size_t targetLength,
                   float stored);

// Letter codes of the aligner: the matrix's letter-to-code table (codes
// beyond the alphabet read as its last, X or N), for a complemented
// nucleotide the complement of the code (complementCodes of the nucleotide
// matrix), for a codon the code of its amino acid in translateNucl.
struct LetterCodes {
    const BaseMatrix *matrix = nullptr;
    const int *complementCodes = nullptr;
    const TranslateNucl *translateNucl = nullptr;
};

// Counts the identities of h's backtrace (h from countHit(r)) on the letters
// of both sides, in one walk over its columns: identical = M columns whose
// two codes are equal (two nucleotides: and not the unknown code of N and
// X), as the aligner counts them for the identity;
// mismatch = the other M columns; identity = modeIdentity over alnLength
// and the sides' residues (three columns each with `codons`) against the
// stored seqId. With `codons` the backtrace of two nucleotide sides counts
// the nucleotides of codons aligned as amino acids (--search-type 4), every
// run whole codons: each three columns are one codon pair, compared as
// their amino acids (both sides translate), and an identical pair counts
// its three columns. The caller has checked that both sides hold the
// residues the backtrace consumes (rowFitsSequence).
void countIdentities(const Matcher::result_t &r, const AlignedSide &query, const AlignedSide &target,
                     const LetterCodes &codes, bool codons, HitCounts &h);

// trunc((bits * ln 2 + ln K) / lambda + 0.5).
int rawScore(const EvalueComputation &evaluer, int bitScore);

// Frame of a hit on a sequence of the given length: forward ((start - 1) rem
// 3) + 1, reverse -((len - start) mod 3 + 1).
int readingFrame(int start, int end, int length);

// trunc(4.343 * raw) + 4, kept in [0, 254]: raw 0 gives 4, 58 and above 254;
// a negative raw score gives 0 or little more, never a wrapped high value.
int mappingQuality(int raw);

// Appends the backtrace with each M, I and D run length times three (an
// absent count reads as 1); other runs are dropped.
void appendTripledCigar(std::string &out, const std::string &backtrace);

// Appends the backtrace in run-length form, neighbouring runs of one letter
// joined and every run with its count.
void appendRunLengthCigar(std::string &out, const std::string &backtrace);

// Positive-scoring pairs among the M columns of the plain backtrace, the
// letters of column i being queryRow[i] and targetRow[i] (the rows printed
// from that backtrace, one letter per M, I and D); 0 without M columns.
float positiveFraction(const std::string &plainBacktrace, const std::string &queryRow, const std::string &targetRow,
                       const BaseMatrix &matrix);

#endif
