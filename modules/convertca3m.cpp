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
#include "ParallelEntries.h"
#include "Parameters.h"

#include <string>
#include <vector>

// Decodes the MSAs in parallel and writes each as one alignment entry. A worker passes the raw
// entry text and the shared sequence reader to CompressedA3M::extractMatcherResults, then
// serialises the resulting list line by line between writeStart and writeEnd. Result list and text
// buffer belong to the worker's State, while readers and writer are shared and told apart by
// thread number. The readers stay open until the parallel run has ended.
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

    struct State {
        std::vector<Matcher::result_t> results;
        std::vector<char> buffer;
    };
    ParallelEntries::run(
        par.threads, 0, msas.getSize(), progress, ParallelEntries::Schedule::Dynamic, 10,
        [](unsigned int) {
            // State is reused from one MSA to the next: clear() empties the list but keeps its
            // capacity, so the reservation pays off beyond the first entry.
            State state;
            state.results.reserve(1000);
            return state;
        },
        [&](State &state, size_t j, unsigned int thread) {
            state.results.clear();
            const size_t length = msas.getEntryLen(j);
            const char *data = msas.getData(j, static_cast<int>(thread));
            // The extraction has to come before writeEnd, which files the entry under this
            // variable; the string keys of the MSA index are not used for the output.
            unsigned int key = 0;
            CompressedA3M::extractMatcherResults(key, state.results, data, length, sequences, true);
            writer.writeStart(thread);
            for (const Matcher::result_t &res : state.results) {
                // Sized anew for each result because the backtrace has no fixed length: one of 300
                // characters gives 1324 bytes, leaving 1024 for the other fields. The pointer is
                // taken after the resize, which may move the storage.
                state.buffer.resize(1024 + res.backtrace.size());
                size_t n = Matcher::resultToBuffer(state.buffer.data(), res, true, true, false);
                writer.writeAdd(state.buffer.data(), n, thread);
            }
            writer.writeEnd(key, thread);
        });
    writer.close(false, true);
    sequences.close();
    msas.close();
    return EXIT_SUCCESS;
}
