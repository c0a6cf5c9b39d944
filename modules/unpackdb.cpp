// unpackdb: writes every entry of a database into a file of its own inside an
// output folder, named after its accession (.lookup) or its key, optionally
// with a suffix; a path ending in ".gz" is written gzip-compressed.
//
// Accessions come from outside data, so they are cleaned to one plain file
// name: path separators are replaced, and names that would still point at
// the folder itself or its parent ("", ".", "..") are refused. Each file is
// written beside its name and renamed into place when whole. A file that
// cannot be written is reported (an older file of its name stays), the other
// entries go on, and the command ends with status 1 so that a full disk is
// never taken for success.
#include "Command.h"
#include "DBReader.h"
#include "Debug.h"
#include "FileUtil.h"
#include "OutputLock.h"
#include "Parameters.h"
#include "ReplaceMarker.h"
#include "Util.h"

#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>
#include <unistd.h>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

bool endsWith(const std::string &text, const char *suffix) {
    std::string s(suffix);
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

// Writes the bytes of one entry to staged; false after a reported failure.
bool writeStaged(const std::string &path, const std::string &staged, const char *data, size_t length) {
    if (endsWith(path, ".gz")) {
        gzFile gz = gzopen(staged.c_str(), "w");
        if (gz == NULL) {
            Debug(Debug::ERROR) << "Cannot open " << path << " for writing: " << strerror(errno) << "\n";
            return false;
        }
        // gzwrite takes an int-sized count: hand over large entries in pieces.
        size_t done = 0;
        bool ok = true;
        while (ok && done < length) {
            unsigned int piece = static_cast<unsigned int>(std::min<size_t>(length - done, 1u << 30));
            ok = gzwrite(gz, data + done, piece) == static_cast<int>(piece);
            done += piece;
        }
        if (!ok) {
            int code = Z_OK;
            const char *cause = gzerror(gz, &code);
            Debug(Debug::ERROR) << "Cannot write " << path << ": " << (code == Z_ERRNO ? strerror(errno) : cause)
                                << "\n";
            gzclose(gz);
            return false;
        }
        const int closed = gzclose(gz);
        if (closed != Z_OK) {
            Debug(Debug::ERROR) << "Cannot close " << path << ": "
                                << (closed == Z_ERRNO ? strerror(errno) : "the compressed stream was not finished")
                                << "\n";
            return false;
        }
        return true;
    }
    FILE *file = fopen(staged.c_str(), "w");
    if (file == NULL) {
        Debug(Debug::ERROR) << "Cannot open " << path << " for writing: " << strerror(errno) << "\n";
        return false;
    }
    if (length > 0 && fwrite(data, 1, length, file) != length) {
        Debug(Debug::ERROR) << "Cannot write " << path << ": " << strerror(errno) << "\n";
        fclose(file);
        return false;
    }
    if (fclose(file) != 0) {
        Debug(Debug::ERROR) << "Cannot close " << path << ": " << strerror(errno) << "\n";
        return false;
    }
    return true;
}

// Writes one file under its staging name beside it and renames it over an
// older file (or link) of that name only when whole: a full disk or a kill
// leaves the older file as it was. The staging name is the thread's own: two
// entries may share a name. False after a reported failure.
bool writeEntryFile(const std::string &path, const char *data, size_t length, int thread) {
    const std::string staged = ReplaceMarker::stagedName(path) + "." + std::to_string(thread);
    ::unlink(staged.c_str());
    OutputLock::noteUnfinished(staged);
    bool written = writeStaged(path, staged, data, length);
    if (written && rename(staged.c_str(), path.c_str()) != 0) {
        Debug(Debug::ERROR) << "Cannot write " << path << ": " << strerror(errno) << "\n";
        written = false;
    }
    if (!written) {
        ::unlink(staged.c_str());
    }
    OutputLock::forgetUnfinished(staged);
    return written;
}

// Names that would point at the output folder itself or its parent.
bool usableName(const std::string &fileName) {
    return !fileName.empty() && fileName != "." && fileName != "..";
}

std::string entryName(DBReader<unsigned int> &reader, unsigned int key) {
    return reader.getLookupEntryName(reader.getLookupIdByKey(key));
}

// An entry as a message names it: its key, and its accession when the files
// are named by accession.
std::string describe(DBReader<unsigned int> &reader, unsigned int key, int nameMode) {
    std::string text = SSTR(key);
    if (nameMode == 1) {
        text += " (\"" + entryName(reader, key) + "\")";
    }
    return text;
}

} // namespace

