// Shared steps of the piece-cutting sequence tools.
#include "SequencePieces.h"

#include "Command.h"
#include "DBWriter.h"
#include "Debug.h"
#include "Orf.h"
#include "Parameters.h"
#include "StagedSet.h"
#include "TranslateNucl.h"
#include "Util.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace SequencePieces {

// The caller owns the opened reader through the returned pointer.
Reader openReader(const std::string &data, const std::string &index, int threads, int dataMode, int sortMode) {
    Reader reader(new DBReader<unsigned int>(data.c_str(), index.c_str(), threads, dataMode));
    reader->open(sortMode);
    return reader;
}

// Parsing must come first, since the paths and thread count used for opening are filled in by it.
Reader parseAndOpenInput(int argc, const char **argv, const Command &command, int sortMode) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    return openReader(par.db1.path, par.db1.indexPath, par.threads, DBReader<unsigned int>::LoadData, sortMode);
}

size_t writerMode(int compressed) {
    return compressed ? DBWriter::ModeCompressed : DBWriter::ModePlain;
}

// Items combine by OR, so order and repeats do not matter: "1,3,3" gives FRAME_1 | FRAME_3. A list
// without a valid item gives 0.
unsigned int parseFrameSet(const std::string &value) {
    unsigned int frames = 0;
    for (const std::string &item : Util::split(value, ",")) {
        if (item == "1") {
            frames |= Orf::FRAME_1;
        } else if (item == "2") {
            frames |= Orf::FRAME_2;
        } else if (item == "3") {
            frames |= Orf::FRAME_3;
        }
    }
    return frames;
}

void threadBlock(DBReader<unsigned int> &reader, unsigned int thread, unsigned int threads, size_t *start,
                 size_t *count) {
    *start = 0;
    *count = 0;
    const size_t bytes = reader.getDataSize();
    if (reader.getSize() == 0 || bytes == 0) {
        return;
    }
    // Never more parts than bytes and never zero parts. With 10 bytes and 16 threads there are 10
    // parts, and threads 10 to 15 keep the empty block set above.
    const size_t parts = std::min<size_t>(std::max(1u, threads), bytes);
    if (thread >= parts) {
        return;
    }
    reader.decomposeDomainByAminoAcid(thread, parts, start, count);
}

std::unique_ptr<StagedSet> stageOutput(const std::string &name) {
    // Every companion of an older output of the name goes with it: a
    // mapping or taxonomy beside the pieces would describe other entries.
    return std::unique_ptr<StagedSet>(new StagedSet(name, {"", "_h"}, StagedSet::databaseFiles()));
}

void placeRenumbered(StagedSet &output, const std::string &input, const std::string &lookupSource) {
    const std::string data = output.staged();
    const std::string headerData = output.staged("_h");
    const std::string lookupIndex = lookupSource.empty() ? "" : lookupSource + ".index";
    // Found before the two renumberings start: the run would end while the
    // header one still reads the staged files its end removes.
    const std::string lookup = lookupSource + ".lookup";
    if (!lookupSource.empty() && access(lookup.c_str(), R_OK) != 0) {
        Debug(Debug::ERROR) << "Cannot open lookup file " << lookup << "!\n";
        EXIT(EXIT_FAILURE);
    }
    // Pieces and headers are separate staged databases, so they can be renumbered side by side.
    // Both use the same sort order, which keeps a piece and its header under the same new key.
    std::thread headers([&]() {
        DBWriter::createRenumberedDB(headerData, headerData + ".index", "", "",
                                     DBReader<unsigned int>::OrderByKeyAndOffset);
    });
    DBWriter::createRenumberedDB(data, data + ".index", lookupSource, lookupIndex,
                                 DBReader<unsigned int>::OrderByKeyAndOffset);
    // The headers must be complete before the set is placed, and destroying a thread that was not
    // joined would terminate the program.
    headers.join();
    // Linked under the staged name, so the source file is put in place together with the rest of
    // the set.
    DBReader<unsigned int>::softlinkDb(input, data, DBFiles::SourceFile);
    output.place();
}

// The three parts form one entry, so start, adds and end must use the same thread slot and stay in
// this order.
void writeLine(DBWriter &writer, const char *data, size_t length, unsigned int key, unsigned int thread) {
    writer.writeStart(thread);
    writer.writeAdd(data, length, thread);
    writer.writeAdd("\n", 1, thread);
    writer.writeEnd(key, thread);
}

// The buffers must not overlap, because writing the front of out would destroy input still to be
// read. "AAC" becomes "GTT".
void reverseComplement(const char *in, size_t length, char *out) {
    const unsigned char *table = Orf::iupacReverseComplementTable;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = table[static_cast<unsigned char>(in[length - 1 - i])];
        // The table marks a byte without a complement with '.', which must not reach the output as
        // a letter.
        out[i] = (c == '.') ? 'N' : static_cast<char>(c);
    }
}

size_t translateCodons(const TranslateNucl &code, const char *nucleotides, size_t length, char *out) {
    // One or two leftover nucleotides are dropped: length 8 gives 2 codons. The caller must
    // provide room for that many bytes in out.
    const size_t codons = length / 3;
    // The table walk takes an int length; very long frames go in slices of
    // whole codons.
    const size_t slice = static_cast<size_t>(INT_MAX / 3) * 3;
    for (size_t done = 0; done < 3 * codons; done += slice) {
        const size_t n = std::min(slice, 3 * codons - done);
        // done is a multiple of 3, so done / 3 is exactly the number of residues already written
        // and slices join without a gap.
        code.translate(out + done / 3, nucleotides + done, static_cast<int>(n));
    }
    return codons;
}

} // namespace SequencePieces
