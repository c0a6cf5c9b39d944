#include "GpuTargetArrays.h"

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
        if (offset > arrays.dataBytes || residues > arrays.dataBytes - offset) {
            return "entry " + std::to_string(index[id].id) + " lies outside the data file";
        }
        if (id > 0 && static_cast<int>(residues) < arrays.lengths[id - 1]) {
            return "entry " + std::to_string(index[id].id) + " is shorter than the one before it";
        }
        arrays.offsets[id] = offset;
        arrays.lengths[id] = static_cast<int>(residues);
    }
    arrays.offsets[count] = arrays.offsets[count - 1] + static_cast<size_t>(arrays.lengths[count - 1]);
    return "";
}
