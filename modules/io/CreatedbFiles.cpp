// Streaming lookup assembly, index renumbering and clean-up for createdb.
#include "io/CreatedbFiles.h"

#include "Debug.h"
#include "FileUtil.h"
#include "Itoa.h"
#include "Util.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

LookupParts::LookupParts(const std::string &lookupPath, size_t groups)
    : lookupPath(lookupPath), parts(groups, NULL) {}

LookupParts::~LookupParts() {
    discard();
}

std::string LookupParts::partName(size_t group) const {
    return lookupPath + "_tmp_" + SSTR(group);
}

void LookupParts::open() {
    for (size_t g = 0; g < parts.size(); g++) {
        if (parts[g] != NULL) {
            fclose(parts[g]);
        }
        parts[g] = FileUtil::openAndDelete(partName(g).c_str(), "w+");
    }
}

void LookupParts::add(size_t group, const std::string &accession, size_t fileNumber) {
    line.assign(accession);
    line.push_back('\t');
    line.append(SSTR(fileNumber));
    line.push_back('\n');
    if (fwrite(line.data(), 1, line.size(), parts[group]) != line.size()) {
        Debug(Debug::ERROR) << "Cannot write to lookup file " << partName(group) << "\n";
        EXIT(EXIT_FAILURE);
    }
}

void LookupParts::assemble(unsigned int firstKey) {
    FILE *out = FileUtil::openAndDelete(lookupPath.c_str(), "w");
    unsigned int key = firstKey;
    char *text = NULL;
    size_t capacity = 0;
    std::string outLine;
    outLine.reserve(2048);
    for (size_t g = 0; g < parts.size(); g++) {
        if (fflush(parts[g]) != 0 || fseek(parts[g], 0, SEEK_SET) != 0) {
            Debug(Debug::ERROR) << "Cannot read lookup part " << partName(g) << "\n";
            EXIT(EXIT_FAILURE);
        }
        ssize_t length;
        while ((length = getline(&text, &capacity, parts[g])) > 0) {
            if (text[0] == '\t') {
                Debug(Debug::WARNING) << "Cannot extract identifier from entry " << key << "\n";
            }
            outLine.assign(SSTR(key));
            outLine.push_back('\t');
            outLine.append(text, static_cast<size_t>(length));
            if (fwrite(outLine.data(), 1, outLine.size(), out) != outLine.size()) {
                Debug(Debug::ERROR) << "Cannot write to lookup file " << lookupPath << "\n";
                EXIT(EXIT_FAILURE);
            }
            key++;
        }
    }
    free(text);
    if (fclose(out) != 0) {
        Debug(Debug::ERROR) << "Cannot close file " << lookupPath << "\n";
        EXIT(EXIT_FAILURE);
    }
    discard();
}

void LookupParts::discard() {
    for (size_t g = 0; g < parts.size(); g++) {
        if (parts[g] != NULL) {
            fclose(parts[g]);
            parts[g] = NULL;
            std::string name = partName(g);
            if (FileUtil::fileExists(name.c_str())) {
                FileUtil::remove(name.c_str());
            }
        }
    }
}

void renumberIndexInFileOrder(const std::string &indexPath) {
    const std::string tmpPath = indexPath + "_tmp";
    FILE *in = FileUtil::openFileOrDie(indexPath.c_str(), "r", true);
    FILE *out = FileUtil::openAndDelete(tmpPath.c_str(), "w");
    char *text = NULL;
    size_t capacity = 0;
    ssize_t length;
    unsigned int key = 0;
    std::string outLine;
    while ((length = getline(&text, &capacity, in)) > 0) {
        const char *tab = static_cast<const char *>(memchr(text, '\t', static_cast<size_t>(length)));
        if (tab == NULL) {
            Debug(Debug::ERROR) << "Invalid index line in " << indexPath << "\n";
            EXIT(EXIT_FAILURE);
        }
        outLine.assign(SSTR(key));
        outLine.append(tab, text + length - tab);
        if (fwrite(outLine.data(), 1, outLine.size(), out) != outLine.size()) {
            Debug(Debug::ERROR) << "Cannot write to index file " << tmpPath << "\n";
            EXIT(EXIT_FAILURE);
        }
        key++;
    }
    free(text);
    fclose(in);
    if (fclose(out) != 0) {
        Debug(Debug::ERROR) << "Cannot close file " << tmpPath << "\n";
        EXIT(EXIT_FAILURE);
    }
    FileUtil::move(tmpPath.c_str(), indexPath.c_str());
}

void removeUnfinishedDb(const std::string &name) {
    const char *suffixes[] = {"", ".index", ".dbtype", ".lookup", ".source"};
    for (const char *suffix : suffixes) {
        std::string path = name + suffix;
        if (FileUtil::fileExists(path.c_str()) || FileUtil::symlinkExists(path)) {
            FileUtil::remove(path.c_str());
        }
    }
    for (const std::string &path : FileUtil::findDatafiles(name.c_str())) {
        if (FileUtil::fileExists(path.c_str())) {
            FileUtil::remove(path.c_str());
        }
    }
}
