// Streaming lookup assembly, index renumbering and clean-up for createdb.
#include "io/CreatedbFiles.h"

#include "Debug.h"
#include "FileUtil.h"
#include "Itoa.h"
#include "Util.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Writes createdb's lookup through temporary part files, puts fresh keys into an index, and
// deletes what an unfinished run left behind. A LookupParts object starts with no files: open()
// must come before add(), and assemble() or discard() ends the parts, with the destructor
// discarding whatever is still open. A null entry in the stream table marks a part that is not
// open, and the clean-up relies on it. The two free functions share no state with the class and
// work on paths alone.
LookupParts::LookupParts(const std::string &lookupPath, size_t groups)
    : lookupPath(lookupPath), parts(groups, NULL), lines(groups) {}

LookupParts::~LookupParts() {
    discard();
}

std::string LookupParts::partName(size_t group) const {
    return lookupPath + "_tmp_" + SSTR(group);
}

// Calling it again starts over: an open stream is closed first, then its part is created anew. The
// mode is "w+" because assemble() reads a part back through the stream that wrote it.
void LookupParts::open() {
    for (size_t g = 0; g < parts.size(); g++) {
        if (parts[g] != NULL) {
            fclose(parts[g]);
        }
        parts[g] = FileUtil::openAndDelete(partName(g).c_str(), "w+");
        setvbuf(parts[g], NULL, _IOFBF, 64 * 1024);
    }
}

void LookupParts::add(size_t group, unsigned int key, const char *accession, size_t accessionLength,
                      size_t fileNumber) {
    // Called once per record: numbers are formatted in place, no temporaries.
    char number[32];
    // Each group has its own buffer and stream, so threads on different groups share neither. The
    // unlocked write below depends on this. Clearing the string keeps its storage for the next
    // record.
    std::string &line = lines[group];
    line.clear();
    if (parts.size() == 1) {
        if (accessionLength == 0) {
            Debug(Debug::WARNING) << "Cannot extract identifier from entry " << key << "\n";
        }
        // The conversion returns the position behind its terminating NUL, so one is subtracted:
        // key 42 fills three bytes and two are appended.
        line.append(number, Itoa::u32toa_sse2(key, number) - 1);
        line.push_back('\t');
    }
    line.append(accession, accessionLength);
    line.push_back('\t');
    line.append(number, Itoa::u64toa_sse2(fileNumber, number) - 1);
    line.push_back('\n');
    if (fwrite_unlocked(line.data(), 1, line.size(), parts[group]) != line.size()) {
        // errno is saved first, since the output calls and the building of the name may change it.
        const int error = errno;
        Debug(Debug::ERROR) << "Cannot write to lookup file " << partName(group) << ": " << strerror(error) << "\n";
        EXIT(EXIT_FAILURE);
    }
}

// With several groups, keys run on across the parts: for firstKey 10 and parts of two and three
// lines, the first gets 10 and 11, the second 12 to 14. With one group, firstKey is not used, as
// add() has already written the keys.
void LookupParts::assemble(unsigned int firstKey) {
    if (parts.size() == 1) {
        if (fclose(parts[0]) != 0) {
            const int error = errno;
            Debug(Debug::ERROR) << "Cannot close file " << partName(0) << ": " << strerror(error) << "\n";
            EXIT(EXIT_FAILURE);
        }
        // Cleared so that discard() neither closes the stream again nor looks for the renamed
        // part.
        parts[0] = NULL;
        FileUtil::move(partName(0).c_str(), lookupPath.c_str());
        return;
    }
    FILE *out = FileUtil::openAndDelete(lookupPath.c_str(), "w");
    unsigned int key = firstKey;
    char *text = NULL;
    size_t capacity = 0;
    std::string outLine;
    outLine.reserve(2048);
    for (size_t g = 0; g < parts.size(); g++) {
        // A stream must be flushed and repositioned between writing and reading; the flush also
        // reports a write that had stayed in the buffer.
        if (fflush(parts[g]) != 0 || fseek(parts[g], 0, SEEK_SET) != 0) {
            Debug(Debug::ERROR) << "Cannot read lookup part " << partName(g) << "\n";
            EXIT(EXIT_FAILURE);
        }
        ssize_t length;
        while ((length = getline(&text, &capacity, parts[g])) > 0) {
            // A leading tab means the accession was empty. The warning waits until here because
            // add() does not use its key when there are several groups.
            if (text[0] == '\t') {
                Debug(Debug::WARNING) << "Cannot extract identifier from entry " << key << "\n";
            }
            char number[32];
            outLine.assign(number, Itoa::u32toa_sse2(key, number) - 1);
            outLine.push_back('\t');
            // getline keeps the line feed, so none is added.
            outLine.append(text, static_cast<size_t>(length));
            if (fwrite_unlocked(outLine.data(), 1, outLine.size(), out) != outLine.size()) {
                const int error = errno;
                Debug(Debug::ERROR) << "Cannot write to lookup file " << lookupPath << ": " << strerror(error) << "\n";
                EXIT(EXIT_FAILURE);
            }
            key++;
        }
    }
    free(text);
    if (fclose(out) != 0) {
        const int error = errno;
        Debug(Debug::ERROR) << "Cannot close file " << lookupPath << ": " << strerror(error) << "\n";
        EXIT(EXIT_FAILURE);
    }
    discard();
}

