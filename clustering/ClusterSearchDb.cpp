// Writing the representative and member databases and their joint index
// (see ClusterSearchDb.h).
#include "ClusterSearchDb.h"

#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <omp.h>

#include "DBWriter.h"
#include "Debug.h"
#include "FileUtil.h"
#include "OutputLock.h"
#include "ParallelSort.h"
#include "ResultEntry.h"
#include "StaticSplit.h"

namespace {

typedef DBReader<unsigned int>::Index Index;

// strtoul stops at the first character that is not a digit, so further fields on the line do not
// matter.
unsigned int leadingNumber(const char *line) {
    return static_cast<unsigned int>(std::strtoul(line, nullptr, 10));
}

// Copies one entry under its old key. The thread number selects both the reader's and the writer's
// per-thread state, so concurrent calls need different numbers.
void writeEntryOf(DBReader<unsigned int> &input, DBWriter &writer, unsigned int key, unsigned int thread) {
    const size_t id = input.getId(key);
    const char *data = input.getData(id, thread);
    // a compressed entry's stored length is that of its frame, not of its text
    const size_t stored = input.getEntryLen(id);
    // The stored length of an uncompressed entry includes its terminator: 13 stored bytes are 12
    // of text. A length of 0 stays 0 instead of wrapping.
    const size_t length = input.isCompressed() ? std::strlen(data) : (stored > 0 ? stored - 1 : 0);
    writer.writeData(data, length, key, thread);
}

// Representatives' records, then members' records shifted behind the
// representatives' data, sorted by key; written as O_seq's index.
void writeJointIndex(const std::string &repDb, const std::string &memberDb) {
    // Both indexes are read back from disk, so the two writers must have been closed before this
    // function runs.
    DBReader<unsigned int> reps(repDb.c_str(), (repDb + ".index").c_str(), 1, DBReader<unsigned int>::LoadIndexOnly);
    reps.open(DBReader<unsigned int>::OrderNatural);
    DBReader<unsigned int> members(memberDb.c_str(), (memberDb + ".index").c_str(), 1,
                                   DBReader<unsigned int>::LoadIndexOnly);
    members.open(DBReader<unsigned int>::OrderNatural);
    // The joint index addresses the two data files as if they were joined, representatives first:
    // with 500 bytes of representative data, a member at offset 120 is recorded at 620.
    const size_t shift = FileUtil::getFileSize(repDb);
    std::vector<Index> all;
    all.reserve(reps.getSize() + members.getSize());
    for (size_t i = 0; i < reps.getSize(); i++) {
        all.push_back(*reps.getIndex(i));
    }
    for (size_t i = 0; i < members.getSize(); i++) {
        // A copy is shifted, which leaves the reader's own record unchanged.
        Index record = *members.getIndex(i);
        record.offset += shift;
        all.push_back(record);
    }
    ParallelSort::sort(all.begin(), all.end(), Index::compareById);
    // Written under a temporary name and moved into place when complete, so the members' own index
    // is not replaced by a partial one.
    const std::string tmp = memberDb + ".index_tmp";
    FILE *out = FileUtil::openAndDelete(tmp.c_str(), "w");
    char line[64];
    for (const Index &record : all) {
        const size_t length = DBWriter::indexToBuffer(line, record.id, record.offset, record.length);
        if (fwrite(line, 1, length, out) != length) {
            // errno is saved first because the output calls that follow may change it.
            const int error = errno;
            Debug(Debug::ERROR) << "Cannot write index file " << tmp << ": " << strerror(error) << "\n";
            EXIT(EXIT_FAILURE);
        }
    }
    // Buffered lines may reach the disk only on closing, so a full disk can show up here although
    // every fwrite succeeded.
    if (fclose(out) != 0) {
        const int error = errno;
        Debug(Debug::ERROR) << "Cannot close index file " << tmp << ": " << strerror(error) << "\n";
        EXIT(EXIT_FAILURE);
    }
    FileUtil::move(tmp.c_str(), (memberDb + ".index").c_str());
    reps.close();
    members.close();
}

struct Companion {
    const char *suffix;
    DBFiles::Files bit;
};
// noteOutputs and carryCompanions both walk this table, so a suffix added here is registered as an
// output as well as copied and linked.
const Companion COMPANIONS[] = {{".lookup", DBFiles::LookupFile},       {".source", DBFiles::SourceFile},
                                {"_mapping", DBFiles::TaxonomyMapping}, {"_names.dmp", DBFiles::TaxonomyNames},
                                {"_nodes.dmp", DBFiles::TaxonomyNodes}, {"_merged.dmp", DBFiles::TaxonomyMerged},
                                {"_taxonomy", DBFiles::TaxonomyMerged}};

} // namespace