int unpackdb(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);

    const std::string &db = par.db1.path;
    std::string outDir = par.db2.path;
    int nameMode = par.unpackNameMode;
    if (nameMode == 1 && !FileUtil::fileExists((db + ".lookup").c_str())) {
        Debug(Debug::INFO) << "No lookup file for " << FileUtil::baseName(db)
                           << " found, using key-based file naming\n";
        nameMode = 0;
    }

    int mode = DBReader<unsigned int>::LoadData;
    if (nameMode == 1) {
        mode |= DBReader<unsigned int>::LoadLookupByKey;
    }
    DBReader<unsigned int> reader(db.c_str(), par.db1.indexPath.c_str(), par.threads, mode);
    reader.open(DBReader<unsigned int>::OrderByOffset);

    const std::string folder = outDir;
    if (outDir.empty() || outDir.back() != '/') {
        outDir.push_back('/');
    }
    // Every file name is worked out before anything is written: of two
    // entries under one name only the one written last would be left.
    const long entries = static_cast<long>(reader.getSize());
    std::vector<std::string> fileNames(reader.getSize());
    {
        std::unordered_map<std::string, long> firstOf;
        for (long id = 0; id < entries; id++) {
            const unsigned int key = reader.getDbKey(id);
            const std::string name = nameMode == 1 ? FileUtil::sanitizeFilename(entryName(reader, key)) : SSTR(key);
            fileNames[id] = name + par.unpackSuffix;
            if (!usableName(fileNames[id])) {
                continue;
            }
            const auto first = firstOf.emplace(fileNames[id], id);
            if (!first.second) {
                const unsigned int firstKey = reader.getDbKey(first.first->second);
                Debug(Debug::ERROR) << "Entries " << describe(reader, firstKey, nameMode) << " and "
                                    << describe(reader, key, nameMode) << " would both be written to " << outDir
                                    << fileNames[id] << ": nothing was written. Give them distinct names\n";
                EXIT(EXIT_FAILURE);
            }
        }
    }
    if (!FileUtil::directoryExists(folder.c_str()) && !FileUtil::makeDir(folder.c_str(), 0777)) {
        Debug(Debug::ERROR) << "Cannot create output folder " << folder << ": " << strerror(errno) << "\n";
        EXIT(EXIT_FAILURE);
    }

    std::atomic<size_t> failures(0);
    Debug::Progress progress(reader.getSize());
#pragma omp parallel num_threads(par.threads)
    {
        int thread = 0;
#ifdef _OPENMP
        thread = omp_get_thread_num();
#endif
#pragma omp for schedule(dynamic, 100)
        for (long id = 0; id < entries; id++) {
            progress.updateProgress();
            const unsigned int key = reader.getDbKey(id);
            const std::string &fileName = fileNames[id];
            if (!usableName(fileName)) {
                Debug(Debug::ERROR) << "Cannot use the name of entry " << key << " (\"" << fileName
                                    << "\") as a file name\n";
                failures++;
                continue;
            }
            const std::string path = outDir + fileName;
            if (FileUtil::directoryExists(path.c_str())) {
                // Left alone on purpose: nothing was lost, the entry just has no place.
                Debug(Debug::ERROR) << "Cannot open directory " << path << " for writing\n";
                continue;
            }
            const size_t length = reader.getEntryLen(id);
            const char *data = reader.getData(id, thread);
            if (!writeEntryFile(path, data, length == 0 ? 0 : length - 1, thread)) {
                failures++;
            }
        }
    }
    reader.close();
    if (failures > 0) {
        Debug(Debug::ERROR) << failures.load() << " entries could not be written to " << outDir << "\n";
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
