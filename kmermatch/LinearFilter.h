// What the linear-time k-mer modules share: the linear filter defaults, the
// rule that derives k and the alphabet from the database, the 64-bit k-mer
// hash, the record estimate that sizes the k-mer array, the array itself and
// the seeding matrix.
#ifndef QUELMO_LINEAR_FILTER_H
#define QUELMO_LINEAR_FILTER_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "DBReader.h"
#include "KmerPosition.h"
#include "MultiParam.h"

class BaseMatrix;
class Parameters;
struct Command;

// -c 0.8, --mask 0, --spaced-kmer-mode 0, -k 0, --alph-size aa:13,nucl:5,
// --kmer-per-seq 0; set before parsing so the command line still wins.
void setLinearFilterDefault(Parameters *par);

// Fills in -k (when 0), --alph-size, --spaced-kmer-pattern and
// --kmer-per-seq (when 0) from the residue count and type of the database.
void setKmerLengthAndAlphabet(Parameters &par, size_t totalResidues, int dbtype);

// After option parsing: completes k and the alphabet from the opened input,
// prints the parameter table and the database size line.
void announceLinearFilterInput(Parameters &par, DBReader<unsigned int> &reader, int argc, const char **argv,
                               const Command &command);

// XXH64 of the eight little-endian bytes of value.
uint64_t hashUInt64(uint64_t value, uint64_t seed);

// Upper bound of the records extraction writes for the whole database,
// whole-sequence entries included.
size_t computeKmerCount(DBReader<unsigned int> &reader, size_t kmerSize, size_t kmersPerSequence, float scale);

template <typename T> size_t computeMemoryNeededLinearfilter(size_t records) {
    return records * sizeof(KmerPosition<T>);
}

// n + 1 records, every byte 0xFF (empty), first touched by the threads that
// will fill and sort them. Freed with delete[].
template <typename T> KmerPosition<T> *initKmerPositionMemory(size_t n);

// The alphabet of k-mer codes: nucleotides, the full amino-acid matrix for
// an alphabet of 21, else a reduced one. Bit factors only matter for scores,
// which the k-mer modules do not use.
BaseMatrix *linearFilterMatrix(const MultiParam<NuclAA<std::string>> &subMat, int aaAlphabetSize, bool nucleotide,
                               float aaBitFactor, float aaScoreBias, float reducedBitFactor);

// Entry length in residues: stored length minus 2; profiles count 25-byte
// positions.
inline size_t residueCount(size_t storedLength, bool profile) {
    if (profile) {
        return (storedLength == 0 ? 0 : storedLength - 1) / 25;
    }
    return storedLength < 2 ? 0 : storedLength - 2;
}

// Text of every setting that changes which records a run extracts and how it
// groups them, plus the identity of the input (entry count, sizes); split
// files record it in their marker so that a rerun reuses them only when
// nothing changed.
std::string linearFilterSettings(const Parameters &par, DBReader<unsigned int> &reader);
#endif
