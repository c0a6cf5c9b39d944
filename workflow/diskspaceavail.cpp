// diskspaceavail: free bytes of the file system that holds the directory of
// the given path (the current directory without one). Scripts size their
// work from it, so a failed query is an error instead of a huge number.
#include <cstdint>
#include <cstdlib>

#include "Command.h"
#include "Debug.h"
#include "FileUtil.h"

int diskspaceavail(int argc, const char **argv, const Command &) {
    const std::string path = argc > 0 ? argv[0] : "";
    const std::string directory = FileUtil::dirName(path);
    const size_t freeSpace = FileUtil::getFreeSpace(directory.c_str());
    if (freeSpace == SIZE_MAX) {
        Debug(Debug::ERROR) << "Could not read the free disk space of " << directory << "\n";
        EXIT(EXIT_FAILURE);
    }
    Debug(Debug::INFO) << static_cast<unsigned long long>(freeSpace) << "\n";
    EXIT(EXIT_SUCCESS);
}