// Writes each cluster's key to the representative database and its other members to the "_seq"
// database, then joins the indexes. The "_seq" index ends up covering both data files, with part
// .0 a link to the representatives and part .1 the members.
void splitByClusters(DBReader<unsigned int> &clusters, const std::string &input, const std::string &output,
                     const std::string &suffix, int threads, int compressed) {
    const std::string in = input + suffix;
    DBReader<unsigned int> reader(in.c_str(), (in + ".index").c_str(), threads, DBReader<unsigned int>::LoadData);
    reader.open(DBReader<unsigned int>::OrderNatural);
    // Entries are fetched in cluster order, which can jump about the input file.
    reader.readMmapedDataInMemory();
    const std::string repDb = output + suffix;
    const std::string memberDb = output + "_seq" + suffix;
    DBWriter reps(repDb.c_str(), (repDb + ".index").c_str(), static_cast<unsigned int>(threads), compressed,
                  reader.getDbtype());
    DBWriter members(memberDb.c_str(), (memberDb + ".index").c_str(), static_cast<unsigned int>(threads), compressed,
                     reader.getDbtype());
    reps.open();
    members.open();
    const size_t n = clusters.getSize();
    Debug::Progress progress(n);
#pragma omp parallel num_threads(threads)
    {
        const unsigned int thread = static_cast<unsigned int>(omp_get_thread_num());
        // Each thread takes one contiguous run of clusters. The size of the running team is used
        // rather than the requested count, so the blocks still cover all clusters if fewer threads
        // start.
        const std::pair<size_t, size_t> block = staticBlock(n, thread, static_cast<size_t>(omp_get_num_threads()));
        for (size_t i = block.first; i < block.second; i++) {
            progress.updateProgress();
            const unsigned int rep = clusters.getDbKey(i);
            writeEntryOf(reader, reps, rep, thread);
            for (const char *line = ResultEntry::read(clusters, i, thread); *line != '\0';) {
                const unsigned int member = leadingNumber(line);
                // The representative's own line is skipped because its entry is already in the
                // other database; a second copy would put its key into the joint index twice.
                if (member != rep) {
                    writeEntryOf(reader, members, member, thread);
                }
                const char *next = std::strchr(line, '\n');
                if (next == nullptr) {
                    break;
                }
                line = next + 1;
            }
        }
    }
    // Closing completes the data and index files, which writeJointIndex needs for the records and
    // for the size it shifts by.
    reps.close(true, true);
    members.close(true, true);
    reader.close();
    writeJointIndex(repDb, memberDb);
    // The link lies beside O + suffix, in the output's folder, and names it
    // by its base name there.
    FileUtil::symlinkAlias(repDb, FileUtil::baseName(memberDb + ".0"));
    // Comes last, since the steps above use the unnumbered name. The number 1 puts the members
    // behind part .0, the order that the shifted offsets assume.
    FileUtil::move(memberDb.c_str(), (memberDb + ".1").c_str());
}

// Must run before the outputs are created: a name is noted as unfinished only if nothing exists
// under it yet, so files from before the run are left out. The list includes names that exist only
// for a while, such as the temporary index.
void noteOutputs(const std::string &output, const std::vector<std::string> &suffixes) {
    std::vector<std::string> names;
    for (const std::string &suffix : suffixes) {
        for (const std::string &db : {output + suffix, output + "_seq" + suffix}) {
            for (const char *file : {"", ".index", ".dbtype", ".index_tmp", ".0", ".1"}) {
                names.push_back(db + file);
            }
        }
    }
    for (const Companion &c : COMPANIONS) {
        names.push_back(output + c.suffix);
        names.push_back(output + "_seq" + c.suffix);
    }
    for (const std::string &name : names) {
        // Links are tested separately, so a name already taken by a link is not noted either.
        if (!FileUtil::fileExists(name.c_str()) && !FileUtil::symlinkExists(name)) {
            OutputLock::noteUnfinished(name);
        }
    }
}

// Companion files are optional, so only those present beside the input are copied. The "_seq"
// database gets links to the copies instead of copies of its own.
void carryCompanions(const std::string &input, const std::string &output) {
    for (const Companion &c : COMPANIONS) {
        if (FileUtil::fileExists((input + c.suffix).c_str())) {
            FileUtil::copyFile(input + c.suffix, output + c.suffix);
        }
    }
    for (const Companion &c : COMPANIONS) {
        const std::string linkName = output + "_seq" + c.suffix;
        // The test looks at the output, not the input, so a companion that was already there is
        // linked too.
        if (FileUtil::fileExists((output + c.suffix).c_str())) {
            // An existing link is removed so that its name is free for the new one.
            if (FileUtil::symlinkExists(linkName)) {
                FileUtil::remove(linkName.c_str());
            }
            FileUtil::symlinkAlias(output + c.suffix, FileUtil::baseName(linkName));
        }
    }
}
