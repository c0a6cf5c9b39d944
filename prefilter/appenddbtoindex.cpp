// The appenddbtoindex command: stores further databases inside an existing
// precomputed index, each as a pair of entries under two consecutive keys
// (serialized index at K, data at K + 1), so that they travel with it.
#include <algorithm>
#include <cstring>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "FileUtil.h"
#include "Parameters.h"
#include "Util.h"

namespace {
// Adds each input database to the target as one serialized index blob and one data blob, after all
// keys have been parsed and checked against each other and against the target. A running offset
// ties the bytes written to the data file to the lines written to the index, so both must advance
// in the same order. The helpers end the process on a failed write or a malformed key, which is
// why the command has no error returns of its own. The target index is sorted last because new
// lines are added in argument order.
void writeOrDie(FILE *file, const void *data, size_t size, const std::string &what, const std::string &name) {
    if (size > 0 && fwrite(data, 1, size, file) != size) {
        const int error = errno;
        Debug(Debug::ERROR) << "Cannot write to " << what << " " << name << ": " << strerror(error) << "\n";
        EXIT(EXIT_FAILURE);
    }
}

// strtoull alone would accept leading blanks and a sign, so the first character must be a digit.
// The end pointer rejects trailing text such as "12a", and the comparison with UINT_MAX rejects
// 4294967296, which fits the parsed type but not a key.
unsigned int parseKey(const std::string &item) {
    errno = 0;
    char *end = nullptr;
    const unsigned long long value = strtoull(item.c_str(), &end, 10);
    const bool digitsOnly = !item.empty() && item[0] >= '0' && item[0] <= '9';
    if (!digitsOnly || end == item.c_str() || *end != '\0' || errno == ERANGE || value > UINT_MAX) {
        Debug(Debug::ERROR) << "Could not read key " << item << "\n";
        EXIT(EXIT_FAILURE);
    }
    return static_cast<unsigned int>(value);
}
} // namespace

int appenddbtoindex(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);

    std::vector<std::string> inputs = par.positionalArgs;
    const std::string target = inputs.back();
    inputs.pop_back();

    std::vector<unsigned int> keys;
    for (const std::string &item : Util::split(par.idList, ",")) {
        keys.push_back(parseKey(item));
    }
    if (keys.size() != inputs.size()) {
        Debug(Debug::ERROR) << "Same number of databases and keys are needed\n";
        EXIT(EXIT_FAILURE);
    }
    // A copy is sorted because keys must stay parallel to inputs: keys[i] belongs to inputs[i].
    // Neighbours must differ by at least 2, since 10 also occupies 11: 10 and 11 are refused, 10
    // and 12 pass.
    if (keys.size() >= 2) {
        std::vector<unsigned int> sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 1; i < sorted.size(); i++) {
            if (sorted[i] - sorted[i - 1] <= 1) {
                Debug(Debug::ERROR) << "Duplicate ID given. Each database takes two consecutive IDs.\n";
                EXIT(EXIT_FAILURE);
            }
        }
    }

    std::string dataName = target;
    FILE *dataFile;
    // A target split into numbered files gets a new part under the first free number: with .0 and
    // .1 present the data goes to .2. An unsplit target is extended in place.
    if (FileUtil::fileExists((target + ".0").c_str())) {
        size_t n = 1;
        while (FileUtil::fileExists((target + "." + SSTR(n)).c_str())) {
            n++;
        }
        dataName = target + "." + SSTR(n);
        dataFile = FileUtil::openFileOrDie(dataName.c_str(), "w", false);
    } else {
        dataFile = FileUtil::openFileOrDie(target.c_str(), "a", true);
    }

    size_t offset;
    {
        DBReader<unsigned int> reader(target.c_str(), (target + ".index").c_str(), 1, DBReader<unsigned int>::LoadData);
        reader.open(DBReader<unsigned int>::OrderNatural);
        for (unsigned int key : keys) {
            if (reader.getId(key) != UINT_MAX) {
                Debug(Debug::ERROR) << "Key " << key << " already exists in database\n";
                EXIT(EXIT_FAILURE);
            }
            if (reader.getId(key + 1) != UINT_MAX) {
                Debug(Debug::ERROR) << "Key " << (key + 1) << " already exists in database\n";
                EXIT(EXIT_FAILURE);
            }
        }
        // Taken before anything is appended, so it is the position of the first new byte. For a
        // split target the offset counts on from the sizes of all earlier parts.
        offset = reader.getTotalDataSize();
        reader.close();
    }

    const std::string indexName = target + ".index";
    FILE *indexFile = FileUtil::openFileOrDie(indexName.c_str(), "a", true);
    char line[128];
    const char nul = '\0';
    for (size_t i = 0; i < inputs.size(); i++) {
        const unsigned int key = keys[i];
        DBReader<unsigned int> reader(inputs[i].c_str(), (inputs[i] + ".index").c_str(), 1,
                                      DBReader<unsigned int>::LoadData);
        reader.open(DBReader<unsigned int>::OrderAsFile);
        char *serialized = DBReader<unsigned int>::serialize(reader);
        const size_t serializedSize = DBReader<unsigned int>::indexMemorySize(reader);
        writeOrDie(dataFile, serialized, serializedSize, "data file", target);
        writeOrDie(dataFile, &nul, 1, "data file", target);
        free(serialized);
        // The NUL is part of the entry length. With offset 1000 and 200 serialized bytes, this
        // entry is 1000 with length 201, and the data entry starts at 1201.
        size_t len = DBWriter::indexToBuffer(line, key, offset, serializedSize + 1);
        writeOrDie(indexFile, line, len, "index file", indexName);
        offset += serializedSize + 1;

        // The data files of a split input are joined in order without gaps, so that one entry
        // covers them all.
        for (size_t f = 0; f < reader.getDataFileCnt(); f++) {
            writeOrDie(dataFile, reader.getDataForFile(f), reader.getDataSizeForFile(f), "data file", target);
        }
        writeOrDie(dataFile, &nul, 1, "data file", target);
        len = DBWriter::indexToBuffer(line, key + 1, offset, reader.getTotalDataSize() + 1);
        writeOrDie(indexFile, line, len, "index file", indexName);
        offset += reader.getTotalDataSize() + 1;
        reader.close();
    }
    // Buffered bytes may reach the disk only at fclose, so a full disk can first show up here.
    if (fclose(dataFile) != 0) {
        const int error = errno;
        Debug(Debug::ERROR) << "Cannot close data file " << target << ": " << strerror(error) << "\n";
        EXIT(EXIT_FAILURE);
    }
    if (fclose(indexFile) != 0) {
        const int error = errno;
        Debug(Debug::ERROR) << "Cannot close index file " << indexName << ": " << strerror(error) << "\n";
        EXIT(EXIT_FAILURE);
    }
    // Sorting works on the file by name, so it has to follow the close that flushes the new lines.
    DBWriter::sortIndex(indexName.c_str(), indexName.c_str(), false);
    return EXIT_SUCCESS;
}
