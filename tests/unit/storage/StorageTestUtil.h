// Scratch directory and file helpers for the database reader and writer tests:
// each test gets a fresh directory, and databases are written byte by byte so
// that every case states exactly what lies on disk.
#ifndef QUELMO_TEST_STORAGETESTUTIL_H
#define QUELMO_TEST_STORAGETESTUTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ScratchDir.h"

class StorageTest : public testing::Test {
  public:
    void SetUp() override {
        dir = scratch.path();
        ASSERT_FALSE(dir.empty());
        testing::FLAGS_gtest_death_test_style = "threadsafe";
        // The writer tests expect split thread files unless they ask for the
        // merge themselves.
        unsetenv("QUELMO_FORCE_MERGE");
    }

    std::string path(const std::string &name) const { return dir + "/" + name; }

    static void writeFile(const std::string &file, const std::string &content) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    static std::string readFile(const std::string &file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static bool exists(const std::string &file) {
        struct stat st;
        return stat(file.c_str(), &st) == 0;
    }
    static void writeDbtype(const std::string &db, uint32_t word) {
        std::string bytes(4, '\0');
        for (int i = 0; i < 4; ++i) {
            bytes[i] = static_cast<char>((word >> (8 * i)) & 0xFF);
        }
        writeFile(db + ".dbtype", bytes);
    }

    testscratch::ScratchDir scratch{"quelmo-storage"};
    std::string dir;
};

#endif
