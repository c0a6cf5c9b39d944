// convertkb: splits UniProtKB flat files (plain or .gz) by line type into one
// generic database per selected column, so descriptions, cross-references or
// sequences can be looked up by the key of a sequence database. Keys come from
// an existing database's .lookup (by primary accession) or from a running
// entry number, in which case a .lookup is written beside the outputs.
#include "io/GzReader.h"

#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "FileUtil.h"
#include "Parameters.h"
#include "ReplaceMarker.h"
#include "StagedSet.h"
#include "UniprotKB.h"
#include "Util.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

void setConvertKbDefaults(Parameters *par, unsigned int columnCount) {
    std::string columns;
    for (unsigned int i = 0; i < columnCount; i++) {
        columns.append(SSTR(i));
        if (i + 1 < columnCount) {
            columns.push_back(',');
        }
    }
    par->kbColumns = columns;
}

std::vector<unsigned int> getEnabledColumns(const std::string &columns, const char **columnNames, size_t columnCount) {
    std::vector<bool> selected(columnCount, false);
    // Every item counts, empty ones too: "1,,2" is a list with a column
    // missing, not the list "1,2".
    std::vector<std::string> items;
    for (size_t start = 0; !columns.empty();) {
        const size_t comma = columns.find(',', start);
        items.push_back(columns.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    for (size_t n = 0; n < items.size(); n++) {
        const std::string &item = items[n];
        if (item.empty()) {
            Debug(Debug::ERROR) << "Invalid selected column: " << columns << "! Item " << (n + 1)
                                << " of the comma-separated list is empty\n";
            EXIT(EXIT_FAILURE);
        }
        bool digits = item.find_first_not_of("0123456789") == std::string::npos;
        // "01" is no way to write column 1: such an item is more likely a
        // slip than a choice.
        if (digits && item.size() > 1 && item[0] == '0') {
            Debug(Debug::ERROR) << "Invalid selected column: " << item
                                << "! A column number is written without leading zeros\n";
            EXIT(EXIT_FAILURE);
        }
        if (digits) {
            errno = 0;
            unsigned long long number = strtoull(item.c_str(), NULL, 10);
            if (errno == ERANGE || number > UINT_MAX) {
                Debug(Debug::ERROR) << "Invalid selected column: " << item << "!\n";
                EXIT(EXIT_FAILURE);
            }
            if (number >= columnCount) {
                Debug(Debug::ERROR) << "Invalid selected column: " << static_cast<unsigned int>(number) << "!\n";
                EXIT(EXIT_FAILURE);
            }
            selected[number] = true;
            continue;
        }
        size_t i = 0;
        while (i < columnCount && item != columnNames[i]) {
            i++;
        }
        // A misspelt name selects nothing: the run would drop that column of
        // an older output without a word.
        if (i == columnCount) {
            Debug(Debug::ERROR) << "Invalid selected column: " << item << "! It is neither a column number below "
                                << columnCount << " nor a column name\n";
            EXIT(EXIT_FAILURE);
        }
        selected[i] = true;
    }
    std::vector<unsigned int> enabled;
    for (size_t i = 0; i < columnCount; i++) {
        if (selected[i]) {
            enabled.push_back(static_cast<unsigned int>(i));
        }
    }
    // A list that names no column would give an output of a lookup alone.
    if (enabled.empty()) {
        Debug(Debug::ERROR) << "Invalid selected column: " << (columns.empty() ? "(empty list)" : columns)
                            << "! No item is a column number below " << columnCount << " or a column name\n";
        EXIT(EXIT_FAILURE);
    }
    return enabled;
}

std::string getPrimaryAccession(const std::string &accessions) {
    size_t end = accessions.find(';');
    if (end == std::string::npos) {
        Debug(Debug::ERROR) << "Could not extract primary accession!\n";
        EXIT(EXIT_FAILURE);
    }
    return accessions.substr(0, end);
}

namespace {
// A missing input keeps its short message; any other cause is named.
[[noreturn]] void failInput(const std::string &input, int error) {
    if (error == ENOENT) {
        Debug(Debug::ERROR) << "File " << input << " not found\n";
    } else {
        Debug(Debug::ERROR) << "File " << input << " cannot be read: " << strerror(error) << "\n";
    }
    EXIT(EXIT_FAILURE);
}
} // namespace

int convertkb(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    setConvertKbDefaults(&par, UniprotKB::COLUMN_COUNT);
    par.parseParameters(argc, argv, command, true, ParseMode::VariadicInputs, 0);

    std::vector<std::string> inputs = par.positionalArgs;
    const std::string outBase = inputs.back();
    inputs.pop_back();

    // A mapping database that was asked for but is not there would otherwise
    // silently switch to running numbers and give keys unrelated to it.
    const bool useMapping = !par.mappingFile.empty();
    if (useMapping && !FileUtil::fileExists(par.mappingFile.c_str())) {
        Debug(Debug::ERROR) << "Mapping database " << par.mappingFile << " not found\n";
        EXIT(EXIT_FAILURE);
    }
    // Every input is readable before anything of the output is touched.
    for (const std::string &input : inputs) {
        if (access(input.c_str(), R_OK) != 0) {
            failInput(input, errno);
        }
    }

    std::vector<unsigned int> enabled =
        getEnabledColumns(par.kbColumns, UniprotKB::columnNames, UniprotKB::COLUMN_COUNT);
    // The column databases and the lookup are one output: each is built under
    // the staging name, and the whole set replaces the older one at the end.
    std::vector<std::string> columns;
    std::vector<std::string> files;
    for (unsigned int column : enabled) {
        const std::string suffix = std::string("_") + UniprotKB::columnNames[column];
        columns.push_back(suffix);
        files.push_back(suffix + ".index");
        files.push_back(suffix + ".dbtype");
    }
    if (!useMapping) {
        files.push_back(".lookup");
    }
    // The older output's columns that this run does not write go with the
    // set: no column of another version stays beside the new ones. So does
    // what a run stopped while removing them left (a mark, a lock).
    std::vector<std::string> written = columns;
    for (unsigned int column = 0; column < UniprotKB::COLUMN_COUNT; column++) {
        const std::string suffix = std::string("_") + UniprotKB::columnNames[column];
        const std::string old = outBase + suffix;
        bool present = ReplaceMarker::marked(old);
        for (const char *file : {"", ".0", ".index", ".dbtype", ".lock"}) {
            present = present || FileUtil::symlinkExists(old + file);
        }
        if (present && std::find(written.begin(), written.end(), suffix) == written.end()) {
            columns.push_back(suffix);
            files.push_back(suffix + ".index");
            files.push_back(suffix + ".dbtype");
        }
    }
    StagedSet output(outBase, columns, files);
    std::vector<std::unique_ptr<DBWriter>> writers;
    for (const std::string &suffix : written) {
        const std::string data = output.staged(suffix);
        const std::string index = data + ".index";
        writers.emplace_back(new DBWriter(data.c_str(), index.c_str(), 1,
                                          par.compressed ? DBWriter::ModeCompressed : DBWriter::ModePlain,
                                          Dbtype::Generic));
        writers.back()->setOutputName(outBase + suffix);
        writers.back()->open();
    }

    std::unique_ptr<DBReader<unsigned int>> mapping;
    FILE *lookup = NULL;
    const std::string lookupPath = outBase + ".lookup";
    if (useMapping) {
        std::string index = par.mappingFile + ".index";
        mapping.reset(new DBReader<unsigned int>(par.mappingFile.c_str(), index.c_str(), 1,
                                                 DBReader<unsigned int>::LoadLookupByName));
        mapping->open(DBReader<unsigned int>::OrderNatural);
    } else {
        lookup = fopen(output.staged(".lookup").c_str(), "w");
        if (lookup == NULL) {
            Debug(Debug::ERROR) << "Could not open " << lookupPath << " for writing: " << strerror(errno) << "\n";
            EXIT(EXIT_FAILURE);
        }
    }

    Debug::Progress progress;
    UniprotKB kb;
    size_t entryNumber = 0;
    std::string line;
    for (const std::string &input : inputs) {
        errno = 0;
        GzReader in(input);
        if (in.failed) {
            failInput(input, errno != 0 ? errno : EIO);
        }
        Debug(Debug::INFO) << "Extracting data from " << input << "\n";
        while (in.getline(line)) {
            if (line.size() < 2) {
                Debug(Debug::WARNING) << "Invalid entry\n";
                continue;
            }
            if (!kb.readLine(line.c_str())) {
                continue;
            }
            progress.updateProgress();
            const std::string accession = getPrimaryAccession(kb.getColumn(1));
            for (size_t i = 0; i < enabled.size(); i++) {
                const std::string text = kb.getColumn(enabled[i]);
                if (useMapping) {
                    size_t lookupId = mapping->getLookupIdByAccession(accession);
                    if (lookupId == SIZE_MAX) {
                        Debug(Debug::WARNING) << "Could not find accession " << accession << " in lookup\n";
                        continue;
                    }
                    writers[i]->writeData(text.c_str(), text.size(), mapping->getLookupKey(lookupId), 0);
                } else {
                    writers[i]->writeData(text.c_str(), text.size(), static_cast<unsigned int>(entryNumber), 0);
                }
            }
            if (!useMapping) {
                std::string lookupLine = SSTR(entryNumber) + "\t" + accession + "\n";
                if (fwrite(lookupLine.data(), 1, lookupLine.size(), lookup) != lookupLine.size()) {
                    Debug(Debug::ERROR) << "Cannot write to lookup file " << lookupPath << ": " << strerror(errno)
                                        << "\n";
                    EXIT(EXIT_FAILURE);
                }
            }
            entryNumber++;
        }
        // The unfinished entry is left out, but not in silence: a cut
        // download would otherwise pass for the whole file.
        if (kb.insideEntry()) {
            Debug(Debug::WARNING) << "The last entry of " << input
                                  << " has no \"//\" line and was left out: the file may be cut.\n";
            kb.discardEntry();
        }
    }

    // Input without a single complete record is not a UniProtKB file; an
    // empty database would pass for a successful conversion.
    if (entryNumber == 0) {
        Debug(Debug::ERROR) << "No UniProtKB entry found in the input files\n";
        EXIT(EXIT_FAILURE);
    }
    for (auto &writer : writers) {
        writer->close(false, true);
    }
    if (lookup != NULL && fclose(lookup) != 0) {
        Debug(Debug::ERROR) << "Cannot close file " << lookupPath << ": " << strerror(errno) << "\n";
        EXIT(EXIT_FAILURE);
    }
    if (mapping) {
        mapping->close();
    }
    output.place();
    return EXIT_SUCCESS;
}
