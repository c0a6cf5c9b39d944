// Host database model of the GPU engine: length-partition counts, views and
// their splits, the file-backed loaders and their errors, the pseudo database.
#include "dbdata.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include <unistd.h>

using namespace trelvik;

namespace {

// A length-sorted database in plain vectors; sequence i holds bytes of value i.
struct HostDb {
    // Offsets start with a 0 and gain one entry per sequence, so there is always one more offset
    // than there are lengths and sequence i spans offsets[i] to offsets[i + 1].
    std::vector<char> chars;
    std::vector<size_t> offsets{0};
    std::vector<int> lengths;

    explicit HostDb(const std::vector<int> &lens) {
        for (size_t i = 0; i < lens.size(); i++) {
            lengths.push_back(lens[i]);
            // Filling with the index lets a test tell from a single byte which sequence it has
            // reached. Lengths {2, 3} give 0 0 1 1 1 and offsets 0, 2, 5.
            chars.insert(chars.end(), lens[i], static_cast<char>(i));
            offsets.push_back(chars.size());
        }
    }
    // The result refers to these vectors, so the HostDb must stay alive and unchanged as long as
    // the database or a view of it is in use.
    QuelmoDB db() { return loadQuelmoDB(lengths.size(), chars.data(), offsets.data(), lengths.data(), chars.size()); }
};

// Reduces each part to its half-open range of sequences, counted within the view that was split
// and not within the whole database.
std::vector<std::pair<size_t, size_t>> bounds(const std::vector<DBdataView> &parts) {
    std::vector<std::pair<size_t, size_t>> out;
    for (const auto &p : parts) {
        out.emplace_back(p.firstSequence, p.lastSequence);
    }
    return out;
}

// Tests declare it before any loaded database, so it is destroyed last and mapped files are
// released before their directory is deleted.
class TempDir {
  public:
    TempDir() {
        // mkdtemp overwrites the X characters in place, which is why the template is a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/dbdata_test_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        std::string cmd = "rm -rf '" + path + "'";
        EXPECT_EQ(0, system(cmd.c_str()));
    }
    std::string path;
};

// Writes the bare elements in host byte order, without a count or header, so a reader has to
// derive the count from the file size. T must be trivially copyable. An empty vector gives an
// empty file.
template <class T> void writeRaw(const std::string &name, const std::vector<T> &v) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char *>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(T)));
}

// Writes the five chunk files (and metadata unless told not to) of db under prefix.
void writeFileDb(const std::string &prefix, HostDb &db, bool withMetadata = true) {
    if (withMetadata) {
        writeGlobalDbInfo(prefix, DBGlobalInfo{});
    }
    // The chunk number 0 goes between prefix and file name, as in "db0chars"; the metadata file
    // carries no chunk number.
    std::string chunk = prefix + "0";
    writeRaw(chunk + "chars", db.chars);
    writeRaw(chunk + "lengths", db.lengths);
    writeRaw(chunk + "offsets", db.offsets);
    std::vector<char> headers;
    std::vector<size_t> headerOffsets{0};
    for (size_t i = 0; i < db.lengths.size(); i++) {
        headers.push_back('h');
        // Headers read h0, h1 and so on, two bytes each, giving offsets 0, 2, 4. The single digit
        // holds for up to ten sequences.
        headers.push_back(static_cast<char>('0' + i));
        headerOffsets.push_back(headers.size());
    }
    writeRaw(chunk + "headers", headers);
    writeRaw(chunk + "headeroffsets", headerOffsets);
}

} // namespace

