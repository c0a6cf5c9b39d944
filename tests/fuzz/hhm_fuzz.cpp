// HHM profile text: any bytes give a profile or a stated error; never a crash.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "SubstitutionMatrix.h"
#include "io/HhmProfile.h"

namespace {
std::unique_ptr<SubstitutionMatrix> matrix;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzSupport::quiet();
    matrix.reset(FuzzSupport::blosum62());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The reader gets entries as the database holds them: NUL-ended.
    std::string text(reinterpret_cast<const char *>(data), size);
    std::string master, header, records;
    try {
        HhmProfile::convert(text.c_str(), text.size(), *matrix, master, header, records);
    } catch (const QuelmoExit &) {
    }
    return 0;
}
