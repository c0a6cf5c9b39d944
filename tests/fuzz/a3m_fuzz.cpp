// MSA entries as msa2profile and msa2result read them: the first byte picks
// the entry format (compressed A3M, A3M or aligned FASTA) and the read
// options, the rest is one entry of a one-entry MSA database. The size pass
// and the row reader either give rows inside the sizes they fixed or skip the
// entry with a warning; never a crash.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Dbtype.h"
#include "FuzzSupport.h"
#include "MsaReader.h"
#include "SubstitutionMatrix.h"

namespace {
std::unique_ptr<SubstitutionMatrix> matrix;
std::string base;

void writeDb(const std::string &data, const std::string &index, const std::string &content, int type) {
    std::string stored = content;
    stored.push_back('\0');
    FuzzSupport::writeFile(data, stored.data(), stored.size());
    const std::string line = "0\t0\t" + std::to_string(stored.size()) + "\n";
    FuzzSupport::writeFile(index, line.data(), line.size());
    const unsigned char typeBytes[4] = {static_cast<unsigned char>(type), 0, 0, 0};
    FuzzSupport::writeFile(data + ".dbtype", typeBytes, sizeof(typeBytes));
}

// The member databases of the compressed form: two sequences and headers.
void writeMembers() {
    const std::string sequences = "MKVLAAGIVG\n";
    std::string data = sequences + '\0' + "GSHMSL\n" + '\0';
    FuzzSupport::writeFile(base + "_sequence.ffdata", data.data(), data.size());
    const std::string index = "0\t0\t12\n1\t12\t8\n";
    FuzzSupport::writeFile(base + "_sequence.ffindex", index.data(), index.size());
    std::string headers = std::string("first\n") + '\0' + "second\n" + '\0';
    FuzzSupport::writeFile(base + "_header.ffdata", headers.data(), headers.size());
    const std::string headerIndex = "0\t0\t7\n1\t7\t8\n";
    FuzzSupport::writeFile(base + "_header.ffindex", headerIndex.data(), headerIndex.size());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzSupport::quiet();
    matrix.reset(FuzzSupport::blosum62());
    base = FuzzSupport::scratchDir() + "/msa";
    writeMembers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const int msaType = data[0] % 3;
    const bool skipQuery = (data[0] & 4) != 0;
    const bool dropQueryGaps = (data[0] & 8) != 0;
    const bool keepRemoved = (data[0] & 16) != 0;
    const std::string entry(reinterpret_cast<const char *>(data + 1), size - 1);
    if (msaType == 0) {
        writeDb(base + "_ca3m.ffdata", base + "_ca3m.ffindex", entry, Dbtype::CA3M);
    } else {
        writeDb(base, base + ".index", entry, Dbtype::MSA);
    }
    try {
        MsaInput input(base, msaType, 1);
        size_t width = 0;
        size_t capacity = 0;
        input.sizePass(width, capacity, nullptr);
        MsaRows rows(width, capacity, matrix.get());
        std::string text;
        if (readMsaEntry(input, rows, 0, 0, text, skipQuery, dropQueryGaps)) {
            if (rows.count > capacity || rows.columns > width || rows.records.size() != rows.count) {
                __builtin_trap();
            }
            std::vector<uint8_t> removed;
            rows.removeGappyColumns(0.5f, keepRemoved, removed);
        }
    } catch (const QuelmoExit &) {
    }
    return 0;
}