TEST(GpuDbData, LengthPartitionCountsAtTheBounds) {
    // Only the lengths are read: no residue data behind such long sequences.
    std::vector<int> lengths{0, 48, 49, 1280, 1281, 8000, 8001, INT_MAX - 1};
    // Upper bounds are inclusive, so a length equal to a bound stays in that partition and the
    // next larger one moves on: 48 counts in partition 0, 49 in partition 1.
    QuelmoDB db = loadQuelmoDB(lengths.size(), nullptr, nullptr, lengths.data(), 0);
    std::vector<size_t> expected(36, 0);
    expected[0] = 2;  // 0, 48
    expected[1] = 1;  // 49
    expected[33] = 1; // 1280
    expected[34] = 2; // 1281, 8000
    expected[35] = 2; // 8001, largest partition bound
    EXPECT_EQ(expected, db.metaData.numSequencesPerLengthPartition);
    ASSERT_EQ(36u, db.metaData.lengthBoundaries.size());
    EXPECT_EQ(48, db.metaData.lengthBoundaries[0]);
    EXPECT_EQ(256, db.metaData.lengthBoundaries[13]);
    EXPECT_EQ(512, db.metaData.lengthBoundaries[21]);
    EXPECT_EQ(1280, db.metaData.lengthBoundaries[33]);
    EXPECT_EQ(INT_MAX - 1, db.metaData.lengthBoundaries[35]);
}

TEST(GpuDbData, EmptyDatabaseHasZeroCountsAndNoParts) {
    HostDb host({});
    QuelmoDB db = host.db();
    EXPECT_EQ(std::vector<size_t>(36, 0), db.metaData.numSequencesPerLengthPartition);
    DBdataView view(db);
    // An empty view gives an empty list, not a list with one empty part, so callers must not rely
    // on a first element.
    EXPECT_TRUE(partitionDBdata_by_numberOfSequences(view, 4).empty());
    EXPECT_TRUE(partitionDBdata_by_numberOfChars(view, 4).empty());
}

TEST(GpuDbData, QuelmoViewReportsResiduesAsHeaders) {
    HostDb host({3, 5});
    QuelmoDB db = host.db();
    DBdataView view(db);
    EXPECT_EQ(0u, view.firstSequence);
    EXPECT_EQ(2u, view.lastSequence);
    // This database type has no headers of its own; the view points its header fields at the
    // residues and their offsets so that they are still set.
    EXPECT_EQ(host.chars.data(), view.headers);
    EXPECT_EQ(host.offsets.data(), view.headerOffsets);
    EXPECT_EQ(8u, view.numChars());
}

TEST(GpuDbData, SubViewOfSubViewRebasesArraysNotBytes) {
    HostDb host({1, 2, 3, 4, 5, 6, 7, 8});
    QuelmoDB db = host.db();
    DBdataView whole(db);
    DBdataView outer(whole, 2, 7); // sequences 2..6
    DBdataView inner(outer, 1, 3); // sequences 3, 4
    // Start positions add up through the nesting: 2 from the outer view plus 1 from the inner one.
    EXPECT_EQ(3u, inner.globalSequenceOffset);
    EXPECT_EQ(2u, inner.numSequences());
    EXPECT_EQ(4, inner.lengths[inner.firstSequence]);
    EXPECT_EQ(5, inner.lengths[inner.firstSequence + 1]);
    // The offsets still count from the start of the whole residue array: sequence 3 begins at 1 +
    // 2 + 3 = 6. That works because `chars` keeps the base address while the per-sequence arrays
    // are shifted.
    EXPECT_EQ(3, inner.chars[inner.offsets[inner.firstSequence]]);
    EXPECT_EQ(4u + 5u, inner.numChars());
    EXPECT_EQ(host.chars.data(), inner.chars);
}

TEST(GpuDbData, SplitBySequencesAddsParentGlobalOffset) {
    HostDb host(std::vector<int>(12, 10));
    QuelmoDB db = host.db();
    DBdataView parent(DBdataView(db), 2, 12); // ten sequences, global offset 2
    // Ten sequences in groups of four leave a short last part of two. The parent's offset 2 is
    // added to each part's start, giving 2, 6 and 10.
    auto parts = partitionDBdata_by_numberOfSequences(parent, 4);
    ASSERT_EQ(3u, parts.size());
    EXPECT_EQ(4u, parts[0].numSequences());
    EXPECT_EQ(4u, parts[1].numSequences());
    EXPECT_EQ(2u, parts[2].numSequences());
    EXPECT_EQ(2u, parts[0].globalSequenceOffset);
    EXPECT_EQ(6u, parts[1].globalSequenceOffset);
    EXPECT_EQ(10u, parts[2].globalSequenceOffset);
    EXPECT_TRUE(isValidPartitioning(parts, parent));
    // A part size of zero could never cover the view, so it is rejected with an exception.
    EXPECT_THROW(partitionDBdata_by_numberOfSequences(parent, 0), std::invalid_argument);
}

