// countkmer: how often every k-mer of residue codes occurs in a sequence
// database, stepping through the sequences with the prefilter's k-mer
// iterator (spaced patterns included), printed as the complete table
// "index TAB letters TAB count" in index order. Counts are 64-bit and k is
// capped so that the table fits in memory.
#include "seqtools/SequencePieces.h"

#include "Command.h"
#include "DBReader.h"
#include "Debug.h"
#include "IndexReader.h"
#include "NucleotideMatrix.h"
#include "Parameters.h"
#include "Sequence.h"
#include "SubstitutionMatrix.h"

#include <atomic>
#include <cstring>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// At most 2^28 counters (2 GiB): k <= 14 for nucleotides, k <= 6 for amino acids.
const size_t MAX_CELLS = size_t(1) << 28;

// Nucleotides: 2 bits per code, first position most significant. Amino
// acids: base 20, first position least significant.
size_t kmerIndex(const unsigned char *codes, unsigned int k, bool nucleotide) {
    size_t index = 0;
    if (nucleotide) {
        // Codes must be below 4 here: the OR would spill a larger one into the bits of the
        // position before it. Codes 1, 0, 3 give 1, then 4, then 19.
        for (unsigned int i = 0; i < k; ++i) {
            index = (index << 2) | codes[i];
        }
    } else {
        // Runs from the last position down so that the first ends up with weight 1: codes 1, 0, 3
        // give 3, then 60, then 1201, which is 1 + 0 * 20 + 3 * 400.
        for (unsigned int i = k; i > 0; --i) {
            index = index * 20 + codes[i - 1];
        }
    }
    return index;
}

// Inverse of kmerIndex. The lowest digit comes off first, which is the last position for
// nucleotides and the first for amino acids, hence the two fill directions. Nucleotide index 19
// with k = 3 yields G, A, C from the right, so "CAG".
void kmerLetters(size_t index, unsigned int k, bool nucleotide, const BaseMatrix &matrix, std::string &letters) {
    letters.assign(k, ' ');
    for (unsigned int i = 0; i < k; ++i) {
        if (nucleotide) {
            letters[k - 1 - i] = "ACTG"[index & 3];
            index >>= 2;
        } else {
            letters[i] = matrix.codeToLetter[index % 20];
            index /= 20;
        }
    }
}

} // namespace

int countkmer(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    // Set ahead of parsing, so that options given by the user replace these defaults.
    par.verbosity = 1;
    par.kmerSize = 5;
    par.spacedKmerMode = 0;
    par.parseParameters(argc, argv, command, false, 0, 0);

    IndexReader input(par.db1.path, par.threads, IndexReader::SEQUENCE_DATA, 0);
    DBReader<unsigned int> &reader = *input.sequenceReader;
    const bool nucleotide = Dbtype::base(input.getDbtype()) == Dbtype::Nucleotide;
    std::unique_ptr<BaseMatrix> matrix;
    if (nucleotide) {
        matrix.reset(new NucleotideMatrix(par.subMat.values.nucleotides().c_str(), 1.0f, 0.0f));
    } else {
        matrix.reset(new SubstitutionMatrix(par.subMat.values.aminoacids().c_str(), 2.0f, 0.0f));
    }
    const size_t alphabet = nucleotide ? 4 : 20;
    const int k = par.kmerSize;
    size_t cells = 1;
    // Stopping at the first product above the cap keeps a huge k from overflowing size_t. For
    // nucleotides k = 14 gives exactly 2^28 and passes; for amino acids 20^6 is 64 million and
    // 20^7 is too many.
    for (int i = 0; i < k && cells <= MAX_CELLS; ++i) {
        cells *= alphabet;
    }
    // A k of zero or less skips the loop and leaves cells at 1, so it needs its own test.
    if (k < 1 || cells > MAX_CELLS) {
        Debug(Debug::ERROR) << "-k " << k << " is out of range for countkmer: use 1 to " << (nucleotide ? 14 : 6)
                            << " for a " << (nucleotide ? "nucleotide" : "protein")
                            << " database (the table holds alphabet size^k counts)\n";
        EXIT(EXIT_FAILURE);
    }
    const unsigned int kmerSize = static_cast<unsigned int>(k);
    size_t longest = 1;
    for (size_t id = 0; id < reader.getSize(); ++id) {
        longest = std::max(longest, reader.getSeqLen(id));
    }
    std::unique_ptr<std::atomic<uint64_t>[]> counts(new std::atomic<uint64_t>[cells]);
    // The array form of new without an initializer does not portably zero atomics, so each counter
    // is set before counting.
    for (size_t i = 0; i < cells; ++i) {
        counts[i].store(0, std::memory_order_relaxed);
    }
    const unsigned char xCode = static_cast<unsigned char>(matrix->alphabetSize - 1);
    const int sequenceType = nucleotide ? Dbtype::Nucleotide : Dbtype::Aminoacid;

#pragma omp parallel num_threads(par.threads)
    {
        const unsigned int thread = SequencePieces::currentThread();
        // One per thread, since mapSequence and nextKmer step through state held in the object.
        Sequence sequence(longest, sequenceType, matrix.get(), kmerSize, par.spacedKmerMode != 0, false);
#pragma omp for schedule(dynamic, 1)
        for (size_t id = 0; id < reader.getSize(); ++id) {
            sequence.mapSequence(id, reader.getDbKey(id), reader.getData(id, static_cast<int>(thread)),
                                 static_cast<unsigned int>(reader.getSeqLen(id)));
            while (const unsigned char *kmer = sequence.nextKmer()) {
                bool hasX = false;
                for (unsigned int i = 0; i < kmerSize; ++i) {
                    hasX |= kmer[i] >= xCode;
                }
                // A k-mer with the matrix's last code, or a higher one, has no cell in the table
                // and is not counted.
                if (!hasX) {
                    // Threads share the table, so the increment must be atomic. Relaxed order is
                    // enough: only the sums matter, and the end of the parallel region makes them
                    // visible to the printing loop.
                    counts[kmerIndex(kmer, kmerSize, nucleotide)].fetch_add(1, std::memory_order_relaxed);
                }
            }
        }
    }

    std::string letters;
    std::string out;
    for (size_t index = 0; index < cells; ++index) {
        kmerLetters(index, kmerSize, nucleotide, *matrix, letters);
        out += std::to_string(index) + "\t" + letters + "\t" +
               std::to_string(counts[index].load(std::memory_order_relaxed)) + "\n";
        // Writes out in pieces of about 1 MiB; the second condition flushes the remainder after
        // the last cell.
        if (out.size() > (1 << 20) || index + 1 == cells) {
            if (fwrite(out.data(), 1, out.size(), stdout) != out.size() || fflush(stdout) != 0) {
                // Saved first, as the logging calls may change errno.
                const int error = errno;
                Debug(Debug::ERROR) << "Cannot write the k-mer table to standard output: " << strerror(error) << "\n";
                EXIT(EXIT_FAILURE);
            }
            out.clear();
        }
    }
    EXIT(EXIT_SUCCESS);
}
