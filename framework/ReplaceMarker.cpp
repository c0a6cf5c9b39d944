#include "ReplaceMarker.h"

#include <cstdlib>
#include <sys/stat.h>

#include "Debug.h"

std::string ReplaceMarker::stagedName(const std::string &name) {
    return name + ".unfinished";
}

std::string ReplaceMarker::markName(const std::string &name) {
    return stagedName(name) + ".replacing";
}

bool ReplaceMarker::marked(const std::string &name) {
    struct stat st;
    return lstat(markName(name).c_str(), &st) == 0;
}

void ReplaceMarker::refuseMarked(const std::string &name) {
    if (marked(name)) {
        failMarked(name);
    }
}

void ReplaceMarker::failMarked(const std::string &name) {
    Debug(Debug::ERROR) << "Database " << name << " is only partly replaced (" << markName(name)
                        << " exists): the run that writes it stopped while moving its files into place, or is "
                           "still doing so. Run the step that writes "
                        << name << " again to finish it\n";
    EXIT(EXIT_FAILURE);
}
