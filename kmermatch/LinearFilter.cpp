// Linear filter parameters, the k-mer hash and the k-mer array.
#include "LinearFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include <omp.h>

#include "Command.h"
#include "Debug.h"
#include "NucleotideMatrix.h"
#include "Parameters.h"
#include "ReducedMatrix.h"
#include "SubstitutionMatrix.h"
#include "Util.h"

// Settles the parameters of the linear filter and supplies what its k-mer passes share: the hash,
// a record estimate, the cleared record array, the matrix and a text of the settings. The zeros
// set here for k-mer length and k-mers per sequence mean undecided, and setKmerLengthAndAlphabet
// replaces them once the database size and type are known. That has to happen before the estimate,
// the matrix or the settings text is made, since these depend on the final values.
void setLinearFilterDefault(Parameters *par) {
    par->covThr = 0.8f;
    par->mask = 0;
    par->spacedKmerMode = 0;
    par->kmerSize = 0;
    par->alphSize = MultiParam<NuclAA<int>>(NuclAA<int>(13, 5));
    par->kmerPerSeq = 0;
}

namespace {
// A k-mer code must fit its 64-bit record: two bits a base below the strand
// bit, or the powers of the reduced alphabet; below 5 letters a k-mer is
// shared by almost every sequence and the groups grow quadratic.
void checkKmerLength(const Parameters &par, bool nucleotide) {
    const int shortest = 5;
    int longest = 31;
    if (!nucleotide) {
        // The lower bound of 2 keeps the logarithm in the divisor above zero.
        const double base = std::max(2, par.alphSize.values.aminoacids() - 1);
        longest = static_cast<int>(std::floor(64.0 * std::log(2.0) / std::log(base)));
    }
    if (par.kmerSize < shortest || par.kmerSize > longest) {
        Debug(Debug::ERROR) << "-k " << par.kmerSize << " is outside its range " << shortest << " to " << longest
                            << (nucleotide ? " for nucleotides" : " for this alphabet") << "\n";
        EXIT(EXIT_FAILURE);
    }
}
} // namespace

// A length given by the user is checked and kept together with its alphabet. A length of 0 is
// chosen here, and for amino acids the alphabet is then replaced too.
void setKmerLengthAndAlphabet(Parameters &par, size_t totalResidues, int dbtype) {
    const float logResidues = std::log(static_cast<float>(totalResidues));
    if (par.kmerSize != 0) {
        checkKmerLength(par, Dbtype::base(dbtype) == Dbtype::Nucleotide);
    }
    if (Dbtype::base(dbtype) == Dbtype::Nucleotide) {
        if (par.kmerSize == 0) {
            const double t = static_cast<double>(logResidues) / 1.3862943611198906;
            // An empty database makes the logarithm minus infinity, whose conversion to int is
            // undefined, so it counts as 0 and the minimum applies. For 10^9 residues t is 14.9
            // and k stays 17; for 10^12 it is 19.9 and k becomes 19.
            par.kmerSize = std::max(17, std::isfinite(t) ? static_cast<int>(t) : 0);
            par.spacedKmerPattern = "";
            par.alphSize = MultiParam<NuclAA<int>>(NuclAA<int>(5, 5));
        }
        if (par.kmerPerSeq == 0) {
            par.kmerPerSeq = 60;
        }
        return;
    }
    if (par.kmerSize == 0) {
        // The small addition absorbs float rounding: 0.9 stored as a float is slightly below the
        // double 0.9 and would otherwise miss its branch.
        const double s = static_cast<double>(par.minSeqId) + 0.001;
        int alphabet = 13;
        if (s >= 0.99) {
            // 14 is also the longest k-mer that checkKmerLength accepts for 21 letters, so the two
            // values must be changed together.
            par.kmerSize = 14;
            alphabet = 21;
        } else if (s >= 0.9) {
            par.kmerSize = 14;
        } else {
            const double t = static_cast<double>(logResidues) / 2.163323025660538;
            // For 10^12 residues t is 12.8 and k becomes 12; for 10^9 it is 9.6 and the minimum of
            // 10 applies.
            par.kmerSize = std::max(10, std::isfinite(t) ? static_cast<int>(t) : 0);
        }
        par.alphSize = MultiParam<NuclAA<int>>(NuclAA<int>(alphabet, alphabet));
        par.spacedKmerPattern = "";
    }
    if (par.kmerPerSeq == 0) {
        par.kmerPerSeq = 20;
    }
}

