// A fresh scratch directory per test, removed with its content afterwards,
// and small file helpers shared by the file, link and reader tests.
#ifndef QUELMO_TEST_CORESCRATCHDIR_H
#define QUELMO_TEST_CORESCRATCHDIR_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// SetUp and TearDown run around each test, so a test starts with an empty directory and may leave
// anything in it.
class CoreScratchDir : public testing::Test {
  protected:
    void SetUp() override { dir = makeScratch(tmpRoot()); }

    void TearDown() override {
        // Rights come back first, because rm cannot empty a directory that a test has made
        // unreadable or unwritable. Failures are ignored, as a leftover does not change the result
        // of the test.
        const int rc = std::system(("chmod -R u+rwx '" + dir + "' 2>/dev/null; rm -rf '" + dir + "'").c_str());
        (void)rc;
        for (const std::string &extra : extraDirs) {
            const int rc2 = std::system(("rm -rf '" + extra + "'").c_str());
            (void)rc2;
        }
    }

    static std::string tmpRoot() {
        const char *t = getenv("TMPDIR");
        // An empty TMPDIR counts as unset. Otherwise the scratch path would start at the file
        // system root.
        return (t != nullptr && *t != '\0') ? std::string(t) : std::string("/tmp");
    }

    static std::string makeScratch(const std::string &root) {
        std::string pattern = root + "/quelmo-core-XXXXXX";
        // mkdtemp replaces the six X in place, so it needs the writable buffer of the string. On
        // failure the result is an empty string.
        if (mkdtemp(&pattern[0]) == nullptr) {
            return std::string();
        }
        return pattern;
    }

    std::string path(const std::string &name) const { return dir + "/" + name; }

    static void writeText(const std::string &file, const std::string &content) {
        std::ofstream out(file, std::ios::binary);
        out << content;
    }

    static std::string readText(const std::string &file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    static std::string linkContent(const std::string &link) {
        char buffer[4096];
        const ssize_t n = readlink(link.c_str(), buffer, sizeof(buffer));
        // readlink adds no terminating zero, so the length comes from its return value.
        return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
    }

    static bool isLink(const std::string &p) {
        struct stat st;
        // lstat looks at the link itself, so a link to a missing target counts too.
        return lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }

    static mode_t modeOf(const std::string &p) {
        struct stat st;
        // Follows links and keeps the permission, set-id and sticky bits. A missing file gives 0.
        return stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }

    std::string dir;
    std::vector<std::string> extraDirs;
};

#endif
