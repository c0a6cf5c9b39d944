// FASTA/FASTQ scanner: any bytes give records whose texts are NUL-ended and
// whose lengths stay inside their buffers; a bad input is an error, never a
// crash.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "KSeqWrapper.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzSupport::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    try {
        KSeqBuffer reader(reinterpret_cast<const char *>(data), size);
        size_t residues = 0;
        while (reader.ReadEntry()) {
            const KSeqWrapper::KSeqEntry &e = reader.entry;
            if (e.sequence.s[e.sequence.l] != '\0' || e.name.s[e.name.l] != '\0' || e.comment.s[e.comment.l] != '\0') {
                __builtin_trap();
            }
            residues += e.sequence.l;
        }
        if (residues > size) {
            __builtin_trap();
        }
    } catch (const QuelmoExit &) {
    }
    return 0;
}