void announceLinearFilterInput(Parameters &par, DBReader<unsigned int> &reader, int argc, const char **argv,
                               const Command &command) {
    // Runs before the printout so that the chosen values are shown instead of the zeros.
    setKmerLengthAndAlphabet(par, reader.getAminoAcidDBSize(), reader.getDbtype());
    par.printParameters(command.name, argc, argv, *command.options);
    Debug(Debug::INFO) << "Database size: " << reader.getSize() << " type: " << reader.getDbTypeName() << "\n";
}

namespace {

constexpr uint64_t PRIME64_1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t PRIME64_2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t PRIME64_3 = 0x165667B19E3779F9ull;
constexpr uint64_t PRIME64_4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t PRIME64_5 = 0x27D4EB2F165667C5ull;

// Valid for r from 1 to 63; with 0 the right shift would be by 64, which is undefined.
inline uint64_t rotl64(uint64_t x, int r) {
    return (x << r) | (x >> (64 - r));
}

} // namespace

// XXH64 for an input of exactly eight bytes: the short-input path of the
// algorithm (seed + PRIME5 + length, one 8-byte lane, avalanche).
uint64_t hashUInt64(uint64_t value, uint64_t seed) {
    uint64_t h = seed + PRIME64_5 + 8;
    // The products are meant to wrap modulo 2^64. The value enters as an integer, so the hash does
    // not depend on the byte order of the machine.
    uint64_t k = value * PRIME64_2;
    k = rotl64(k, 31);
    k *= PRIME64_1;
    h ^= k;
    h = rotl64(h, 27) * PRIME64_1 + PRIME64_4;
    h ^= h >> 33;
    h *= PRIME64_2;
    h ^= h >> 29;
    h *= PRIME64_3;
    h ^= h >> 32;
    return h;
}

// Adds up, per sequence, the smaller of what its length offers and what the settings ask for. With
// k 14, scale 0 and 20 k-mers per sequence, length 100 offers 88 and counts 20, while length 10
// offers -2, which is raised to 1.
size_t computeKmerCount(DBReader<unsigned int> &reader, size_t kmerSize, size_t kmersPerSequence, float scale) {
    const bool profile = Dbtype::base(reader.getDbtype()) == Dbtype::Profile;
    size_t total = 0;
    for (size_t id = 0; id < reader.getSize(); id++) {
        const size_t stored = reader.getEntryLen(id);
        const size_t length = residueCount(profile && stored == 0 ? 1 : stored, profile);
        // Computed in signed int, because a sequence shorter than the k-mer would wrap around as
        // size_t.
        int a = static_cast<int>(length) - static_cast<int>(kmerSize) + 2;
        if (a <= 0) {
            a = 1;
        }
        const int b = static_cast<int>(static_cast<float>(length) * scale + static_cast<float>(kmersPerSequence));
        total += static_cast<size_t>(std::max(0, std::min(a, b)));
    }
    return total;
}

// Returns n + 1 records filled with 0xFF bytes, so their kmer equals KMER_EMPTY. The extra record
// lets a scan that stops at the first empty one end even when n records are filled. The caller
// frees the array with delete[].
template <typename T> KmerPosition<T> *initKmerPositionMemory(size_t n) {
    const size_t records = n + 1;
    const size_t limit = std::numeric_limits<size_t>::max() / sizeof(KmerPosition<T>);
    KmerPosition<T> *array = records > limit ? nullptr : new (std::nothrow) KmerPosition<T>[records];
    Util::checkAllocation(array, "Can not allocate memory");
    // About one memory page per chunk, 256 records of 16 bytes for a 4096-byte page, so the
    // threads also share the work of first touching the memory. At least 1, as it is a divisor
    // below.
    const size_t chunk = std::max<size_t>(1, Util::getPageSize() / sizeof(KmerPosition<T>));
    const size_t chunks = (records + chunk - 1) / chunk;
#pragma omp parallel for schedule(static)
    for (size_t c = 0; c < chunks; c++) {
        const size_t start = c * chunk;
        const size_t end = std::min(records, start + chunk);
        std::memset(static_cast<void *>(array + start), 0xFF, (end - start) * sizeof(KmerPosition<T>));
    }
    return array;
}

