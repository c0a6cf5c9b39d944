// sequence2profile: every sequence of a database becomes a profile of itself
// alone plus context-specific pseudo counts from the built-in context library.
#include "Command.h"
#include "CSProfile.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "Masker.h"
#include "PSSMCalculator.h"
#include "Parameters.h"
#include "Sequence.h"
#include "SubstitutionMatrix.h"
#include "Util.h"

#include <algorithm>
#include <cstring>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {
// Rows of the pseudo-count engine's output, of which the first 20 are used.
const size_t CS_ROW = 24;
} // namespace

// Threads share the matrix, reader and writer, while each has its own sequence, pseudo-count
// engine, masker and buffers. Per entry the order is fixed: map the letters, compute the
// probabilities, derive the log scores, mask if asked, then serialise and write.
int sequence2profile(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    SubstitutionMatrix matrix(par.subMat.values.aminoacids().c_str(), 2.0f, 0.0f);
    DBReader<unsigned int> reader(par.db1.path.c_str(), par.db1.indexPath.c_str(), par.threads,
                                  DBReader<unsigned int>::LoadData);
    reader.open(DBReader<unsigned int>::OrderNatural);
    const int inputType = reader.getDbtype();
    const bool profileInput = Dbtype::base(inputType) == Dbtype::Profile;
    // Nucleotide letters are read with the amino-acid letter table.
    const int seqType = Dbtype::base(inputType) == Dbtype::Nucleotide ? Dbtype::Aminoacid : Dbtype::base(inputType);
    // Work space for the longest entry, also beyond the --max-seq-len default,
    // so that no entry overruns the pseudo-count engine.
    const size_t maxLen = std::max<size_t>({par.maxSeqLen, reader.getMaxSeqLen(), 1});
    // The extended flag sits in the upper 16 bits of the type word, above the base type, and
    // records that the context pseudo-count mode was chosen.
    const int type =
        par.pseudoCntMode == 1 ? (Dbtype::Profile | (DbtypeFlag::ContextPseudoCounts << 16)) : Dbtype::Profile;
    DBWriter writer(par.db2.path.c_str(), par.db2.indexPath.c_str(), par.threads, par.compressed, type);
    writer.open();

    const size_t entries = reader.getSize();
    Debug::Progress progress(entries);
#pragma omp parallel
    {
        int thread = 0;
        int threads = 1;
#ifdef _OPENMP
        thread = omp_get_thread_num();
        // The size of the running team decides the split, so the blocks still cover all entries if
        // fewer threads start than expected.
        threads = omp_get_num_threads();
#endif
        Sequence seq(maxLen, seqType, &matrix, 0, false, false);
        CSProfile cs(maxLen);
        Masker masker(matrix);
        char *pssm = static_cast<char *>(mem_align(16, 20 * maxLen));
        std::vector<float> prob(20 * maxLen);
        // Each profile comes from a single sequence, so the effective sequence count is 1 at every
        // position and is never recomputed.
        std::vector<float> neff(maxLen, 1.0f);
        std::string consensus;
        std::string out;
        out.reserve(25 * maxLen);
        // One contiguous block of entries per thread.
        const size_t share = entries / threads;
        const size_t extra = entries % threads;
        // The first extra threads take one entry more. With 10 entries and 3 threads, share is 3
        // and extra is 1, giving the blocks 0-3, 4-6 and 7-9. With fewer entries than threads,
        // some blocks are empty.
        const size_t first = thread * share + std::min<size_t>(thread, extra);
        const size_t last = first + share + (static_cast<size_t>(thread) < extra ? 1 : 0);
        for (size_t id = first; id < last; id++) {
            progress.updateProgress();
            const unsigned int key = reader.getDbKey(id);
            const size_t stored = reader.getEntryLen(id);
            // A profile stores 25 bytes per position plus one final byte, so 251 bytes are 10
            // positions; a sequence ends in two extra bytes, so 12 bytes are 10 residues. The
            // guards keep the unsigned subtraction from wrapping on very short entries.
            const size_t length = profileInput ? (stored > 0 ? (stored - 1) / 25 : 0) : (stored >= 2 ? stored - 2 : 0);
            seq.mapSequence(id, key, reader.getData(id, thread), static_cast<unsigned int>(length));
            const size_t L = static_cast<size_t>(seq.length);
            const float *cs24 = cs.computeSequenceCs(seq.codes, seq.length, par.tau);
            for (size_t i = 0; i < L; i++) {
                // Packs rows of 24 floats into rows of 20, the layout of prob: row 2 is read from
                // offset 48 and stored at offset 40.
                memcpy(prob.data() + i * 20, cs24 + i * CS_ROW, 20 * sizeof(float));
            }
            PSSMCalculator::computeLogPSSM(&matrix, pssm, prob.data(), 8.0f, L, 0.0f);
            consensus.clear();
            for (size_t i = 0; i < L; i++) {
                // With one sequence the consensus is that sequence, taken from the mapped codes
                // and so limited to letters of the matrix.
                consensus.push_back(matrix.codeToLetter[seq.codes[i]]);
            }
            PSSMCalculator::Profile profile(pssm, prob.data(), neff.data(), consensus.c_str());
            // Masking has to precede toBuffer, which turns the profile into the bytes that are
            // written.
            if (par.maskProfile == 1) {
                masker.maskPssm(seq, par.maskProb, profile);
            }
            profile.toBuffer(seq, matrix, out);
            writer.writeData(out.c_str(), out.size(), key, thread);
            out.clear();
        }
#pragma omp barrier
        // The score buffer is raw memory allocated by each thread, so each thread frees its own;
        // the vectors clean up after themselves.
        free(pssm);
    }
    reader.close();
    writer.close(false, true);
    return EXIT_SUCCESS;
}
