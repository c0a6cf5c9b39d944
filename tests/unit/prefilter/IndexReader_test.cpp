// IndexReader serves sequences and headers out of <db>.idx exactly as the
// plain database holds them, and opens the plain database otherwise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "IndexReader.h"

namespace {
// Writes entry i under key i, so a sequence database and its "_h" database pair up by list
// position. Entries are stored as given; callers supply the trailing newline themselves.
void writeDb(const std::string &name, const std::vector<std::string> &entries, int type) {
    DBWriter writer(name.c_str(), (name + ".index").c_str(), 1, 0, type);
    writer.open();
    for (size_t i = 0; i < entries.size(); i++) {
        writer.writeData(entries[i].c_str(), entries[i].size(), static_cast<unsigned int>(i), 0);
    }
    writer.close(true, true);
}

// Renders every entry as "key:data" in reader order, for example "0:a first\n". Comparing two such
// lists therefore catches a wrong key, a wrong order and wrong text at once. The loop variable is
// a position in the reader, not a key.
std::vector<std::string> allEntries(DBReader<unsigned int> *reader) {
    std::vector<std::string> out;
    for (size_t i = 0; i < reader->getSize(); i++) {
        out.push_back(std::to_string(reader->getDbKey(i)) + ":" + reader->getData(i, 0));
    }
    return out;
}
// An index of even three sequences is large: its scratch directory goes
// however the test ends.
struct RemovedAtEnd {
    std::string path;
    // ASSERT macros leave the test by returning, so removal sits in a destructor, which runs on
    // that path too.
    ~RemovedAtEnd() { (void)system(("rm -rf '" + path + "'").c_str()); }
};
} // namespace

TEST(IndexReader, ServesIndexCopiesAndPlainDatabases) {
    // mkdtemp overwrites the X characters in place, so this has to be a writable array rather than
    // a pointer to a literal.
    char dir[] = "/tmp/quelmo-idxreader-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // Declared after mkdtemp has succeeded, so the path is the real directory, and before the
    // readers, so they are destroyed first and the files vanish last.
    const RemovedAtEnd cleanup{dir};
    const std::string db = std::string(dir) + "/db";
    const std::vector<std::string> seqs = {"MKVLAAGIVGLLLAAPAFA\n", "MSTNPKPQRKTKRNTNRRPQDVKFPGG\n",
                                           "GSHMSLFDFFKNKGSAAATTPAETPPVEE\n"};
    writeDb(db, seqs, Dbtype::Aminoacid);
    writeDb(db + "_h", {"a first\n", "b second\n", "c third\n"}, Dbtype::Generic);
    const std::string cmd = std::string(QUELMO_BINARY) + " indexdb " + db + " " + db + " -k 5 -v 0 --threads 1";
    ASSERT_EQ(system(cmd.c_str()), 0);

    // The plain readers give the reference lists for the comparisons below; a null index marks
    // that no index was opened.
    IndexReader plain(db, 1, IndexReader::SEQUENCE_DATA);
    EXPECT_EQ(plain.index, nullptr);
    EXPECT_EQ(plain.seqType, Dbtype::Aminoacid);
    IndexReader plainHeaders(db, 1, IndexReader::HEADER_DATA);

    IndexReader fromIndex(db + ".idx", 1, IndexReader::SEQUENCE_DATA);
    // Without this check a fallback to the plain database would go unnoticed, since the entries
    // would compare equal anyway.
    ASSERT_NE(fromIndex.index, nullptr);
    EXPECT_EQ(fromIndex.seqType, Dbtype::Index);
    EXPECT_EQ(allEntries(fromIndex.sequenceReader), allEntries(plain.sequenceReader));

    IndexReader source(db + ".idx", 1, IndexReader::SOURCE_SEQUENCE_DATA);
    EXPECT_EQ(allEntries(source.sequenceReader), allEntries(plain.sequenceReader));
    IndexReader headers(db + ".idx", 1, IndexReader::HEADER_DATA);
    EXPECT_EQ(allEntries(headers.sequenceReader), allEntries(plainHeaders.sequenceReader));
    IndexReader srcHeaders(db + ".idx", 1, IndexReader::SOURCE_HEADER_DATA);
    EXPECT_EQ(allEntries(srcHeaders.sequenceReader), allEntries(plainHeaders.sequenceReader));
}

TEST(IndexReader, IndexWithoutHeadersServesThoseOfItsDatabase) {
    char dir[] = "/tmp/quelmo-idxreader-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const RemovedAtEnd cleanup{dir};
    const std::string db = std::string(dir) + "/db";
    writeDb(db, {"MKVLAAGIVGLLLAAPAFA\n", "MSTNPKPQRKTKRNTNRRPQDVKFPGG\n"}, Dbtype::Aminoacid);
    writeDb(db + "_h", {"a first\n", "b second\n"}, Dbtype::Generic);
    const std::string cmd =
        std::string(QUELMO_BINARY) + " indexdb " + db + " " + db + " -k 5 -v 0 --threads 1 --index-subset 1";
    ASSERT_EQ(system(cmd.c_str()), 0);

    // The expected headers are spelled out with their keys, so this test needs no second reader as
    // a reference.
    const std::vector<std::string> want = {"0:a first\n", "1:b second\n"};
    for (unsigned int kind : {IndexReader::HEADER_DATA, IndexReader::SOURCE_HEADER_DATA}) {
        IndexReader headers(db + ".idx", 1, kind);
        // Fatal, because allEntries dereferences the reader on the next line.
        ASSERT_NE(headers.sequenceReader, nullptr) << kind;
        EXPECT_EQ(allEntries(headers.sequenceReader), want) << kind;
    }
}