template KmerPosition<short> *initKmerPositionMemory<short>(size_t);
template KmerPosition<int> *initKmerPositionMemory<int>(size_t);

// The caller owns the returned matrix. An amino acid alphabet of 21 letters uses the substitution
// matrix directly; other sizes are derived from the full matrix's probabilities.
BaseMatrix *linearFilterMatrix(const MultiParam<NuclAA<std::string>> &subMat, int aaAlphabetSize, bool nucleotide,
                               float aaBitFactor, float aaScoreBias, float reducedBitFactor) {
    if (nucleotide) {
        return new NucleotideMatrix(subMat.values.nucleotides().c_str(), 1.0f, 0.0f);
    }
    if (aaAlphabetSize == 21) {
        return new SubstitutionMatrix(subMat.values.aminoacids().c_str(), aaBitFactor, aaScoreBias);
    }
    SubstitutionMatrix full(subMat.values.aminoacids().c_str(), aaBitFactor, aaScoreBias);
    return new ReducedMatrix(full.pairProbabilities, full.conditionalProbabilities, full.letterToCode,
                             full.codeToLetter, full.alphabetSize, aaAlphabetSize, reducedBitFactor);
}

// Writes one name=value line per setting. As splitIsDone compares such text byte for byte, a
// changed name, order or number format is enough to make earlier splits count as different.
std::string linearFilterSettings(const Parameters &par, DBReader<unsigned int> &reader) {
    std::string text;
    auto add = [&text](const char *name, const std::string &value) {
        text.append(name).append("=").append(value).append("\n");
    };
    add("k", SSTR(par.kmerSize));
    add("alph-size", SSTR(par.alphSize.values.aminoacids()) + "," + SSTR(par.alphSize.values.nucleotides()));
    add("kmer-per-seq", SSTR(par.kmerPerSeq));
    add("kmer-per-seq-scale",
        SSTR(par.kmerPerSeqScale.values.aminoacids(), 6) + "," + SSTR(par.kmerPerSeqScale.values.nucleotides(), 6));
    add("hash-shift", SSTR(par.hashShift));
    add("spaced-kmer-mode", SSTR(par.spacedKmerMode));
    add("spaced-kmer-pattern", par.spacedKmerPattern);
    add("mask",
        SSTR(par.mask) + "," + SSTR(par.maskProb, 6) + "," + SSTR(par.maskLowerCase) + "," + SSTR(par.maskNRepeat));
    add("ignore-multi-kmer", SSTR(par.ignoreMultiKmer));
    add("adjust-kmer-len", SSTR(par.adjustKmerLen));
    add("pick-n-sim-kmer", SSTR(par.pickNSimKmer));
    add("include-only-extendable", SSTR(par.includeOnlyExtendable));
    add("cov", SSTR(par.covMode) + "," + SSTR(par.covThr, 6));
    add("weights", par.weights + "," + SSTR(par.clusterWeightThreshold, 6));
    add("result-direction", SSTR(par.resultDirection));
    add("sub-mat", par.subMat.values.aminoacids() + "," + par.subMat.values.nucleotides());
    add("seed-sub-mat", par.seedSubMat.values.aminoacids() + "," + par.seedSubMat.values.nucleotides());
    add("max-seq-len", SSTR(par.maxSeqLen));
    // Identifies the database by path, entry count, data size and last key, without reading its
    // sequences.
    add("input", std::string(reader.getDataFileName()) + "," + SSTR(reader.getSize()) + "," +
                     SSTR(reader.getTotalDataSize()) + "," + SSTR(reader.getLastKey()));
    return text;
}
