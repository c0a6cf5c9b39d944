/*
 * Works in two steps that must share one mode: write runs per entry on slot 0, finish once
 * afterwards.
 */
#include "SubsetEntries.h"

#include "FileUtil.h"
#include "OutputLock.h"

namespace SubsetEntries {

void write(DBReader<unsigned int> &reader, size_t id, DBWriter &writer, unsigned int key, int mode) {
    const size_t length = reader.getEntryLen(id);
    if (mode == IndexOnly) {
        writer.writeIndexEntry(key, reader.getOffset(id), length, 0);
        return;
    }
    // Taken before writeData moves the offset, because the index line below must point at the
    // entry's first byte.
    const size_t start = writer.getOffset(0);
    const char *data = reader.getDataUncompressed(id);
    if (reader.isCompressed()) {
        writer.writeData(data, reader.getCompressedFrameSize(id), key, 0, false, false);
    } else {
        // The stored length counts the closing NUL: for 10, 9 bytes are passed and the writer adds
        // the NUL. Zero stays zero, as the unsigned subtraction would wrap.
        writer.writeData(data, length > 0 ? length - 1 : 0, key, 0, true, false);
    }
    writer.writeIndexEntry(key, start, length, 0);
}

void finish(DBReader<unsigned int> &reader, const std::string &input, const std::string &output, int mode) {
    // Held until return, so the data links and the type file change under one lock.
    OutputLockGuard lock(output);
    if (mode == IndexOnly) {
        if (FileUtil::symlinkExists(output)) {
            FileUtil::remove(output.c_str());
        }
        DBReader<unsigned int>::softlinkDb(input, output, DBFiles::DataFiles);
    }
    DBWriter::writeDbtypeFile(output.c_str(), reader.getDbtype(), reader.isCompressed());
}

} // namespace SubsetEntries