TEST(GpuDbData, SplitByChars) {
    struct Case {
        const char *name;
        std::vector<int> lengths;
        size_t target;
        std::vector<std::pair<size_t, size_t>> parts;
    };
    // A part closes once its sum is above the target, not when it reaches it. For sequences of 10,
    // target 25 is passed at 30, after three, but target 30 only at 40, after four. Target 0 is
    // passed by each sequence with residues, while empty ones wait for the next residue.
    const std::vector<Case> cases = {
        {"ten_of_ten_target_25", std::vector<int>(10, 10), 25, {{0, 3}, {3, 6}, {6, 9}, {9, 10}}},
        {"ten_of_ten_target_30", std::vector<int>(10, 10), 30, {{0, 4}, {4, 8}, {8, 10}}},
        {"target_larger_than_view", std::vector<int>(10, 10), 1000, {{0, 10}}},
        {"target_zero_gives_single_sequences", {5, 5, 5}, 0, {{0, 1}, {1, 2}, {2, 3}}},
        {"leading_empty_sequences_join_the_first_part", {0, 0, 10, 10}, 5, {{0, 3}, {3, 4}}},
        {"largest_target_does_not_wrap", {5, 5, 5}, SIZE_MAX, {{0, 3}}},
        {"all_empty_gives_no_part", {0, 0}, 5, {}},
    };
    for (const Case &c : cases) {
        HostDb host(c.lengths);
        QuelmoDB db = host.db();
        DBdataView view(db);
        auto parts = partitionDBdata_by_numberOfChars(view, c.target);
        EXPECT_EQ(c.parts, bounds(parts)) << c.name;
        // The case without residues is expected to pass too, with no parts for a view of two empty
        // sequences.
        EXPECT_TRUE(isValidPartitioning(parts, view)) << c.name;
    }
}

TEST(GpuDbData, SplitByCharsOfSubViewAndTrailingEmptySequences) {
    // Not length-sorted on purpose: trailing sequences without residues must
    // still land in a part instead of being dropped.
    HostDb host({10, 10, 10, 0, 0});
    QuelmoDB db = host.db();
    DBdataView view(db);
    // 10 + 10 passes 15 and closes the first part. The rest adds up to 10, below the target, and
    // is still returned as the last part.
    auto parts = partitionDBdata_by_numberOfChars(view, 15);
    EXPECT_EQ((std::vector<std::pair<size_t, size_t>>{{0, 2}, {2, 5}}), bounds(parts));

    HostDb sorted(std::vector<int>(10, 10));
    QuelmoDB sdb = sorted.db();
    DBdataView sub(DBdataView(sdb), 4, 10);
    auto subParts = partitionDBdata_by_numberOfChars(sub, 25);
    // The bounds count from the start of the sub view, whereas the global offsets below add its
    // position 4: the second part starts at 3 here and at 7 in the database.
    EXPECT_EQ((std::vector<std::pair<size_t, size_t>>{{0, 3}, {3, 6}}), bounds(subParts));
    EXPECT_EQ(4u, subParts[0].globalSequenceOffset);
    EXPECT_EQ(7u, subParts[1].globalSequenceOffset);
    EXPECT_TRUE(isValidPartitioning(subParts, sub));
}

TEST(GpuDbData, InvalidPartitioningIsDetected) {
    HostDb host({1, 2, 3, 4});
    QuelmoDB db = host.db();
    DBdataView view(db);
    // Sequence 1 belongs to no part, which leaves a gap between the two.
    std::vector<DBdataView> skipping{DBdataView(view, 0, 1), DBdataView(view, 2, 4)};
    EXPECT_FALSE(isValidPartitioning(skipping, view));
    // Sequence 3 is in both parts, so they hold five sequences for a view of four.
    std::vector<DBdataView> tooMany{DBdataView(view, 0, 4), DBdataView(view, 3, 4)};
    EXPECT_FALSE(isValidPartitioning(tooMany, view));
}

