// The split-file round trip against the single-pass writer, the hash-range
// cut, the settings recorded in split markers, and the k-mer hash.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DBWriter.h"
#include "FileUtil.h"
#include "KmerMatcherResult.h"
#include "KmerSearch.h"
#include "KmerSplits.h"
#include "LinearFilter.h"
#include "ScratchDir.h"

#ifdef QUELMO_HAVE_ZSTD_XXH64
// Declared by hand so that the hash test can compare against zstd's own XXH64 in builds that
// define the macro.
extern "C" unsigned long long ZSTD_XXH64(const void *input, size_t length, unsigned long long seed);
#endif

namespace {

// One record as it stands after grouping: the sequence id is a member of the group of centre, on
// the given diagonal and strand.
struct Member {
    unsigned int centre;
    unsigned int id;
    int diagonal;
    bool sameStrand;
};

// Records sorted by centre, member, diagonal, with the empty record behind.
std::vector<KmerPosition<short>> members(const std::vector<Member> &list) {
    std::vector<KmerPosition<short>> array(list.size() + 1);
    for (size_t i = 0; i < list.size(); i++) {
        // Centre id and strand share the key: the flag sits in the strand bit and the id in the
        // bits below.
        array[i].kmer = list[i].centre | (list[i].sameStrand ? KMER_STRAND_BIT : 0);
        array[i].id = list[i].id;
        array[i].seqLen = 100;
        array[i].pos = static_cast<short>(list[i].diagonal);
    }
    // The writers get the whole array size, this record included; it differs from every centre and
    // so ends the last group.
    array.back().kmer = KMER_EMPTY;
    return array;
}

// Flattens a database to "[key]text" in index order, so that one string comparison checks keys,
// order and contents together.
std::string readDb(const std::string &db) {
    std::ifstream index(db + ".index");
    std::ifstream data(db, std::ios::binary);
    std::stringstream all;
    all << data.rdbuf();
    const std::string bytes = all.str();
    std::string out;
    unsigned int key;
    size_t offset, length;
    while (index >> key >> offset >> length) {
        // The index length counts a closing byte, which is left out here. An entry of length 0
        // would wrap around and pull in everything up to the end of the data.
        out += "[" + std::to_string(key) + "]" + bytes.substr(offset, length - 1);
    }
    return out;
}

template <int TYPE> std::string singlePass(const std::vector<KmerPosition<short>> &array, const std::string &db) {
    DBWriter writer(db.c_str(), (db + ".index").c_str(), 1, 0, 7);
    writer.open();
    // Zeroed flags in 64 slots, more than the largest id (11) that the tests send through here.
    std::vector<char> rep(64, 0);
    writeKmerMatcherResult<TYPE, short>(writer, array.data(), array.size(), rep);
    writer.close(false, false);
    return readDb(db);
}

// Writes one file per split, merges them, and reads the result only after the writer is closed.
// Entry must be the same type for writing and merging, since it sets the record layout in the
// files.
template <int TYPE, typename Entry>
std::string viaSplits(const std::vector<std::vector<KmerPosition<short>>> &splits, const std::string &db) {
    std::vector<std::string> files;
    for (size_t i = 0; i < splits.size(); i++) {
        files.push_back(db + "_split_" + std::to_string(i));
        writeKmersToDisk<TYPE, Entry, short>(files.back(), splits[i].data(), splits[i].size(), "settings\n");
    }
    DBWriter writer(db.c_str(), (db + ".index").c_str(), 1, 0, 7);
    writer.open();
    std::vector<char> rep(64, 0);
    mergeKmerFilesAndOutput<TYPE, Entry>(writer, files, rep);
    writer.close(false, false);
    for (const std::string &f : files) {
        // Calls reuse the same db name and hence the same split names, so each call clears its
        // files away.
        removeSplit(f);
    }
    return readDb(db);
}

} // namespace

TEST(KmerMatcherResult, countAndBestDiagonal) {
    const std::string db = testscratch::processDir().file("kmr_single");
    // diagonals -5 -5 2 2: the later streak wins; 1 1 1 3: the longest wins
    std::vector<KmerPosition<short>> array = members({{5, 5, 0, true},
                                                      {5, 7, -5, true},
                                                      {5, 7, -5, true},
                                                      {5, 7, 2, true},
                                                      {5, 7, 2, true},
                                                      {5, 9, 1, true},
                                                      {5, 9, 1, true},
                                                      {5, 9, 1, true},
                                                      {5, 9, 3, true},
                                                      {6, 6, 0, true}});
    // The count covers all records of a member, not just the winning streak: 7 has 2 + 2 = 4 and 9
    // has 3 + 1 = 4. A centre gets a line "id 0 0" ahead of its members, and centre 6, alone in
    // its group, gets no entry.
    EXPECT_EQ(singlePass<0>(array, db), "[5]5\t0\t0\n7\t4\t2\n9\t4\t1\n");
}

