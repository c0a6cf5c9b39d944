// Background writes of the database writer: a writer whose full buffers go to
// the kernel on a helper thread must leave exactly the files of an ordinary
// writer, also when entries are larger than the buffer, slots interleave and
// entries are compressed.
#include <string>
#include <vector>

#include "DBWriter.h"
#include "StorageTestUtil.h"

class DBWriterBackgroundTest : public StorageTest {};

namespace {

void writeMixed(const std::string &out, bool background, unsigned int slots, size_t mode, size_t bufferSize,
                bool merge) {
    DBWriter writer(out.c_str(), (out + ".index").c_str(), slots, mode, Dbtype::Generic);
    if (background) {
        writer.enableBackgroundWrites();
    }
    writer.open(bufferSize);
    for (unsigned int key = 0; key < 3000; ++key) {
        const unsigned int slot = key % slots;
        // Mostly small entries, now and then one several buffers long.
        const size_t length = key % 97 == 0 ? 3 * bufferSize + key : 1 + (key * 37) % 300;
        std::string entry(length, static_cast<char>('A' + key % 23));
        writer.writeStart(slot);
        writer.writeAdd(entry.data(), entry.size() / 2, slot);
        writer.writeAdd(entry.data() + entry.size() / 2, entry.size() - entry.size() / 2, slot);
        writer.writeEnd(key, slot);
    }
    writer.close(merge, false);
}

} // namespace

TEST_F(DBWriterBackgroundTest, same_files_as_a_direct_writer) {
    struct Case {
        const char *label;
        unsigned int slots;
        size_t mode;
        size_t bufferSize;
        bool merge;
    };
    const Case cases[] = {
        {"one slot", 1, DBWriter::ModePlain, 4096, true},
        {"many slots merged", 32, DBWriter::ModePlain, 1024, true},
        {"many slots split", 5, DBWriter::ModePlain, 2048, false},
        {"compressed", 7, DBWriter::ModeCompressed, 1500, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string number = std::to_string(&c - cases);
        const std::string direct = path("direct" + number);
        const std::string background = path("background" + number);
        writeMixed(direct, false, c.slots, c.mode, c.bufferSize, c.merge);
        writeMixed(background, true, c.slots, c.mode, c.bufferSize, c.merge);
        EXPECT_EQ(readFile(direct + ".index"), readFile(background + ".index"));
        if (c.merge) {
            EXPECT_EQ(readFile(direct), readFile(background));
        } else {
            for (unsigned int t = 0; t < c.slots; ++t) {
                const std::string suffix = "." + std::to_string(t);
                EXPECT_EQ(readFile(direct + suffix), readFile(background + suffix));
            }
        }
    }
}