TEST(GpuDbData, FileBackedDatabaseLoadsMappedAndIntoVectors) {
    TempDir dir;
    HostDb host({2, 3, 50});
    std::string prefix = dir.path + "/db";
    writeFileDb(prefix, host);

    DB db = loadDB(prefix, false, true);
    DBdataView view(db.data);
    ASSERT_EQ(3u, view.numSequences());
    EXPECT_EQ(55u, view.numChars());
    // The third sequence was filled with the value 2, so this byte shows that residues and offsets
    // from separate files fit together.
    EXPECT_EQ(2, view.chars[view.offsets[2]]);
    // Header 1 is "h1" and starts at byte 2; its second byte is the digit.
    EXPECT_EQ('1', view.headers[view.headerOffsets[1] + 1]);
    EXPECT_EQ(2u, db.data.metaData.numSequencesPerLengthPartition[0]);
    EXPECT_EQ(1u, db.data.metaData.numSequencesPerLengthPartition[1]);

    DBWithVectors vdb = loadDBWithVectors(prefix);
    EXPECT_EQ(host.lengths, vdb.data.lengths);
    EXPECT_EQ(host.offsets, vdb.data.offsets);
    EXPECT_EQ(host.chars, vdb.data.chars);
    EXPECT_EQ(db.data.metaData.numSequencesPerLengthPartition, vdb.data.metaData.numSequencesPerLengthPartition);
}

TEST(GpuDbData, LengthsFileWithPartialElement) {
    TempDir dir;
    HostDb host({2, 3});
    std::string prefix = dir.path + "/db";
    writeFileDb(prefix, host);
    // Nine bytes in the end: two whole ints and one stray byte.
    std::vector<char> lengthBytes(reinterpret_cast<char *>(host.lengths.data()),
                                  reinterpret_cast<char *>(host.lengths.data()) + 8);
    lengthBytes.push_back(7);
    writeRaw(prefix + "0lengths", lengthBytes);

    DB db = loadDB(prefix, false, false);
    // The two loaders differ here: the mapped one counts whole elements, 9 / 4 = 2, while the
    // vector one below rounds up to three and the stray byte shows up as length 7.
    EXPECT_EQ(2u, db.data.numSequences());
    DBWithVectors vdb = loadDBWithVectors(prefix);
    EXPECT_EQ((std::vector<int>{2, 3, 7}), vdb.data.lengths);
}

TEST(GpuDbData, LoaderErrors) {
    TempDir dir;
    HostDb host({2, 3});
    std::string prefix = dir.path + "/db";

    // The steps build on one another in the same directory: first the metadata is missing, then
    // the offsets file, and finally the offsets file is empty. Reordering them would make an
    // earlier error hide a later one.
    writeFileDb(prefix, host, false);
    try {
        loadDB(prefix, false, false);
        FAIL() << "missing metadata accepted";
    } catch (const LoadDBException &e) {
        EXPECT_STREQ("LoadDBException", e.what());
    }
    EXPECT_THROW(loadDBWithVectors(prefix), LoadDBException);

    writeGlobalDbInfo(prefix, DBGlobalInfo{});
    ASSERT_EQ(0, unlink((prefix + "0offsets").c_str()));
    try {
        loadDB(prefix, false, false);
        FAIL() << "missing offsets accepted";
    } catch (const LoadDBException &e) {
        EXPECT_EQ("Could not determine file size of file " + prefix + "0offsets", e.what());
    }
    try {
        loadDBWithVectors(prefix);
        FAIL() << "missing offsets accepted";
    } catch (const LoadDBException &e) {
        // The vector loader reports the missing file with the general text, while the mapped
        // loader above names the file.
        EXPECT_STREQ("LoadDBException", e.what());
    }

    // The size of an empty file can be determined, but mmap refuses a length of zero, so the
    // failure moves from the size message to the mapping message.
    writeRaw(prefix + "0offsets", std::vector<size_t>{});
    try {
        loadDB(prefix, false, false);
        FAIL() << "empty offsets accepted";
    } catch (const LoadDBException &e) {
        EXPECT_EQ("Could not map file " + prefix + "0offsets", e.what());
    }

    try {
        // The parent directory does not exist, so the output file cannot be created.
        writeGlobalDbInfo(dir.path + "/missing/db", DBGlobalInfo{});
        FAIL();
    } catch (const std::runtime_error &e) {
        EXPECT_EQ("Cannot open output file " + dir.path + "/missing/dbmetadata", e.what());
    }
    try {
        DBGlobalInfo info;
        readGlobalDbInfo(dir.path + "/none", info);
        FAIL();
    } catch (const std::runtime_error &e) {
        EXPECT_EQ("Cannot open file " + dir.path + "/nonemetadata", e.what());
    }
    std::vector<int> v;
    try {
        loadTrivialVectorFromFile(v, dir.path + "/none");
        FAIL();
    } catch (const std::runtime_error &e) {
        EXPECT_EQ("Could not determine file size of file " + dir.path + "/none", e.what());
    }
}

