// Tar header parsing and writing plus the stdio and zlib stream callbacks
// behind mtar_t (see TarArchive.h for the contract).
#include "io/TarArchive.h"

#include "Debug.h"
#include "FileUtil.h"

#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

const size_t BLOCK = 512;
const unsigned GZ_BUFFER_SIZE = 1024 * 1024;
// zlib's read and write calls take an int-sized count; large members go
// through them in pieces of this size.
const uint64_t GZ_PIECE = 1u << 30;

// Header block layout: offset and length of each field we use.
const size_t NAME_OFF = 0, NAME_LEN = 100;
const size_t MODE_OFF = 100, MODE_LEN = 8;
// The 8 bytes between this field and SIZE_OFF are ignored when reading and stay zero when writing.
const size_t UID_OFF = 108, UID_LEN = 8;
const size_t SIZE_OFF = 124, SIZE_LEN = 12;
const size_t MTIME_OFF = 136, MTIME_LEN = 12;
const size_t CHKSUM_OFF = 148, CHKSUM_LEN = 8;
const size_t TYPE_OFF = 156;
const size_t LINK_OFF = 157, LINK_LEN = 100;

// A short read counts as a failure, so an archive that stops without its closing zero blocks ends
// in MTAR_EREADFAIL, not MTAR_ENULLRECORD.
int file_read(mtar_t *tar, void *data, uint64_t size) {
    size_t got = fread(data, 1, size, static_cast<FILE *>(tar->stream));
    return got == size ? MTAR_ESUCCESS : MTAR_EREADFAIL;
}

int file_write(mtar_t *tar, const void *data, uint64_t size) {
    size_t put = fwrite(data, 1, size, static_cast<FILE *>(tar->stream));
    return put == size ? MTAR_ESUCCESS : MTAR_EWRITEFAIL;
}

int file_seek(mtar_t *tar, int64_t offset, int whence) {
    return fseeko(static_cast<FILE *>(tar->stream), offset, whence) == 0 ? MTAR_ESUCCESS : MTAR_ESEEKFAIL;
}

// fclose flushes what stdio still buffers, so a full disk may show up only here: a writer has to
// check this result too. The stream is gone even when fclose fails, hence the reset in both cases.
int file_close(mtar_t *tar) {
    int res = fclose(static_cast<FILE *>(tar->stream));
    tar->stream = NULL;
    return res == 0 ? MTAR_ESUCCESS : MTAR_EFAILURE;
}

// Loops until the whole size is delivered; 2.5 GiB is read as 1 GiB, 1 GiB and 0.5 GiB. A piece
// that comes back short is an error, and a size of 0 succeeds without touching the stream.
int file_gzread(mtar_t *tar, void *data, uint64_t size) {
    char *out = static_cast<char *>(data);
    while (size > 0) {
        unsigned piece = static_cast<unsigned>(size < GZ_PIECE ? size : GZ_PIECE);
        int got = gzread(static_cast<gzFile>(tar->stream), out, piece);
        if (got < 0 || static_cast<unsigned>(got) != piece) {
            return MTAR_EREADFAIL;
        }
        out += piece;
        size -= piece;
    }
    return MTAR_ESUCCESS;
}

int file_gzwrite(mtar_t *tar, const void *data, uint64_t size) {
    const char *in = static_cast<const char *>(data);
    while (size > 0) {
        unsigned piece = static_cast<unsigned>(size < GZ_PIECE ? size : GZ_PIECE);
        int put = gzwrite(static_cast<gzFile>(tar->stream), in, piece);
        // gzwrite reports an error as 0, unlike gzread, which returns a negative number.
        if (put <= 0 || static_cast<unsigned>(put) != piece) {
            return MTAR_EWRITEFAIL;
        }
        in += piece;
        size -= piece;
    }
    return MTAR_ESUCCESS;
}

// zlib emulates seeking: a forward skip in a file being read decompresses the bytes in between, so
// skipping a large member still costs time. SEEK_END is not supported by gzseek.
int file_gzseek(mtar_t *tar, int64_t offset, int whence) {
    z_off_t res = gzseek(static_cast<gzFile>(tar->stream), static_cast<z_off_t>(offset), whence);
    return res == -1 ? MTAR_ESEEKFAIL : MTAR_ESUCCESS;
}

int file_gzclose(mtar_t *tar) {
    int res = gzclose(static_cast<gzFile>(tar->stream));
    tar->stream = NULL;
    return res == Z_OK ? MTAR_ESUCCESS : MTAR_EFAILURE;
}

// Zeroes the counters and also the callbacks, so each opener sets just the ones its stream
// supports and the others stay NULL.
void clear(mtar_t *tar) {
    memset(tar, 0, sizeof(*tar));
}

