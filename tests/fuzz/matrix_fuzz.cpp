// Substitution matrix files: any text gives a matrix or an error; never a
// crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "BaseMatrix.h"
#include "FuzzSupport.h"
#include "SubstitutionMatrix.h"

// Each input goes through BaseMatrix::serialize and then the SubstitutionMatrix constructor, where
// a QuelmoExit counts as a rejected input.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzSupport::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    char *serialized = BaseMatrix::serialize("fuzz.out", text);
    try {
        SubstitutionMatrix matrix(serialized, 2.0f, -0.2f);
        // The volatile keeps this read of the last row and column, so a score table smaller than
        // alphabetSize is caught.
        volatile short corner = matrix.scoreMatrix[matrix.alphabetSize - 1][matrix.alphabetSize - 1];
        (void)corner;
    } catch (const QuelmoExit &) {
    }
    free(serialized);
    return 0;
}
