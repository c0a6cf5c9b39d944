#include "ModuleChecks.h"

#include <cstdlib>
#include <sys/stat.h>

#include "Debug.h"
#include "FileUtil.h"
#include "Util.h"

namespace {
bool sameFile(const std::string &a, const std::string &b) {
    struct stat x, y;
    return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

std::string entryPath(const std::string &path) {
    char *folder = realpath(FileUtil::dirName(path).c_str(), nullptr);
    if (folder == nullptr) {
        return path;
    }
    std::string result = std::string(folder) + "/" + FileUtil::baseName(path);
    free(folder);
    return result;
}
} // namespace

namespace ModuleChecks {

void refuseOutputOverInputs(const std::string &output, const std::vector<std::string> &inputs) {
    for (const std::string &input : inputs) {
        if (entryPath(output) == entryPath(input) || sameFile(output, input) ||
            sameFile(output + ".index", input + ".index")) {
            Debug(Debug::ERROR) << "Output " << output << " names the input " << input
                                << "; choose another output name\n";
            EXIT(EXIT_FAILURE);
        }
    }
}

std::string firstField(const char *line) {
    size_t n = 0;
    while (!Util::isFieldEnd(line[n])) {
        n++;
    }
    return std::string(line, n);
}

bool leadingKey(const std::string &field, unsigned int &key) {
    unsigned long long value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + static_cast<unsigned int>(c - '0');
        if (value > UINT32_MAX) {
            return false;
        }
    }
    key = static_cast<unsigned int>(value);
    return true;
}

bool wholeKey(const std::string &field, unsigned int &key) {
    if (field.empty()) {
        return false;
    }
    unsigned long long value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned int>(c - '0');
        if (value > UINT32_MAX) {
            return false;
        }
    }
    key = static_cast<unsigned int>(value);
    return true;
}

} // namespace ModuleChecks
