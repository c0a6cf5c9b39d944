// Stockholm text: any bytes, read line by line as the file reader hands them
// out, give alignments whose FASTA text is whole records (a header line and a
// row line each) or nothing; never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "io/StockholmReader.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzSupport::quiet();
    return 0;
}

namespace {
void checkFasta(const std::string &fasta) {
    if (fasta.empty()) {
        return;
    }
    if (fasta[0] != '>' || fasta.back() != '\n') {
        __builtin_trap();
    }
    size_t lines = 0;
    size_t headers = 0;
    bool lineStart = true;
    for (char c : fasta) {
        if (lineStart && c == '>') {
            headers++;
        }
        lineStart = c == '\n';
        lines += lineStart ? 1 : 0;
    }
    // Two lines per record; a row may itself start with '>' (a row word
    // such as ">x"), so headers are at least half the lines.
    if (lines % 2 != 0 || headers < lines / 2) {
        __builtin_trap();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    for (const char *feature : {"AC", "ID"}) {
        StockholmReader reader(feature);
        std::string fasta;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) {
                end = text.size();
            }
            if (reader.addLine(text.substr(start, end - start), fasta) == StockholmReader::FINISHED) {
                checkFasta(fasta);
            }
            start = end + 1;
        }
    }
    return 0;
}