// Unsigned octal number of a header field: leading blanks, then octal digits
// up to the first other byte or the end of the field.
uint64_t parseOctal(const unsigned char *field, size_t len) {
    // Example: "0000644" followed by a NUL gives 420, the NUL ending the digits. A field without a
    // leading digit gives 0, not an error.
    size_t i = 0;
    while (i < len && field[i] == ' ') {
        i++;
    }
    uint64_t value = 0;
    for (; i < len && field[i] >= '0' && field[i] <= '7'; i++) {
        // Another shift by 3 would push bits out of the top, so the value saturates and fails any
        // later range check.
        if (value > (UINT64_MAX >> 3)) {
            return UINT64_MAX;
        }
        value = (value << 3) | static_cast<uint64_t>(field[i] - '0');
    }
    return value;
}

// Sums all 512 bytes as unsigned, with the checksum's own field counted as blanks, since the sum
// cannot include itself. The writer can therefore call this before the field is filled, and the
// reader after.
uint32_t checksum(const unsigned char *block) {
    uint32_t sum = 0;
    for (size_t i = 0; i < BLOCK; i++) {
        sum += (i >= CHKSUM_OFF && i < CHKSUM_OFF + CHKSUM_LEN) ? ' ' : block[i];
    }
    return sum;
}

// Writes the digits and their NUL only if both fit; otherwise the field keeps its former content.
// The largest member size, 4294967295, is 37777777777 in octal: 11 digits and the NUL exactly fill
// the 12-byte size field.
void printOctal(unsigned char *field, size_t len, uint64_t value) {
    char text[32];
    int n = snprintf(text, sizeof(text), "%llo", static_cast<unsigned long long>(value));
    if (n > 0 && static_cast<size_t>(n) < len) {
        memcpy(field, text, n + 1);
    }
}

// Counts each byte in bytes_written even if its write fails, as the other writers here do.
int writeZeros(mtar_t *tar, uint64_t count) {
    const char zero = '\0';
    for (uint64_t i = 0; i < count; i++) {
        int err = tar->write(tar, &zero, 1);
        tar->bytes_written += 1;
        if (err) {
            return err;
        }
    }
    return MTAR_ESUCCESS;
}

// Bytes needed to reach the next block boundary: 700 gives 512 - 188 = 324. The outer modulo turns
// the 512 of an exact multiple, or of size 0, into 0.
uint64_t paddingAfter(uint64_t size) {
    return (BLOCK - size % BLOCK) % BLOCK;
}

// zlib accepts a new buffer size only before the first read or write on the stream, so the openers
// call this right after opening. Failure costs speed, not correctness.
void setGzBuffer(gzFile gz) {
    if (gzbuffer(gz, GZ_BUFFER_SIZE) != 0) {
        Debug(Debug::WARNING) << "Could not set gzbuffer size, performance might be bad\n";
    }
}

} // namespace

const char *mtar_strerror(int err) {
    switch (err) {
    case MTAR_ESUCCESS:
        return "success";
    case MTAR_EFAILURE:
        return "failure";
    case MTAR_EOPENFAIL:
        return "could not open";
    case MTAR_EREADFAIL:
        return "could not read";
    case MTAR_EWRITEFAIL:
        return "could not write";
    case MTAR_ESEEKFAIL:
        return "could not seek";
    case MTAR_EBADCHKSUM:
        return "bad checksum";
    case MTAR_ENULLRECORD:
        return "null record";
    case MTAR_ENOTFOUND:
        return "file not found";
    default:
        return "unknown error";
    }
}

int mtar_open(mtar_t *tar, const char *filename, const char *mode) {
    clear(tar);
    tar->read = file_read;
    tar->write = file_write;
    tar->seek = file_seek;
    tar->close = file_close;
    // The mode is reduced to one of three binary modes, which also lets the test of mode[0] below
    // recognize every write mode.
    if (strchr(mode, 'r') != NULL) {
        mode = "rb";
    } else if (strchr(mode, 'w') != NULL) {
        mode = "wb";
    } else if (strchr(mode, 'a') != NULL) {
        mode = "ab";
    }
    // An archive written to /dev/stdout goes through the descriptor, after
    // the log, and never to a file that took the number of a closed one.
    FILE *file = mode[0] == 'w' ? FileUtil::openFlatOutput(filename) : fopen(filename, mode);
    if (file == NULL) {
        return MTAR_EOPENFAIL;
    }
    tar->stream = file;
    return MTAR_ESUCCESS;
}

