// msa2profile: every MSA of an MSA database (aligned FASTA, A3M or cA3M) to a
// profile entry of its match columns, with a header entry for its query. An MSA
// that cannot be read leaves no entry in either output.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "MsaFilter.h"
#include "MsaReader.h"
#include "PSSMCalculator.h"
#include "Parameters.h"
#include "ResultMsa.h"
#include "SubstitutionMatrix.h"

#ifdef _OPENMP
#include <omp.h>
#endif

// Turns each alignment into a profile through one chain of steps: read the rows, optionally drop
// gappy columns, optionally filter rows, compute the scores, optionally correct them for
// composition, then serialise. The steps share the row buffer and the running length and row
// counts, so their order is fixed. Each thread owns its calculator, filter and buffers, while the
// matrix, readers and writers are shared and writes go by thread number. Profile and header go out
// under the input key, which keeps the two databases in step.
int msa2profile(int argc, const char **argv, const Command &command) {
    MsaCommand job(argc, argv, command, nullptr);
    Parameters &par = job.par;
    const std::vector<int> &qid = job.qid;
    MsaInput &input = job.input;
    const size_t width = job.width;
    const size_t capacity = job.capacity;

    // The context pseudocount flag sits above the low 16 bits, so the base type stays readable
    // beside it; it is set only in pseudocount mode 1.
    const int type =
        par.pseudoCntMode == 1 ? (Dbtype::Profile | (DbtypeFlag::ContextPseudoCounts << 16)) : Dbtype::Profile;
    DBWriter profiles(par.db2.path.c_str(), par.db2.indexPath.c_str(), par.threads, par.compressed, type);
    profiles.open();
    DBWriter headers(par.db2.headerPath.c_str(), par.db2.headerIndexPath.c_str(), par.threads, par.compressed,
                     Dbtype::Generic);
    headers.open();
    SubstitutionMatrix matrix(par.subMat.values.aminoacids().c_str(), 2.0f, -0.2f);
    const int gapOpen = par.gapOpen.values.aminoacids();
    const int gapExtend = par.gapExtend.values.aminoacids();

    DBReader<unsigned int> &reader = *input.reader;
    Debug::Progress progress(reader.getSize());
#pragma omp parallel
    {
        int thread = 0;
#ifdef _OPENMP
        thread = omp_get_thread_num();
#endif
        PSSMCalculator calculator(&matrix, width + 1, capacity, par.pseudoCntMode, par.pca, par.pcb);
        MsaFilter filter(static_cast<int>(width + 1), static_cast<int>(capacity), &matrix, gapOpen, gapExtend);
        MsaRows msa(width, capacity, &matrix);
        std::vector<float> work(width + 1);
        std::vector<uint8_t> removed;
        std::string text;
        std::string out;
        out.reserve(25 * (par.maxSeqLen + 1));
#pragma omp for schedule(dynamic, 1)
        for (size_t id = 0; id < reader.getSize(); id++) {
            progress.updateProgress();
            const unsigned int key = reader.getDbKey(id);
            // Skipping here, before either write, is what keeps a profile from appearing without
            // its header.
            if (!readMsaEntry(input, msa, id, thread, text, par.skipQuery, par.matchMode == 0)) {
                continue;
            }
            size_t length = msa.columns;
            if (par.matchMode == 1) {
                // The call returns how many columns it dropped: 120 columns with 20 dropped leave
                // a length of 100, and the later steps must use that length, not msa.columns.
                length -= msa.removeGappyColumns(par.matchRatio, false, removed);
            }
            size_t rows = msa.count;
            if (par.filterMsa == 1) {
                // Coverage and identity are fractions turned into whole percents by truncation, so
                // 0.5 becomes 50. Only the first "rows" row pointers count afterwards.
                rows = filter.filter(
                    static_cast<int>(rows), static_cast<int>(length), static_cast<int>(par.cov * 100.0), qid, par.qsc,
                    static_cast<int>(par.maxSeqId * 100.0), par.diff, par.filterMinEnable, msa.rows, true);
            }
            PSSMCalculator::Profile profile = calculator.computePSSMFromMSA(rows, length, msa.rows, par.wg, 0.0f);
            if (par.compBiasCorr == 1) {
                // Changes profile.pssm in place, so it has to run before toBuffer.
                SubstitutionMatrix::calcGlobalAaBiasCorrection(&matrix, profile.pssm, work.data(), 20,
                                                               static_cast<int>(length));
            }
            profile.toBuffer(reinterpret_cast<const unsigned char *>(msa.rows[0]), length, matrix, out);
            const std::string header = input.hasLookup() ? input.lookupHeader(key) : msa.records[0].header();
            headers.writeData(header.c_str(), header.size(), key, thread);
            profiles.writeData(out.c_str(), out.size(), key, thread);
            // The buffer is reused by the thread's next entry and must start empty.
            out.clear();
        }
    }
    headers.close(true, true);
    profiles.close(true, true);
    // Keys are unchanged, so the input's lookup and source files fit the profiles too.
    DBReader<unsigned int>::copyDb(par.db1.path, par.db2.path, DBFiles::LookupFile | DBFiles::SourceFile);
    return EXIT_SUCCESS;
}
