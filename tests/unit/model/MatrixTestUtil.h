// Shared helpers of the model unit tests: built-in matrix values and temporary files.
#ifndef QUELMO_TESTS_MODEL_MATRIX_TEST_UTIL_H
#define QUELMO_TESTS_MODEL_MATRIX_TEST_UTIL_H
#include "BaseMatrix.h"
#include "embedded_data.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace testutil {

inline std::string builtin(const char *name, const unsigned char *text, unsigned int len) {
    char *s = BaseMatrix::serialize(name, std::string(reinterpret_cast<const char *>(text), len));
    std::string out(s);
    free(s);
    return out;
}
inline std::string blosum62() {
    return builtin("blosum62.out", blosum62_out, blosum62_out_len);
}
inline std::string nucleotide() {
    return builtin("nucleotide.out", nucleotide_out, nucleotide_out_len);
}

// A scratch directory removed at the end of the test.
class TempDir {
  public:
    TempDir() {
        char tmpl[] = "/tmp/quelmo_model_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        std::string cmd = "rm -rf '" + path + "'";
        (void)!system(cmd.c_str());
    }
    std::string file(const std::string &name, const std::string &content) const {
        std::string p = path + "/" + name;
        FILE *f = fopen(p.c_str(), "wb");
        fwrite(content.data(), 1, content.size(), f);
        fclose(f);
        return p;
    }
    std::string path;
};

} // namespace testutil

#endif