TEST(KmerMatcherResult, nucleotideStrandFromTheWinningRun) {
    const std::string db = testscratch::processDir().file("kmr_strand");
    std::vector<KmerPosition<short>> array =
        members({{5, 5, 0, true}, {5, 9, 7, true}, {5, 9, 7, true}, {5, 9, 7, false}});
    // All three records share diagonal 7, and the last, on the opposite strand, turns the whole
    // count negative: -3, not a majority of signs.
    EXPECT_EQ(singlePass<1>(array, db), "[5]5\t0\t0\n9\t-3\t7\n");
}

TEST(KmerSplits, mergeEqualsSinglePass) {
    const std::string db = testscratch::processDir().file("kms");
    // one member spread over two splits; a run of 300 records does not fit the
    // count byte of one split entry
    std::vector<Member> big = {{5, 5, 0, true}};
    for (int i = 0; i < 300; i++) {
        big.push_back({5, 11, 4, true});
    }
    // Member 9 has two records in the first split and one in the second, which must add up to 3.
    // Centre 5 has its own record only in the first, yet the merge must write a single entry for
    // it.
    const std::vector<KmerPosition<short>> a = members({{5, 5, 0, true}, {5, 9, 3, true}, {5, 9, 3, true}});
    const std::vector<KmerPosition<short>> b = members({{5, 9, 3, true}, {8, 8, 0, true}, {8, 2, -1, true}});
    std::vector<Member> all = {{5, 5, 0, true}, {5, 9, 3, true},  {5, 9, 3, true},
                               {5, 9, 3, true}, {8, 2, -1, true}, {8, 8, 0, true}};
    EXPECT_EQ((viaSplits<0, KmerEntry>({a, b}, db)), singlePass<0>(members(all), db + "_ref"));
    // The comparison above would still pass if both writers erred in the same way; the literal
    // text rules that out.
    EXPECT_EQ((viaSplits<0, KmerEntry>({a, b}, db)), "[5]5\t0\t0\n9\t3\t3\n[8]8\t0\t0\n2\t1\t-1\n");
    // A byte stops at 255, so the run needs several entries, for instance 255 + 45, whose counts
    // the merge must sum to 300.
    EXPECT_EQ((viaSplits<0, KmerEntry>({members(big)}, db)), "[5]5\t0\t0\n11\t300\t4\n");
    // nucleotide: the strand of the run travels in the entry
    const std::vector<KmerPosition<short>> rev =
        members({{5, 5, 0, true}, {5, 9, 7, false}, {5, 9, 7, false}, {5, 9, 7, true}});
    // Here two opposite-strand records come first and a same-strand one last, and the total of 3
    // is still written with a minus.
    EXPECT_EQ((viaSplits<1, KmerEntryRev>({rev}, db)), "[5]5\t0\t0\n9\t-3\t7\n");
}

// The k-mer search's lines of one pair, written at once and merged from
// split files (a diagonal's matches spread over both files).
std::string searchSinglePass(const std::vector<KmerPosition<short>> &array, const std::string &db) {
    DBWriter writer(db.c_str(), (db + ".index").c_str(), 1, 0, 14);
    writer.open();
    // Unlike singlePass, this passes the size without the closing empty record.
    KmerSearch::writeResult<1>(writer, array.data(), array.size() - 1);
    writer.close(false, false);
    return readDb(db);
}

std::string searchViaSplits(const std::vector<std::vector<KmerPosition<short>>> &splits, const std::string &db) {
    std::vector<std::string> files;
    for (size_t i = 0; i < splits.size(); i++) {
        files.push_back(db + "_tmp_" + std::to_string(i));
        writeKmersToDisk<1, KmerEntryRev, short>(files.back(), splits[i].data(), splits[i].size(), "s\n", true);
    }
    DBWriter writer(db.c_str(), (db + ".index").c_str(), 1, 0, 14);
    writer.open();
    // With no centre flags the merge writes no line for the centre itself: the expected entry of
    // target 5 opens with query 9.
    std::vector<char> noCentres;
    mergeKmerFilesAndOutput<1, KmerEntryRev>(writer, files, noCentres);
    writer.close(false, false);
    for (const std::string &f : files) {
        removeSplit(f);
    }
    return readDb(db);
}

