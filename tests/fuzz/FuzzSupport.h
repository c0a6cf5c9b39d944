// Helpers shared by the fuzz targets: quiet logging, a scratch directory for
// targets whose parser reads files, and the blosum62 matrix from the tree.
#ifndef QUELMO_FUZZ_SUPPORT_H
#define QUELMO_FUZZ_SUPPORT_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "BaseMatrix.h"
#include "Debug.h"
#include "SubstitutionMatrix.h"

namespace FuzzSupport {

// Error messages of rejected inputs would flood the run.
inline void quiet() {
    Debug::setDebugLevel(Debug::NOTHING);
}

// A private directory that lives as long as the process.
inline const std::string &scratchDir() {
    static std::string dir;
    if (dir.empty()) {
        const char *base = getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/quelmo-fuzz.XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr) {
            perror("mkdtemp");
            abort();
        }
        dir = pattern;
        static const std::string removeCommand = "rm -rf '" + dir + "'";
        atexit([] { (void)system(removeCommand.c_str()); });
    }
    return dir;
}

inline void writeFile(const std::string &path, const void *data, size_t size) {
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr || (size > 0 && fwrite(data, 1, size, file) != size) || fclose(file) != 0) {
        perror(path.c_str());
        abort();
    }
}

inline std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// blosum62 of the source tree at bit factor 2, as the profile readers use it.
inline SubstitutionMatrix *blosum62() {
    const std::string text = readFile(QUELMO_SOURCE_DIR "/data/blosum62.out");
    char *serialized = BaseMatrix::serialize("blosum62.out", text);
    SubstitutionMatrix *matrix = new SubstitutionMatrix(serialized, 2.0f, 0.0f);
    free(serialized);
    return matrix;
}

} // namespace FuzzSupport

#endif