// Read only: write stays NULL, so no mtar_write function may be called on this archive.
int mtar_gzopen(mtar_t *tar, const char *filename) {
    clear(tar);
    tar->read = file_gzread;
    tar->seek = file_gzseek;
    tar->close = file_gzclose;
    gzFile gz = gzopen(filename, "rb");
    if (gz == NULL) {
        return MTAR_EOPENFAIL;
    }
    setGzBuffer(gz);
    tar->stream = gz;
    return MTAR_ESUCCESS;
}

int mtar_gzopenw(mtar_t *tar, const char *filename) {
    const int fd = FileUtil::openFlatOutputDescriptor(filename);
    if (fd == -1) {
        clear(tar);
        return MTAR_EOPENFAIL;
    }
    return mtar_gzfdopenw(tar, fd);
}

int mtar_fdopenw(mtar_t *tar, int fd) {
    clear(tar);
    tar->read = file_read;
    tar->write = file_write;
    tar->seek = file_seek;
    tar->close = file_close;
    FILE *file = fdopen(fd, "wb");
    if (file == NULL) {
        // close may overwrite errno, and the caller should see why fdopen failed.
        const int error = errno;
        close(fd);
        errno = error;
        return MTAR_EOPENFAIL;
    }
    tar->stream = file;
    return MTAR_ESUCCESS;
}

// Write only: read and seek stay NULL. After success gzclose also closes fd; after a failure it is
// closed here.
int mtar_gzfdopenw(mtar_t *tar, int fd) {
    clear(tar);
    tar->write = file_gzwrite;
    tar->close = file_gzclose;
    gzFile gz = gzdopen(fd, "wb");
    if (gz == NULL) {
        close(fd);
        return MTAR_EOPENFAIL;
    }
    setGzBuffer(gz);
    tar->stream = gz;
    return MTAR_ESUCCESS;
}

// Call only after a successful open, and once: the callbacks use the stream without testing it. It
// does not write the end blocks; mtar_write_finalize has to run before it.
int mtar_close(mtar_t *tar) {
    return tar->close(tar);
}

// Reads one block and leaves the stream at the member's data. mtar_read_data or mtar_skip_data
// must follow before the next header is read, or data bytes would be taken for a header.
int mtar_read_header(mtar_t *tar, mtar_member_header *header) {
    unsigned char block[BLOCK];
    int err = tar->read(tar, block, BLOCK);
    if (err) {
        return err;
    }
    // A zero block marks the end of the archive. It is recognized by the first checksum byte alone
    // and must be caught before the comparison, where its stored 0 would not match the computed
    // 256 (eight blanks).
    if (block[CHKSUM_OFF] == '\0') {
        return MTAR_ENULLRECORD;
    }
    uint64_t stored = parseOctal(block + CHKSUM_OFF, CHKSUM_LEN);
    if (static_cast<uint32_t>(stored) != checksum(block)) {
        return MTAR_EBADCHKSUM;
    }
    // A size field in GNU base-256 form (high bit set) or an octal size past
    // 32 bits does not fit the member size: refuse rather than misread it.
    uint64_t size = parseOctal(block + SIZE_OFF, SIZE_LEN);
    // The high bit needs its own test: parseOctal stops at such a byte and returns 0, which would
    // pass as an empty member.
    if ((block[SIZE_OFF] & 0x80) != 0 || size > MTAR_MAX_MEMBER_SIZE) {
        return MTAR_EFAILURE;
    }
    header->mode = static_cast<uint32_t>(parseOctal(block + MODE_OFF, MODE_LEN));
    header->owner = static_cast<uint32_t>(parseOctal(block + UID_OFF, UID_LEN));
    header->size = static_cast<uint32_t>(size);
    header->mtime = static_cast<uint32_t>(parseOctal(block + MTIME_OFF, MTIME_LEN));
    header->type = static_cast<signed char>(block[TYPE_OFF]);
    // For these records the real name is the member's data, which the caller reads next and
    // applies to the header that follows.
    if (header->type == MTAR_TGNU_LONGNAME || header->type == MTAR_TGNU_LONGLINK) {
        header->name[0] = '\0';
        header->linkname[0] = '\0';
    } else {
        memcpy(header->name, block + NAME_OFF, NAME_LEN);
        header->name[NAME_LEN - 1] = '\0';
        memcpy(header->linkname, block + LINK_OFF, LINK_LEN);
        header->linkname[LINK_LEN - 1] = '\0';
    }
    // Kept for mtar_read_data and mtar_skip_data, which derive the padding from it.
    tar->member_size = header->size;
    return MTAR_ESUCCESS;
}

// Expects the whole member in one call: the padding skipped afterwards follows from member_size,
// not from size, so a partial read would leave the stream off the block boundary.
int mtar_read_data(mtar_t *tar, void *ptr, uint64_t size) {
    int err = tar->read(tar, ptr, size);
    if (err) {
        return err;
    }
    return tar->seek(tar, static_cast<int64_t>(paddingAfter(tar->member_size)), SEEK_CUR);
}