TEST(GpuDbData, MappedFileOpenFailure) {
    // A directory can be examined but not opened for writing, whoever runs the test.
    TempDir dir;
    MappedFile::Options writable{true, true, false};
    try {
        MappedFile f(dir.path, writable);
        FAIL();
    } catch (const MappedFileException &e) {
        EXPECT_EQ("Could not open file " + dir.path, e.what());
    }
}

TEST(GpuDbData, PseudoDatabaseAllSame) {
    PseudoDB db = loadPseudoDB(3, 5, true, 42);
    const PseudoDBdata &d = db.data;
    EXPECT_EQ(8u, d.paddedSequenceLength);
    // Length 5 is padded to 8, and three such slots make 24 bytes; `lengths` keeps the unpadded 5.
    ASSERT_EQ(24u, d.chars.size());
    EXPECT_EQ((std::vector<size_t>{0, 8, 16, 24}), d.offsets);
    EXPECT_EQ((std::vector<int>{5, 5, 5}), d.lengths);
    EXPECT_EQ((std::vector<size_t>{0, 1, 2, 3}), d.headerOffsets);
    EXPECT_EQ(std::string("HHH"), std::string(d.headers.begin(), d.headers.end()));
    for (size_t j = 0; j < 3; j++) {
        for (size_t i = 0; i < 8; i++) {
            char c = d.chars[j * 8 + i];
            if (i < 5) {
                // All sequences must repeat the first one, and the range checks confine residues
                // to the codes 0 to 19; 20 marks padding.
                EXPECT_EQ(d.chars[i], c);
                EXPECT_GE(c, 0);
                EXPECT_LT(c, 20);
            } else {
                EXPECT_EQ(20, c) << "padding byte " << i;
            }
        }
    }
    std::vector<size_t> expected(36, 0);
    expected[0] = 3;
    EXPECT_EQ(expected, d.metaData.numSequencesPerLengthPartition);
}

TEST(GpuDbData, PseudoDatabaseRandomIsSeededAndPartitioned) {
    PseudoDBdata a(4, 49, false, 7);
    PseudoDBdata b(4, 49, false, 7);
    PseudoDBdata c(4, 49, false, 8);
    // 49 is rounded up to 52, the next multiple of 4, so the four sequences hold 208 bytes.
    EXPECT_EQ(52u, a.paddedSequenceLength);
    EXPECT_EQ(a.chars, b.chars);
    EXPECT_NE(a.chars, c.chars);
    std::vector<int> seen(21, 0);
    for (char ch : a.chars) {
        // These two checks also guard the subscript below, since a char may be negative.
        ASSERT_GE(ch, 0);
        ASSERT_LT(ch, 20); // padding gets letters too
        seen[ch]++;
    }
    // 208 draws over 20 letters: every letter should turn up.
    EXPECT_EQ(0, std::count(seen.begin(), seen.begin() + 20, 0));
    // The partition follows the length 49, just above the first bound of 48.
    EXPECT_EQ(4u, a.metaData.numSequencesPerLengthPartition[1]);

    // Sequences of length 0 are expected to leave all counts at zero here, unlike the loaded
    // database above, where length 0 counts in partition 0.
    PseudoDBdata empty(2, 0, true, 1);
    EXPECT_EQ(std::vector<size_t>(36, 0), empty.metaData.numSequencesPerLengthPartition);
    EXPECT_THROW(PseudoDBdata(1, -1, true, 1), std::invalid_argument);
}
