// Tar headers: any bytes give members whose data is read within the archive,
// or an error code; never a crash.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "io/TarArchive.h"

namespace {
// A cursor over the fuzzer's bytes, which it does not own. pos never exceeds size; the subtraction
// in memoryRead relies on that.
struct Memory {
    const uint8_t *data;
    size_t size;
    size_t pos;
};

int memoryRead(mtar_t *tar, void *out, uint64_t size) {
    Memory *m = static_cast<Memory *>(tar->stream);
    // Compared with what is left, since pos + size could wrap: with 10 bytes and pos 8, a read of
    // 3 fails and pos stays 8.
    if (size > m->size - m->pos) {
        return MTAR_EREADFAIL;
    }
    // An empty vector's data() may be null, which memcpy must not get even for zero bytes.
    if (size > 0) {
        memcpy(out, m->data + m->pos, size);
    }
    m->pos += size;
    return MTAR_ESUCCESS;
}

int memorySeek(mtar_t *tar, int64_t offset, int whence) {
    Memory *m = static_cast<Memory *>(tar->stream);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(m->pos) : m->size;
    const int64_t target = base + offset;
    // A target equal to size is the end of the archive and is accepted; from there only a read of
    // zero bytes succeeds.
    if (target < 0 || static_cast<uint64_t>(target) > m->size) {
        return MTAR_ESEEKFAIL;
    }
    m->pos = static_cast<size_t>(target);
    return MTAR_ESUCCESS;
}

int memoryClose(mtar_t *) {
    return MTAR_ESUCCESS;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzSupport::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Memory memory{data, size, 0};
    mtar_t tar;
    memset(&tar, 0, sizeof(tar));
    tar.read = memoryRead;
    tar.seek = memorySeek;
    tar.close = memoryClose;
    tar.stream = &memory;
    std::vector<char> member;
    try {
        mtar_member_header header;
        for (int n = 0; n < 1000 && mtar_read_header(&tar, &header) == MTAR_ESUCCESS; ++n) {
            // A header's name is a C string within its field.
            if (strnlen(header.name, sizeof(header.name)) == sizeof(header.name)) {
                __builtin_trap();
            }
            // The header can claim any size, so only one that the whole input could hold is
            // allocated; larger ones are skipped. The read can still fail, as fewer bytes may be
            // left.
            if (header.size <= size) {
                member.resize(header.size);
                if (mtar_read_data(&tar, member.data(), header.size) != MTAR_ESUCCESS) {
                    break;
                }
            } else if (mtar_skip_data(&tar) != MTAR_ESUCCESS) {
                break;
            }
        }
    } catch (const QuelmoExit &) {
    }
    return 0;
}
