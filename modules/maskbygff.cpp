// maskbygff: the regions of the features of one GFF3 file overwritten with X
// in the sequences of a database (seqid = entry key as text), written with
// the input's headers under new keys --id-offset + j in index-file order.
// Masks are collected first and applied to a copy of each entry as it is
// written, so they never leave their entry and also reach compressed inputs.
#include "seqtools/SequencePieces.h"

#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "FileUtil.h"
#include "Parameters.h"
#include "Util.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

typedef std::vector<std::vector<std::pair<size_t, size_t>>> Masks;

// A whole unsigned decimal number; false on leftovers or overflow. A field
// that does not start with a digit reads as 0.
bool parsePosition(const std::string &field, size_t &value) {
    if (field.empty() || field[0] < '0' || field[0] > '9') {
        value = 0;
        return true;
    }
    errno = 0;
    char *end = nullptr;
    const unsigned long long number = strtoull(field.c_str(), &end, 10);
    if (errno == ERANGE || *end != '\0') {
        return false;
    }
    value = static_cast<size_t>(number);
    return true;
}

// Reads the GFF file into per-entry masks (0-based inclusive). Returns false
// when a seqid is not a key of the database.
bool collectMasks(const std::string &gff, const std::string &type, DBReader<std::string> &reader, Masks &masks) {
    std::ifstream in(gff);
    if (!in.is_open()) {
        Debug(Debug::ERROR) << "Could not open GFF file " << gff << "\n";
        EXIT(EXIT_FAILURE);
    }
    std::unordered_map<std::string, size_t> ids;
    for (size_t id = 0; id < reader.getSize(); ++id) {
        ids.emplace(reader.getDbKey(id), id);
    }
    std::string line;
    for (size_t k = 1; std::getline(in, line); ++k) {
        if (line.find('#') != std::string::npos) {
            continue;
        }
        const std::vector<std::string> fields = Util::split(line, "\t");
        if (fields.size() != 9) {
            Debug(Debug::WARNING) << "Invalid GFF format in line " << k << "!\n";
            continue;
        }
        if (!type.empty() && fields[2] != type) {
            continue;
        }
        size_t start = 0;
        size_t end = 0;
        if (!parsePosition(fields[3], start)) {
            Debug(Debug::WARNING) << "Invalid start position format in line " << k << "!\n";
            continue;
        }
        if (!parsePosition(fields[4], end)) {
            Debug(Debug::WARNING) << "Invalid end position format in line " << k << "!\n";
            continue;
        }
        // A feature of one base has start == end.
        if (start == 0 || end < start) {
            Debug(Debug::WARNING) << "Invalid sequence length in line " << k << "!\n";
            continue;
        }
        auto it = ids.find(fields[0]);
        if (it == ids.end()) {
            Debug(Debug::ERROR) << "GFF entry not found in input database: " << fields[0] << "!\n";
            return false;
        }
        const size_t entryLength = reader.getEntryLen(it->second);
        const size_t residues = entryLength >= 2 ? entryLength - 2 : 0;
        if (end > residues) {
            Debug(Debug::WARNING) << "Feature in line " << k << " (" << start << " to " << end << ") lies outside "
                                  << fields[0] << " of length " << residues << ", skipped\n";
            continue;
        }
        masks[it->second].emplace_back(start - 1, end - 1);
    }
    return true;
}

} // namespace

int maskbygff(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    DBReader<std::string> reader(par.db2.path.c_str(), par.db2.indexPath.c_str(), par.threads,
                                 DBReader<std::string>::LoadData);
    reader.open(DBReader<std::string>::OrderNatural);
    Masks masks(reader.getSize());
    if (!collectMasks(par.db1.path, par.gffType, reader, masks)) {
        reader.close();
        return EXIT_FAILURE;
    }

    const size_t mode = SequencePieces::writerMode(par.compressed);
    DBWriter writer(par.db3.path.c_str(), par.db3.indexPath.c_str(), 1, mode, reader.getDbtype());
    writer.open();
    DBReader<std::string> headers(par.db2.headerPath.c_str(), par.db2.headerIndexPath.c_str(), par.threads,
                                  DBReader<std::string>::LoadData);
    headers.open(DBReader<std::string>::OrderNatural);
    DBWriter headerWriter(par.db3.headerPath.c_str(), par.db3.headerIndexPath.c_str(), 1, mode, Dbtype::Generic);
    headerWriter.open();

    std::string entry;
    for (size_t j = 0; j < reader.getSize(); ++j) {
        const unsigned int key = static_cast<unsigned int>(par.idOffset + j);
        const size_t length = reader.getEntryLen(j);
        entry.assign(reader.getData(j, 0), length > 0 ? length - 1 : 0);
        for (const std::pair<size_t, size_t> &region : masks[j]) {
            entry.replace(region.first, region.second - region.first + 1, region.second - region.first + 1, 'X');
        }
        writer.writeData(entry.data(), entry.size(), key, 0);
        const size_t headerLength = headers.getEntryLen(j);
        headerWriter.writeData(headers.getData(j, 0), headerLength > 0 ? headerLength - 1 : 0, key, 0);
    }
    headerWriter.close(false, true);
    writer.close(false, true);
    headers.close();
    reader.close();
    return EXIT_SUCCESS;
}
