// Shared helpers of the MSA and profile tests: the built-in BLOSUM62 matrix,
// residue-code conversion and a scratch directory for file fixtures.
#ifndef QUELMO_TEST_PROFILE_FIXTURES_H
#define QUELMO_TEST_PROFILE_FIXTURES_H

#include "BaseMatrix.h"
#include "SubstitutionMatrix.h"
#include "embedded_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace profile_test {

// The profile engines start OpenMP worker threads; forking a death test from a
// process with threads is unsafe, so death tests re-run the test binary instead.
struct ThreadsafeDeathTests {
    ThreadsafeDeathTests() { testing::FLAGS_gtest_death_test_style = "threadsafe"; }
};
static ThreadsafeDeathTests threadsafeDeathTests;

inline std::unique_ptr<SubstitutionMatrix> blosum62(float bitFactor = 2.0f) {
    char *serialized = BaseMatrix::serialize(
        "blosum62.out", std::string(reinterpret_cast<const char *>(blosum62_out), blosum62_out_len));
    std::unique_ptr<SubstitutionMatrix> matrix(new SubstitutionMatrix(serialized, bitFactor, 0.0f));
    free(serialized);
    return matrix;
}

// Letters to residue codes; '-' becomes the gap code 21.
inline std::vector<unsigned char> codes(const BaseMatrix &matrix, const std::string &letters) {
    std::vector<unsigned char> out;
    for (char c : letters) {
        out.push_back(c == '-' ? 21 : matrix.letterToCode[static_cast<unsigned char>(c)]);
    }
    return out;
}

inline std::string letters(const BaseMatrix &matrix, const char *row, size_t length) {
    std::string out;
    for (size_t i = 0; i < length; i++) {
        const unsigned char code = static_cast<unsigned char>(row[i]);
        out.push_back(code > 20 ? '-' : matrix.codeToLetter[code]);
    }
    return out;
}

// A file with the given content in a fresh temporary directory, removed on destruction.
class TempFile {
  public:
    explicit TempFile(const std::string &content) {
        char pattern[] = "/tmp/quelmo_profile_testXXXXXX";
        char *dir = mkdtemp(pattern);
        directory = dir == NULL ? std::string("/tmp") : std::string(dir);
        path = directory + "/fixture.txt";
        std::ofstream out(path, std::ios::binary);
        out << content;
    }
    ~TempFile() {
        unlink(path.c_str());
        rmdir(directory.c_str());
    }
    std::string path;

  private:
    std::string directory;
};

} // namespace profile_test

#endif
