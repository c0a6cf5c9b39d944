// db2tar: writes every entry of a database as one regular file into a tar
// archive (gzip-compressed when the name ends in ".gz" or ".tgz"), named after
// the entry's accession in the .lookup, in ascending key order.
//
// The archive never holds a header that disagrees with its data: entries too
// large for the member size field are refused, and names too long for the
// header travel in a GNU long-name record. Member names that an extractor
// would place outside its folder (absolute, or with a ".." component) are
// refused, since accessions are outside data.
#include "io/TarArchive.h"

#include "Command.h"
#include "DBReader.h"
#include "Debug.h"
#include "FlatOutputFile.h"
#include "Parameters.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

bool endsWith(const std::string &text, const char *suffix) {
    std::string s(suffix);
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

bool escapesFolder(const std::string &name) {
    if (name.empty() || name[0] == '/') {
        return true;
    }
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) {
            end = name.size();
        }
        if (name.compare(start, end - start, "..") == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// An archive cut short by an error would still list its first members as if
// it were whole: it stays under its staging name, which the failed run
// removes, and an older archive stays as it was.
int abandon(mtar_t &tar) {
    mtar_close(&tar);
    return EXIT_FAILURE;
}

} // namespace

int db2tar(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);

    DBReader<unsigned int> reader(par.db1.path.c_str(), par.db1.indexPath.c_str(), 1,
                                  DBReader<unsigned int>::LoadData | DBReader<unsigned int>::LoadLookupByKey);
    reader.open(DBReader<unsigned int>::OrderNatural);

    const std::string &archive = par.db2.path;
    FlatOutputFile output(archive);
    // Opened once, and the archive writer takes the descriptor: a FIFO
    // opened a second time by name may have lost its reader for good.
    const int made = output.openDescriptor();
    mtar_t tar;
    int err = made == -1                                                ? MTAR_EOPENFAIL
              : (endsWith(archive, ".gz") || endsWith(archive, ".tgz")) ? mtar_gzfdopenw(&tar, made)
                                                                        : mtar_fdopenw(&tar, made);
    if (err != MTAR_ESUCCESS) {
        Debug(Debug::ERROR) << "Could not open tar file " << archive << " for writing: " << strerror(errno) << "\n";
        return EXIT_FAILURE;
    }

    for (size_t id = 0; id < reader.getSize(); id++) {
        const size_t length = reader.getEntryLen(id);
        const size_t size = length == 0 ? 0 : length - 1;
        const char *data = reader.getData(id, 0);
        const std::string name = reader.getLookupEntryName(reader.getLookupIdByKey(reader.getDbKey(id)));
        if (size > MTAR_MAX_MEMBER_SIZE) {
            Debug(Debug::ERROR) << "Entry " << id << " (" << name << ") has " << size
                                << " bytes, more than a tar member can hold\n";
            return abandon(tar);
        }
        if (escapesFolder(name)) {
            Debug(Debug::ERROR) << "Entry " << id << " has the name \"" << name
                                << "\", which cannot be used as a tar member name\n";
            return abandon(tar);
        }
        if (mtar_write_file_header(&tar, name.c_str(), size) != MTAR_ESUCCESS) {
            Debug(Debug::ERROR) << "Could not write tar header for entry " << id << " to " << archive << ": "
                                << strerror(errno) << "\n";
            return abandon(tar);
        }
        if (mtar_write_data(&tar, data, size) != MTAR_ESUCCESS) {
            Debug(Debug::ERROR) << "Could not write tar data for entry " << id << " to " << archive << ": "
                                << strerror(errno) << "\n";
            return abandon(tar);
        }
    }
    if (mtar_write_finalize(&tar) != MTAR_ESUCCESS) {
        Debug(Debug::ERROR) << "Could not finalize tar file " << archive << ": " << strerror(errno) << "\n";
        return abandon(tar);
    }
    if (mtar_close(&tar) != MTAR_ESUCCESS) {
        Debug(Debug::ERROR) << "Could not close tar file " << archive << ": " << strerror(errno) << "\n";
        return EXIT_FAILURE;
    }
    output.place();
    reader.close();
    return EXIT_SUCCESS;
}
