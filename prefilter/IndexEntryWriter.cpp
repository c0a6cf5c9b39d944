// Shared entry writers of the precomputed indexes (see IndexEntryWriter.h).
#include "IndexEntryWriter.h"

#include <cstdlib>

#include "Debug.h"

namespace IndexEntryWriter {

void writeEntry(DBWriter &writer, unsigned int key, const char *name, const void *data, size_t size,
                unsigned int thread) {
    Debug(Debug::INFO) << "Write " << name << " (" << key << ")\n";
    writer.writeData(static_cast<const char *>(data), size, key, thread);
    // Padding follows the payload, so the thread's next entry starts on a page boundary.
    writer.alignToPageSize(static_cast<int>(thread));
}

std::pair<size_t, size_t> writeDatabase(DBWriter &writer, DBReader<unsigned int> *reader, unsigned int indexKey,
                                        const char *indexName, unsigned int dataKey, const char *dataName,
                                        unsigned int thread) {
    // The offset has to be read before anything is written, while it still marks where the index
    // entry will begin.
    const size_t indexOffset = writer.getOffset(thread);
    char *serialized = DBReader<unsigned int>::serialize(*reader);
    writeEntry(writer, indexKey, indexName, serialized, DBReader<unsigned int>::indexMemorySize(*reader), thread);
    // The serialised copy belongs to this function, and it can go once writeEntry has returned.
    free(serialized);
    // Read after writeEntry has padded, so the padding falls in front of the data entry and not
    // inside it.
    const size_t dataOffset = writer.getOffset(thread);
    Debug(Debug::INFO) << "Write " << dataName << " (" << dataKey << ")\n";
    // Everything added between writeStart and writeEnd becomes one entry, so the files are never
    // joined in memory.
    writer.writeStart(thread);
    for (size_t i = 0; i < reader->getDataFileCnt(); i++) {
        writer.writeAdd(reader->getDataForFile(i), reader->getDataSizeForFile(i), thread);
    }
    writer.writeEnd(dataKey, thread);
    writer.alignToPageSize(static_cast<int>(thread));
    return std::make_pair(indexOffset, dataOffset);
}

void writeAlias(DBWriter &writer, DBReader<unsigned int> *reader, std::pair<size_t, size_t> offsets,
                unsigned int indexKey, unsigned int dataKey, unsigned int thread) {
    // Lengths are recomputed from the reader, so it must describe the same database that the
    // offsets came from.
    writer.writeIndexEntry(indexKey, offsets.first, DBReader<unsigned int>::indexMemorySize(*reader) + 1, thread);
    writer.writeIndexEntry(dataKey, offsets.second, reader->getTotalDataSize() + 1, thread);
}

} // namespace IndexEntryWriter