TEST(KmerSearch, aLinePerStrandOnItsMostMatchedDiagonal) {
    const std::string db = testscratch::processDir().file("ksearch");
    // target 5, query 9: forward matches on diagonal 10 (x3) and on 400 (a
    // repeat further on, x2); reverse on -7 (x2), 10 and 30 (x1 each). Query
    // 12: two diagonals matched once each, the later wins.
    std::vector<Member> all = {{5, 9, -7, false}, {5, 9, -7, false}, {5, 9, 10, true},  {5, 9, 10, false},
                               {5, 9, 10, true},  {5, 9, 10, true},  {5, 9, 30, false}, {5, 9, 400, true},
                               {5, 9, 400, true}, {5, 12, 3, true},  {5, 12, 8, true},  {6, 9, 1, false}};
    // The first number is every match of that strand, negative for reverse, and the second its
    // best diagonal. Query 9 has 3 + 2 = 5 forward matches, best on 10, and 2 + 1 + 1 = 4 reverse
    // ones, best on -7.
    const std::string want = "[5]9\t5\t10\n9\t-4\t-7\n12\t2\t8\n[6]9\t-1\t1\n";
    EXPECT_EQ(searchSinglePass(members(all), db + "_one"), want);
    // diagonal 10 spread over both files
    std::vector<Member> first(all.begin(), all.begin() + 4);
    // Forward diagonal 10 now has one match in the first file and two in the second. Unless they
    // are added up, the two on 400 would tie with it and win as the later diagonal.
    std::vector<Member> second(all.begin() + 4, all.end());
    EXPECT_EQ(searchViaSplits({members(first), members(second)}, db), want);
    // one split holding a strand's diagonals apart from the other's
    std::vector<Member> forward, reverse;
    for (const Member &m : all) {
        (m.sameStrand ? forward : reverse).push_back(m);
    }
    // The reverse file is listed first, yet the forward line must still come out first.
    EXPECT_EQ(searchViaSplits({members(reverse), members(forward)}, db), want);
}

TEST(KmerSplits, cutHashRanges) {
    // One counter for each value of a 16-bit score.
    std::vector<size_t> counts(65536, 0);
    counts[0] = 600;
    counts[1] = 500;
    counts[3] = 700;
    const std::vector<std::pair<size_t, size_t>> want = {{0, 0}, {1, 2}, {3, 65536}};
    // Buckets 0 and 1 hold 1100 together, over the limit of 1025, so the first range is bucket 0
    // alone. Adding bucket 3 to bucket 1 would give 1200, so the second ends at 2, its end
    // included. The last range runs to 65536, one past the final bucket.
    EXPECT_EQ(cutHashRanges(counts, 1025), want);
}

TEST(KmerSplits, markerReusedOnlyWithTheSameSettings) {
    const std::string split = testscratch::processDir().file("marker_split_0");
    // The split file alone must not count as done, since a run may stop halfway through writing
    // it.
    FileUtil::writeFile(split, "x", 1);
    EXPECT_FALSE(splitIsDone(split, "k=14\n")) << "no marker yet";
    writeDoneMarker(split, "k=14\n");
    EXPECT_TRUE(splitIsDone(split, "k=14\n"));
    EXPECT_FALSE(splitIsDone(split, "k=15\n"));
    EXPECT_FALSE(splitIsDone(split, "")) << "an empty marker of an older run is stale";
    removeSplit(split);
    EXPECT_FALSE(FileUtil::fileExists(split.c_str()));
    // The marker has to go along with its split, or it would vouch for a file that no longer
    // exists.
    EXPECT_FALSE(FileUtil::fileExists(doneMarkerName(split).c_str()));
}

TEST(LinearFilter, hashIsXxh64OfTheEightBytes) {
    // reference values of XXH64 over the little-endian bytes of the value
    EXPECT_EQ(hashUInt64(0, 0), 0x34c96acdcadb1bbbull);
#ifdef QUELMO_HAVE_ZSTD_XXH64
    for (uint64_t value : {0ull, 1ull, 42ull, 0xFFFFFFFFFFFFFFFFull, 0x123456789abcdefull}) {
        // The last seed is 2^64 - 67, which makes the additions to the seed wrap around.
        for (uint64_t seed : {0ull, 67ull, 0xFFFFFFFFFFFFFFBDull}) {
            // The library hashes the value's bytes as they lie in memory, so the two agree on
            // little-endian machines.
            EXPECT_EQ(hashUInt64(value, seed), ZSTD_XXH64(&value, sizeof(value), seed)) << value << " " << seed;
        }
    }
#endif
}
