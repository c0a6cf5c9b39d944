// reverseseq: every sequence written last residue first, without
// complementing; a profile keeps its 25-byte position records whole and only
// their order is reversed. Keys, type and companion files stay the input's.
#include "seqtools/SequencePieces.h"

#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "Parameters.h"

#include <algorithm>
#include <string>

namespace {

const size_t PROFILE_RECORD = 25;

void reverseEntry(const char *data, size_t storedLength, bool profile, std::string &out) {
    out.clear();
    if (profile) {
        const size_t positions = storedLength > 0 ? (storedLength - 1) / PROFILE_RECORD : 0;
        for (size_t p = positions; p > 0; --p) {
            out.append(data + (p - 1) * PROFILE_RECORD, PROFILE_RECORD);
        }
        return;
    }
    const size_t length = storedLength >= 3 ? storedLength - 2 : 0;
    out.assign(data, length);
    std::reverse(out.begin(), out.end());
    out.push_back('\n');
}

} // namespace

int reverseseq(int argc, const char **argv, const Command &command) {
    SequencePieces::Reader input =
        SequencePieces::parseAndOpenInput(argc, argv, command, DBReader<unsigned int>::OrderByOffset);
    Parameters &par = Parameters::getInstance();
    DBReader<unsigned int> &reader = *input;
    DBWriter writer(par.db2.path.c_str(), par.db2.indexPath.c_str(), par.threads,
                    SequencePieces::writerMode(par.compressed), reader.getDbtype());
    writer.open();
    const bool profile = Dbtype::base(reader.getDbtype()) == Dbtype::Profile;
    Debug::Progress progress(reader.getSize());

#pragma omp parallel num_threads(par.threads)
    {
        const unsigned int thread = SequencePieces::currentThread();
        std::string reversed;
        reversed.reserve(32000);
#pragma omp for schedule(dynamic, 100)
        for (size_t id = 0; id < reader.getSize(); ++id) {
            progress.updateProgress();
            const char *data = reader.getData(id, static_cast<int>(thread));
            reverseEntry(data, reader.getEntryLen(id), profile, reversed);
            writer.writeData(reversed.data(), reversed.size(), reader.getDbKey(id), thread);
        }
    }
    // Linked while the input is open: its headers must be those of the version read.
    writer.linkCompanions(par.db1.path, DBFiles::Companions);
    writer.close(true, true);
    reader.close();
    return EXIT_SUCCESS;
}
