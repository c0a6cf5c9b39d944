// compress: copies a database into one with zstd-compressed entries; also
// holds doCompression, the body shared with decompress. Only data, index and
// type file are written: header database, lookup and source stay untouched.
#include "io/DbCompression.h"

#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "ParallelEntries.h"
#include "Parameters.h"

int doCompression(int argc, const char **argv, const Command &command, bool compress) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);

    DBReader<unsigned int> reader(par.db1.path.c_str(), par.db1.indexPath.c_str(), par.threads,
                                  DBReader<unsigned int>::LoadData);
    reader.open(DBReader<unsigned int>::OrderByOffset);

    const bool isCompressed = DBReader<unsigned int>::isCompressed(reader.getDbtype());
    if (compress && isCompressed) {
        Debug(Debug::INFO) << "Database is already compressed.\n";
        reader.close();
        return EXIT_SUCCESS;
    }
    if (!compress && !isCompressed) {
        Debug(Debug::INFO) << "Database is already decompressed.\n";
        reader.close();
        return EXIT_SUCCESS;
    }

    const unsigned int word = static_cast<unsigned int>(reader.getDbtype());
    const int outType = static_cast<int>(compress ? (word | DbtypeFlag::Compressed) : (word & ~DbtypeFlag::Compressed));
    // The writer sets bit 31 itself in compressed mode; hand it the word
    // without it so both modes describe the same base type and flags.
    DBWriter writer(par.db2.path.c_str(), par.db2.indexPath.c_str(), par.threads,
                    compress ? DBWriter::ModeCompressed : DBWriter::ModePlain,
                    static_cast<int>(static_cast<unsigned int>(outType) & ~DbtypeFlag::Compressed));
    writer.open();
    Debug::Progress progress(reader.getSize());

    struct NoState {};
    ParallelEntries::run(
        par.threads, 0, reader.getSize(), progress, ParallelEntries::Schedule::Static, 1,
        [](unsigned int) { return NoState(); },
        [&](NoState &, size_t id, unsigned int thread) {
            const unsigned int key = reader.getDbKey(id);
            const char *data = reader.getData(id, static_cast<int>(thread));
            const size_t length = reader.getEntryLen(id);
            writer.writeData(data, length == 0 ? 0 : length - 1, key, thread);
        });
    writer.close(false, true);
    reader.close();
    return EXIT_SUCCESS;
}

int compress(int argc, const char **argv, const Command &command) {
    return doCompression(argc, argv, command, true);
}
