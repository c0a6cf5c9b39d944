// view: prints entries named by key or accession to standard output exactly
// as stored, without their NUL and with nothing between them. Standard
// output holds only the entries, so there is no parameter table and no
// timing line.
#include "Command.h"
#include "DBReader.h"
#include "Debug.h"
#include "IndexReader.h"
#include "ModuleChecks.h"
#include "Parameters.h"
#include "Util.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
unsigned int entryKind(int type) {
    switch (type) {
    case 1:
        return IndexReader::SOURCE_SEQUENCE_DATA;
    case 2:
        return IndexReader::HEADER_DATA;
    case 3:
        return IndexReader::SOURCE_HEADER_DATA;
    default:
        return IndexReader::SEQUENCE_DATA;
    }
}
// A closed standard output or a full disk fails the run, with the cause.
[[noreturn]] void failOutput(int error) {
    Debug(Debug::ERROR) << "Cannot write to standard output: " << strerror(error) << "\n";
    EXIT(EXIT_FAILURE);
}
} // namespace

int view(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, false, 0, 0);

    const std::vector<std::string> ids = Util::split(par.idList, ",");
    const bool byAccession = par.idMode == 1;
    int mode = DBReader<unsigned int>::LoadData;
    if (byAccession) {
        mode |= DBReader<unsigned int>::LoadLookupByName;
    }
    IndexReader source(par.db1.path, par.threads, entryKind(par.idxEntryType), 0, mode, "");
    DBReader<unsigned int> &reader = *source.sequenceReader;
    for (const std::string &name : ids) {
        unsigned int key = 0;
        if (byAccession) {
            const size_t lookupId = reader.getLookupIdByAccession(name);
            if (lookupId == SIZE_MAX) {
                Debug(Debug::WARNING) << "Could not find " << name << " in lookup\n";
                continue;
            }
            key = reader.getLookupKey(lookupId);
        } else if (!ModuleChecks::leadingKey(name, key)) {
            Debug(Debug::ERROR) << "Key " << name << " not found in database\n";
            continue;
        }
        const size_t id = reader.getId(key);
        if (id == UINT_MAX) {
            Debug(Debug::ERROR) << "Key " << name << " not found in database\n";
            continue;
        }
        const size_t length = reader.getEntryLen(id);
        const char *data = reader.getData(id, 0);
        if (length > 1 && fwrite(data, 1, length - 1, stdout) != length - 1) {
            failOutput(errno);
        }
    }
    fflush(stderr);
    // A write error of the buffered stream shows at the latest here.
    if (fflush(stdout) != 0 || ferror(stdout) != 0) {
        failOutput(errno);
    }
    EXIT(EXIT_SUCCESS);
}
