// Compressed A3M hit records: exact bytes of the writer, and the two readers
// on a small sequence database.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "CompressedA3M.h"
#include "DBReader.h"
#include "DBWriter.h"

namespace {
// Every other number is 0, so the ends, key and query length checked after reading cannot have
// been copied from here.
Matcher::result_t hit(int qStart, int dbStart, const std::string &bt) {
    return Matcher::result_t(0, 0, 0, 0, 0, 0, 0, qStart, 0, 0, dbStart, 0, 0, bt);
}

// The loop variable is unsigned so that FF prints as two digits; a negative char would widen to
// FFFFFFFF and overrun the triple.
std::string bytes(const std::string &s) {
    std::string out;
    char b[4];
    for (unsigned char c : s) {
        snprintf(b, sizeof(b), "%02X ", c);
        out += b;
    }
    return out;
}

// Entries get keys 10 and 11 while records name them by position, 0 and 1, so mixing up the two
// shows in the results. The target is the alphabet: each letter tells its position, K being 10.
struct SeqDb {
    std::string dir;
    DBReader<unsigned int> *seqs = nullptr;
    DBReader<unsigned int> *headers = nullptr;
    SeqDb() {
        char tmpl[] = "/tmp/ca3m_test.XXXXXX";
        dir = mkdtemp(tmpl);
        write("/seq", {"QUERYSEQUENCE\n", "ABCDEFGHIJKLMNOPQRSTUVWXYZ\n"});
        write("/hdr", {"query\n", ">target desc\n"});
        seqs = open("/seq");
        headers = open("/hdr");
    }
    ~SeqDb() {
        seqs->close();
        headers->close();
        delete seqs;
        delete headers;
        std::string cmd = "rm -rf " + dir;
        (void)system(cmd.c_str());
    }
    void write(const char *name, std::vector<std::string> entries) {
        std::string d = dir + name, i = d + ".index";
        DBWriter w(d.c_str(), i.c_str(), 1, 0, 0);
        w.open();
        for (size_t k = 0; k < entries.size(); ++k)
            w.writeData(entries[k].c_str(), entries[k].size(), (unsigned int)(10 + k), 0);
        w.close();
    }
    DBReader<unsigned int> *open(const char *name) {
        std::string d = dir + name, i = d + ".index";
        auto *r = new DBReader<unsigned int>(d.c_str(), i.c_str(), 1, DBReader<unsigned int>::LoadData);
        r->open(DBReader<unsigned int>::OrderNatural);
        return r;
    }
};
} // namespace

TEST(CompressedA3M, HitRecordBytes) {
    // A record holds the id in four bytes, then the target start plus 1 and the number of pairs in
    // two bytes each, low byte first. Each pair is a count of M and a signed gap, negative for I,
    // positive for D. The query start is a leading negative gap: in the first row 00 FD skips 3,
    // 04 FE is MMMMII, 00 01 is D, 01 00 is M. Counts split at 255 and gaps at 127, so 200 D
    // become 7F and 49 (127 + 73).
    const struct {
        unsigned int id;
        int qs, ds;
        std::string bt, expected;
    } rows[] = {
        {7, 3, 10, "MMMMIIDM", "07 00 00 00 0B 00 04 00 00 FD 04 FE 00 01 01 00 "},
        {1, 0, 0, "MM", "01 00 00 00 01 00 01 00 02 00 "},
        {1, 127, 0, "", "01 00 00 00 01 00 01 00 00 81 "},
        {1, 128, 0, "", "01 00 00 00 01 00 02 00 00 81 00 FF "},
        {1, 0, 0, std::string(255, 'M'), "01 00 00 00 01 00 01 00 FF 00 "},
        {1, 0, 0, std::string(256, 'M'), "01 00 00 00 01 00 02 00 FF 00 01 00 "},
        {1, 0, 0, std::string(10, 'M') + std::string(200, 'D'), "01 00 00 00 01 00 02 00 0A 7F 00 49 "},
    };
    for (auto &r : rows) {
        std::string out;
        CompressedA3M::hitToBuffer(r.id, hit(r.qs, r.ds, r.bt), out);
        EXPECT_EQ(bytes(out), r.expected) << r.bt;
    }
}

