#include "GpuTargetArrays.h"

#include "Dbtype.h"
#include "Debug.h"
#include "PrefilteringIndexReader.h"

#include <climits>

std::string buildGpuTargetArrays(DBReader<unsigned int> &reader, GpuTargetArrays &arrays) {
    const size_t count = reader.getSize();
    if (count == 0 || reader.getDataFileCnt() == 0) {
        return "it has no entries";
    }
    arrays.data = reader.getDataForFile(0);
    arrays.dataBytes = reader.getDataSizeForFile(0);
    arrays.offsets.resize(count + 1);
    arrays.lengths.resize(count);
    const DBReaderIndex<unsigned int> *index = reader.getIndex();
    for (size_t id = 0; id < count; ++id) {
        const size_t offset = index[id].offset;
        const unsigned int stored = index[id].length;
        if (stored < 2 || stored - 2 > static_cast<unsigned int>(INT_MAX)) {
            return "entry " + std::to_string(index[id].id) + " has the index length " + std::to_string(stored);
        }
        const size_t residues = stored - 2;
        // The kernels read a subject in whole 4-byte words, its pad bytes included.
        const size_t padded = (residues + 3) / 4 * 4;
        if (offset > arrays.dataBytes || padded > arrays.dataBytes - offset) {
            return "entry " + std::to_string(index[id].id) + " lies outside the data file";
        }
        if (id > 0 && static_cast<int>(residues) < arrays.lengths[id - 1]) {
            return "entry " + std::to_string(index[id].id) + " is shorter than the one before it";
        }
        arrays.offsets[id] = offset;
        arrays.lengths[id] = static_cast<int>(residues);
    }
    // The end of the data is the last entry's padded end: the device copy of
    // the database then holds the last word the kernels read.
    arrays.offsets[count] = arrays.offsets[count - 1] + (static_cast<size_t>(arrays.lengths[count - 1]) + 3) / 4 * 4;
    return "";
}

void requirePaddedDatabase(const std::string &path, const DBReader<unsigned int> &reader) {
    if ((DBReader<unsigned int>::getExtendedDbtype(reader.getDbtype()) & DbtypeFlag::Padded) != 0) {
        return;
    }
    // An index holds no headers, which makepaddedseqdb needs.
    const std::string sequences = PrefilteringIndexReader::dbPathWithoutIndex(path);
    Debug(Debug::ERROR) << "Database " << path << " is not a valid GPU database\n"
                        << "Please call: makepaddedseqdb " << sequences << " " << sequences << "_pad\n";
    EXIT(EXIT_FAILURE);
}
