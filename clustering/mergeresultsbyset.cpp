// Command handler `mergeresultsbyset`: for every set (for example a contig
// and the ORFs cut from it) the result entries of its members, one after the
// other in the set's line order, become one entry under the set key.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <omp.h>

#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "FileUtil.h"
#include "IndexReader.h"
#include "Parameters.h"
#include "StaticSplit.h"
#include "Util.h"

// Joins the result entries of each set's members into one entry per set. The sets are divided into
// contiguous blocks, one per thread, and each thread walks the lines of its sets, looks up the
// member keys and appends their data to a private buffer. Readers and writer are shared, with the
// thread number passed to each data call.
int mergeresultsbyset(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    DBReader<unsigned int> sets(par.db1.path.c_str(), par.db1.indexPath.c_str(), par.threads,
                                DBReader<unsigned int>::LoadData);
    sets.open(DBReader<unsigned int>::OrderByOffset);
    // The type is read from the file before opening, because it decides which kind of data
    // IndexReader has to load.
    const int secondType = Dbtype::base(FileUtil::parseDbType(par.db2.path.c_str()));
    const bool sequenceDb = secondType == Dbtype::Aminoacid || secondType == Dbtype::Nucleotide ||
                            secondType == Dbtype::Profile || secondType == Dbtype::Index;
    const unsigned int kind = sequenceDb ? IndexReader::ALIGNMENT_DATA : (IndexReader::USER_ENTRY | 0u);
    IndexReader results(par.db2.path, par.threads, kind, par.dbLoadMode == 2 ? 0 : 3);
    DBReader<unsigned int> &reader = *results.sequenceReader;
    // The output keeps the type of the input entries and adds the NeedSrc flag.
    const int outputType = DBReader<unsigned int>::setExtendedDbtype(reader.getDbtype(), DbtypeFlag::NeedSrc);
    DBWriter writer(par.db3.path.c_str(), par.db3.indexPath.c_str(), static_cast<unsigned int>(par.threads),
                    par.compressed, outputType);
    writer.open();
    const size_t n = sets.getSize();
#pragma omp parallel num_threads(par.threads)
    {
        const unsigned int thread = static_cast<unsigned int>(omp_get_thread_num());
        // Uses the actual team size, which may be smaller than requested; otherwise some blocks
        // would have no thread. Ten sets on 4 threads give 0-2, 3-5, 6-7 and 8-9.
        const std::pair<size_t, size_t> block = staticBlock(n, thread, static_cast<size_t>(omp_get_num_threads()));
        std::string buffer;
        buffer.reserve(10240);
        char key[256];
        for (size_t i = block.first; i < block.second; i++) {
            const char *line = sets.getData(i, thread);
            while (*line != '\0') {
                // Blank lines are skipped and not parsed as a key.
                if (*line == '\n') {
                    line++;
                    continue;
                }
                Util::parseKey(line, key);
                const unsigned int memberKey = static_cast<unsigned int>(std::strtoul(key, nullptr, 10));
                const unsigned int id = reader.getId(memberKey);
                // A member without an entry ends the whole process, not just this set.
                if (id == UINT_MAX) {
                    Debug(Debug::ERROR) << "Invalid key " << memberKey << " in entry " << i << ".\n";
                    EXIT(EXIT_FAILURE);
                }
                // Appended as a C string: copying stops at the terminating zero and leaves it out,
                // so the next member's data follows directly.
                buffer.append(reader.getData(id, thread));
                const char *next = std::strchr(line, '\n');
                // A last line without a newline has been handled by now, so the set is finished.
                if (next == nullptr) {
                    break;
                }
                line = next + 1;
            }
            // A set without members still gets an entry, of size 0.
            writer.writeData(buffer.data(), buffer.size(), sets.getDbKey(i), thread);
            // Clearing keeps the capacity, so later sets reuse the memory.
            buffer.clear();
        }
    }
    writer.close(false, true);
    sets.close();
    return 0;
}