// A member of 1000 bytes skips 1000 + 24 = 1024; an empty one skips nothing.
int mtar_skip_data(mtar_t *tar) {
    uint64_t distance = tar->member_size + paddingAfter(tar->member_size);
    return tar->seek(tar, static_cast<int64_t>(distance), SEEK_CUR);
}

int mtar_write_header(mtar_t *tar, const mtar_member_header *header) {
    unsigned char block[BLOCK];
    memset(block, 0, BLOCK);
    printOctal(block + MODE_OFF, MODE_LEN, header->mode);
    printOctal(block + UID_OFF, UID_LEN, header->owner);
    printOctal(block + SIZE_OFF, SIZE_LEN, header->size);
    printOctal(block + MTIME_OFF, MTIME_LEN, header->mtime);
    block[TYPE_OFF] = static_cast<unsigned char>(header->type == 0 ? MTAR_TREG : header->type);
    // At most 99 characters are copied into the zeroed block, so the field always ends in a NUL.
    size_t nameLen = strnlen(header->name, NAME_LEN - 1);
    memcpy(block + NAME_OFF, header->name, nameLen);
    size_t linkLen = strnlen(header->linkname, LINK_LEN - 1);
    memcpy(block + LINK_OFF, header->linkname, linkLen);
    char sum[8];
    // Must come after every other field is set. The sum of 512 bytes never needs more than six
    // octal digits; they are stored with a NUL and then a blank.
    snprintf(sum, sizeof(sum), "%06o", checksum(block));
    memcpy(block + CHKSUM_OFF, sum, 7);
    block[CHKSUM_OFF + 7] = ' ';
    // Starts the countdown by which mtar_write_data finds the end of the member; the data calls
    // that follow must add up to exactly this size.
    tar->write_remaining = header->size;
    int err = tar->write(tar, block, BLOCK);
    tar->bytes_written += BLOCK;
    return err;
}

int mtar_write_file_header(mtar_t *tar, const char *name, uint64_t size) {
    if (size > MTAR_MAX_MEMBER_SIZE) {
        return MTAR_EFAILURE;
    }
    size_t nameLen = strlen(name);
    mtar_member_header header;
    memset(&header, 0, sizeof(header));
    if (nameLen >= NAME_LEN) {
        header.type = MTAR_TGNU_LONGNAME;
        header.mode = 0644;
        // The size includes the terminating NUL. A name of 150 characters takes a header, 151
        // bytes of data and 361 of padding, 1024 in all, before the member's own header.
        header.size = static_cast<uint32_t>(nameLen + 1);
        memcpy(header.name, "././@LongLink", sizeof("././@LongLink"));
        int err = mtar_write_header(tar, &header);
        if (err == MTAR_ESUCCESS) {
            err = mtar_write_data(tar, name, nameLen + 1);
        }
        if (err) {
            return err;
        }
        memset(&header, 0, sizeof(header));
    }
    memcpy(header.name, name, nameLen < NAME_LEN - 1 ? nameLen : NAME_LEN - 1);
    header.size = static_cast<uint32_t>(size);
    header.type = MTAR_TREG;
    header.mode = 0644;
    return mtar_write_header(tar, &header);
}

// The size stays 0, so no data call is needed and the next header may follow directly.
int mtar_write_dir_header(mtar_t *tar, const char *name) {
    mtar_member_header header;
    memset(&header, 0, sizeof(header));
    size_t nameLen = strnlen(name, NAME_LEN - 1);
    memcpy(header.name, name, nameLen);
    header.type = MTAR_TDIR;
    header.mode = 0755;
    return mtar_write_header(tar, &header);
}

// May be called several times per member; the padding is written once the countdown reaches 0. For
// 700 bytes sent as 300 and 400 after a first header, bytes_written goes 512, 812, 1212, and 324
// zeros bring it to 1536. The running total can be used because headers and padded members are
// whole blocks.
int mtar_write_data(mtar_t *tar, const void *data, uint64_t size) {
    int err = size == 0 ? MTAR_ESUCCESS : tar->write(tar, data, size);
    tar->bytes_written += size;
    if (err) {
        return err;
    }
    tar->write_remaining -= size;
    if (tar->write_remaining == 0) {
        return writeZeros(tar, paddingAfter(tar->bytes_written));
    }
    return MTAR_ESUCCESS;
}

// Two zero blocks end the archive. Call it once, after the last member is complete.
int mtar_write_finalize(mtar_t *tar) {
    return writeZeros(tar, BLOCK * 2);
}
