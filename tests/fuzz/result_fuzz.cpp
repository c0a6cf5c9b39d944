// Prefilter and alignment result lines: any entry text gives records or the
// corrupt-result error; never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "AlignmentResult.h"
#include "FuzzSupport.h"

namespace {
// A run of seven or more digits: numbers that large (also with junk after
// them, which the number columns read up to) make a legitimately huge
// backtrace, which would only measure the machine's memory.
bool hasHugeColumn(const std::string &text) {
    size_t digits = 0;
    for (char c : text) {
        digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
        if (digits >= 7) {
            return true;
        }
    }
    return false;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzSupport::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // An entry as the database holds it: NUL-ended text.
    const std::string entry(reinterpret_cast<const char *>(data), size);
    const char *text = entry.c_str();
    try {
        for (const char *line = text; *line != '\0';) {
            (void)AlignmentResultIO::parseTargetKey(line, 0, "fuzz");
            while (*line != '\n' && *line != '\0') {
                ++line;
            }
            if (*line == '\n') {
                ++line;
            }
        }
    } catch (const QuelmoExit &) {
    }
    for (bool compressed : {false, true}) {
        if (hasHugeColumn(entry)) {
            break;
        }
        try {
            std::vector<AlignmentResult> results;
            AlignmentResultIO::readAlignmentResults(results, text, compressed);
            for (const AlignmentResult &r : results) {
                char buffer[4096];
                if (r.backtrace.size() < 1000) {
                    (void)AlignmentResultIO::resultToBuffer(buffer, r, true, compressed);
                }
            }
        } catch (const QuelmoExit &) {
        }
    }
    return 0;
}
