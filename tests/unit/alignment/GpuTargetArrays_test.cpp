// The arrays the GPU library reads in place: built from a padded database's
// index, and refused when an entry would send the library outside the data.
#include "GpuTargetArrays.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace {

std::string writeDb(const testscratch::ScratchDir &dir, const std::string &data, const std::string &index) {
    const std::string db = dir.file("pad");
    std::ofstream(db.c_str(), std::ios::binary) << data;
    std::ofstream((db + ".index").c_str()) << index;
    // Amino acids with the padded flag: the reader leaves entry checks to us.
    const int32_t type = 0x80000;
    std::ofstream((db + ".dbtype").c_str(), std::ios::binary).write(reinterpret_cast<const char *>(&type), 4);
    return db;
}

} // namespace

TEST(GpuTargetArrays, OffsetsLengthsAndEnd) {
    testscratch::ScratchDir dir;
    // Entries of 3 and 5 residues, padded to 4 and 8 bytes (index length + 2).
    const std::string db = writeDb(dir, std::string(12, '\x01'), "0\t0\t5\n1\t4\t7\n");
    DBReader<unsigned int> reader(db.c_str(), (db + ".index").c_str(), 1, DBReader<unsigned int>::LoadData);
    reader.open(DBReader<unsigned int>::OrderNatural);
    GpuTargetArrays arrays;
    ASSERT_EQ(buildGpuTargetArrays(reader, arrays), "");
    EXPECT_EQ(arrays.offsets, (std::vector<size_t>{0, 4, 9}));
    EXPECT_EQ(arrays.lengths, (std::vector<int>{3, 5}));
    EXPECT_EQ(arrays.longest(), 5);
    EXPECT_EQ(arrays.dataBytes, 12u);
    reader.close();
}

TEST(GpuTargetArrays, EntriesTheLibraryCannotReadAreRefused) {
    struct Case {
        const char *name;
        std::string index;
        std::string error;
    };
    const Case cases[] = {
        {"no_entries", "", "it has no entries"},
        {"length_below_two", "0\t0\t1\n", "entry 0 has the index length 1"},
        {"residues_past_the_data", "0\t0\t5\n1\t4\t12\n", "entry 1 lies outside the data file"},
        {"offset_past_the_data", "0\t0\t5\n1\t16\t7\n", "entry 1 lies outside the data file"},
        {"not_sorted_by_length", "0\t0\t7\n1\t8\t5\n", "entry 1 is shorter than the one before it"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testscratch::ScratchDir dir;
        const std::string db = writeDb(dir, std::string(12, '\x01'), c.index);
        DBReader<unsigned int> reader(db.c_str(), (db + ".index").c_str(), 1, DBReader<unsigned int>::LoadData);
        reader.open(DBReader<unsigned int>::OrderNatural);
        GpuTargetArrays arrays;
        EXPECT_EQ(buildGpuTargetArrays(reader, arrays), c.error);
        reader.close();
    }
}