TEST(CompressedA3M, RebuildsRowsAndResults) {
    SeqDb db;
    std::string entry = ">query\nQUERYSEQUENCE\n;";
    CompressedA3M::hitToBuffer(0, hit(0, 0, std::string(13, 'M')), entry);
    CompressedA3M::hitToBuffer(1, hit(3, 10, "MMMMIIDM"), entry);
    std::string entry12 = ">q\nABCDEFGHIJKL\n;";
    CompressedA3M::hitToBuffer(1, hit(3, 10, "MMMMIIDM"), entry12);
    const std::string a3m = CompressedA3M::extractA3M(entry12.data(), entry12.size(), *db.seqs, *db.headers, 0);
    // Three dashes for the query start, KLMN from target position 10, two dashes for II, a
    // lower-case o for D, P, then two dashes to fill the 12 query columns.
    EXPECT_EQ(a3m, ">q\nABCDEFGHIJKL\n>target desc\n---KLMN--oP--\n");

    unsigned int key = 0;
    std::vector<Matcher::result_t> res;
    // The first record stands for the query: its key goes to key and it adds no result. The size
    // here counts the terminating NUL; extractA3M gets the size without it.
    CompressedA3M::extractMatcherResults(key, res, entry.data(), entry.size() + 1, *db.seqs, true);
    EXPECT_EQ(key, 10u);
    ASSERT_EQ(res.size(), 1u);
    EXPECT_EQ(res[0].dbKey, 11u);
    EXPECT_EQ(res[0].qStartPos, 3);
    // The query end counts M and I (3 + 5 + 2 - 1), the target end M and D (10 + 5 + 1 - 1).
    EXPECT_EQ(res[0].qEndPos, 9);
    EXPECT_EQ(res[0].dbStartPos, 10);
    EXPECT_EQ(res[0].dbEndPos, 15);
    EXPECT_EQ(res[0].backtrace, "MMMMIIDM");
    EXPECT_EQ(res[0].qLen, 13);

    // no separator: no hit records
    const std::string bare = ">q\nABC\n";
    res.clear();
    CompressedA3M::extractMatcherResults(key, res, bare.data(), bare.size() + 1, *db.seqs, true);
    EXPECT_TRUE(res.empty());
    EXPECT_EQ(CompressedA3M::extractA3M(bare.data(), bare.size(), *db.seqs, *db.headers, 0), bare);
}

TEST(CompressedA3M, RefusesStartsBeyondSixteenBits) {
    std::string out;
    EXPECT_EXIT(CompressedA3M::hitToBuffer(0, hit(0, 70000, "MM"), out), testing::ExitedWithCode(1),
                "does not fit a compressed A3M record");
}

TEST(CompressedA3M, DamagedRecordsAreReportedNotRead) {
    SeqDb db;
    const std::string head = ">q\nABCDEFGHIJKL\n;";
    struct Case {
        const char *what;
        std::string entry;
    };
    std::string truncatedRuns = head;
    CompressedA3M::hitToBuffer(1, hit(0, 0, "MMMM"), truncatedRuns);
    // The record still announces one pair but now holds only half of it.
    truncatedRuns.resize(truncatedRuns.size() - 1);
    std::string unknownMember = head;
    // The writer accepts any id; 7 fails only on reading, where the database has two entries.
    CompressedA3M::hitToBuffer(7, hit(0, 0, "MMMM"), unknownMember);
    const Case cases[] = {{"record cut in its runs", truncatedRuns},
                          {"record cut in its fixed part", head + std::string("\x01\x00\x00", 3)},
                          {"member beyond the readers", unknownMember}};
    for (const Case &c : cases) {
        bool valid = true;
        const std::string text =
            CompressedA3M::extractA3M(c.entry.data(), c.entry.size(), *db.seqs, *db.headers, 0, &valid);
        EXPECT_FALSE(valid) << c.what;
        // The rows before the damaged record are kept.
        EXPECT_EQ(text, ">q\nABCDEFGHIJKL\n") << c.what;
    }
    // Without the valid pointer the same damage ends the process.
    EXPECT_EXIT(CompressedA3M::extractA3M(truncatedRuns.data(), truncatedRuns.size(), *db.seqs, *db.headers, 0),
                testing::ExitedWithCode(1), "Invalid compressed A3M record");
}