// Touches only parts with an open stream and clears each entry, so a repeated call, such as the
// destructor's after assemble(), does nothing.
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
    // Index lines are short: read blocks, copy each line's tail behind the new key.
    const size_t BLOCK = 4 * 1024 * 1024;
    std::vector<char> block(BLOCK);
    std::vector<char> outBuffer;
    outBuffer.reserve(BLOCK + BLOCK / 2);
    std::string carry;
    unsigned int key = 0;
    char number[32];
    // Swaps the text before the first tab for the next key and keeps the rest: a first line "7 TAB
    // 0 TAB 12" becomes "0 TAB 0 TAB 12". The line comes without its line feed, which is put back
    // here.
    auto emit = [&](const char *line, size_t length) {
        const char *tab = static_cast<const char *>(memchr(line, '\t', length));
        if (tab == NULL) {
            Debug(Debug::ERROR) << "Invalid index line in " << indexPath << "\n";
            EXIT(EXIT_FAILURE);
        }
        char *end = Itoa::u32toa_sse2(key++, number) - 1;
        outBuffer.insert(outBuffer.end(), number, end);
        outBuffer.insert(outBuffer.end(), tab, line + length);
        outBuffer.push_back('\n');
    };
    auto flush = [&]() {
        if (!outBuffer.empty() && fwrite(outBuffer.data(), 1, outBuffer.size(), out) != outBuffer.size()) {
            const int error = errno;
            Debug(Debug::ERROR) << "Cannot write to index file " << tmpPath << ": " << strerror(error) << "\n";
            EXIT(EXIT_FAILURE);
        }
        outBuffer.clear();
    };
    size_t got;
    while ((got = fread(block.data(), 1, BLOCK, in)) > 0) {
        const char *pos = block.data();
        const char *blockEnd = pos + got;
        while (pos < blockEnd) {
            const char *nl = static_cast<const char *>(memchr(pos, '\n', blockEnd - pos));
            if (nl == NULL) {
                // The block ends inside a line. Its start is kept, over several blocks if need be,
                // until a line feed completes it.
                carry.append(pos, blockEnd - pos);
                break;
            }
            if (!carry.empty()) {
                carry.append(pos, nl - pos);
                emit(carry.data(), carry.size());
                carry.clear();
            } else {
                emit(pos, nl - pos);
            }
            pos = nl + 1;
        }
        flush();
    }
    // A last line without a line feed is still in the carry; it gets its key and a line feed.
    if (!carry.empty()) {
        emit(carry.data(), carry.size());
        flush();
    }
    fclose(in);
    if (fclose(out) != 0) {
        const int error = errno;
        Debug(Debug::ERROR) << "Cannot close file " << tmpPath << ": " << strerror(error) << "\n";
        EXIT(EXIT_FAILURE);
    }
    // The index is replaced only after the new file has closed without error, so a failed write
    // leaves the old one in place.
    FileUtil::move(tmpPath.c_str(), indexPath.c_str());
}

void removeUnfinishedDb(const std::string &name) {
    // The empty suffix stands for the data file under the plain name.
    const char *suffixes[] = {"", ".index", ".dbtype", ".lookup", ".source"};
    for (const char *suffix : suffixes) {
        std::string path = name + suffix;
        if (FileUtil::fileExists(path.c_str()) || FileUtil::symlinkExists(path)) {
            FileUtil::remove(path.c_str());
        }
    }
    // The existence test passes over paths that the loop above has already removed.
    for (const std::string &path : FileUtil::findDatafiles(name.c_str())) {
        if (FileUtil::fileExists(path.c_str())) {
            FileUtil::remove(path.c_str());
        }
    }
}
