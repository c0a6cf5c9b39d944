// convertca3m: turns a compressed-A3M MSA database (an ffindex triple
// P_ca3m / P_sequence / P_header of a profile-HMM suite) into an alignment
// result database: one entry per MSA under the key of its query, one result
// line with backtrace per further member.
#include "Command.h"
#include "CompressedA3M.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "Matcher.h"
#include "Parameters.h"

#include <string>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

int convertca3m(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);

    const std::string &base = par.db1.path;
    const std::string ca3mData = base + "_ca3m.ffdata";
    const std::string ca3mIndex = base + "_ca3m.ffindex";
    DBReader<std::string> msas(ca3mData.c_str(), ca3mIndex.c_str(), par.threads, DBReader<std::string>::LoadData);
    msas.open(DBReader<std::string>::OrderNatural);
    const std::string seqData = base + "_sequence.ffdata";
    const std::string seqIndex = base + "_sequence.ffindex";
    DBReader<unsigned int> sequences(seqData.c_str(), seqIndex.c_str(), par.threads, DBReader<unsigned int>::LoadData);
    sequences.open(DBReader<unsigned int>::OrderByLine);

    DBWriter writer(par.db2.path.c_str(), par.db2.indexPath.c_str(), par.threads,
                    par.compressed ? DBWriter::ModeCompressed : DBWriter::ModePlain, Dbtype::Alignment);
    writer.open();
    Debug::Progress progress(msas.getSize());

    const long entries = static_cast<long>(msas.getSize());
#pragma omp parallel num_threads(par.threads)
    {
        unsigned int thread = 0;
#ifdef _OPENMP
        thread = static_cast<unsigned int>(omp_get_thread_num());
#endif
        std::vector<Matcher::result_t> results;
        results.reserve(1000);
        std::string line;
        std::vector<char> buffer;
#pragma omp for schedule(dynamic, 10)
        for (long j = 0; j < entries; j++) {
            progress.updateProgress();
            results.clear();
            const size_t length = msas.getEntryLen(j);
            const char *data = msas.getData(j, static_cast<int>(thread));
            unsigned int key = 0;
            CompressedA3M::extractMatcherResults(key, results, data, length, sequences, true);
            writer.writeStart(thread);
            for (const Matcher::result_t &res : results) {
                buffer.resize(1024 + res.backtrace.size());
                size_t n = Matcher::resultToBuffer(buffer.data(), res, true, true, false);
                writer.writeAdd(buffer.data(), n, thread);
            }
            writer.writeEnd(key, thread);
        }
    }
    writer.close(false, true);
    sequences.close();
    msas.close();
    return EXIT_SUCCESS;
}
