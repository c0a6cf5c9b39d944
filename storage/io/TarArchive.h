// Small tar archive reader and writer over pluggable stream callbacks.
//
// tar2db reads members of ".tar", ".tar.gz" and ".tgz" archives through it and
// db2tar writes database entries as a plain or gzip-compressed archive. One
// record, mtar_t, carries four callbacks (read, write, seek, close), so the same
// header and data logic serves a stdio file and a zlib gzip stream. Reading is
// strictly sequential and forward-only: the only seeks are forward skips from
// the current position, which a gzip stream can do. The library prints nothing
// (except the gzbuffer warning) and never ends the process: every failure is a
// negative return code that the calling command words in its own message.
#ifndef QUELMO_TAR_ARCHIVE_H
#define QUELMO_TAR_ARCHIVE_H

#include <cstddef>
#include <cstdint>

enum {
    MTAR_ESUCCESS = 0,
    MTAR_EFAILURE = -1,
    MTAR_EOPENFAIL = -2,
    MTAR_EREADFAIL = -3,
    MTAR_EWRITEFAIL = -4,
    MTAR_ESEEKFAIL = -5,
    MTAR_EBADCHKSUM = -6,
    MTAR_ENULLRECORD = -7,
    MTAR_ENOTFOUND = -8
};

enum {
    MTAR_TREG = '0',
    MTAR_TLNK = '1',
    MTAR_TSYM = '2',
    MTAR_TCHR = '3',
    MTAR_TBLK = '4',
    MTAR_TDIR = '5',
    MTAR_TFIFO = '6',
    MTAR_TCONT = '7',
    MTAR_TGNU_LONGNAME = 'L',
    MTAR_TGNU_LONGLINK = 'K'
};

// Largest member data size the 32-bit size field holds. Headers announcing
// more (octal values past 4 GiB - 1, or GNU base-256 sizes) are refused with
// MTAR_EFAILURE instead of being cut to 32 bits and misread.
const uint64_t MTAR_MAX_MEMBER_SIZE = 0xFFFFFFFFull;

struct mtar_member_header {
    uint32_t mode;
    uint32_t owner;
    uint32_t size;
    uint32_t mtime;
    int type;
    char name[100];
    char linkname[100];
};

struct mtar_t {
    int (*read)(mtar_t *tar, void *data, uint64_t size);
    int (*write)(mtar_t *tar, const void *data, uint64_t size);
    int (*seek)(mtar_t *tar, int64_t offset, int whence);
    int (*close)(mtar_t *tar);
    void *stream;
    uint64_t member_size;
    uint64_t bytes_written;
    uint64_t write_remaining;
    int finished;
};

const char *mtar_strerror(int err);

int mtar_open(mtar_t *tar, const char *filename, const char *mode);
int mtar_gzopen(mtar_t *tar, const char *filename);
int mtar_gzopenw(mtar_t *tar, const char *filename);
// Writers on a descriptor the caller opened, plain or gzip-compressed: an
// output is opened once, since a FIFO opened again by name may have lost its
// reader and wait for another for good. The archive owns fd from here on,
// also when the call fails.
int mtar_fdopenw(mtar_t *tar, int fd);
int mtar_gzfdopenw(mtar_t *tar, int fd);
int mtar_close(mtar_t *tar);

int mtar_read_header(mtar_t *tar, mtar_member_header *header);
int mtar_read_data(mtar_t *tar, void *ptr, uint64_t size);
int mtar_skip_data(mtar_t *tar);

int mtar_write_header(mtar_t *tar, const mtar_member_header *header);
// Regular-file header. A name of 100 characters or more is written as a GNU
// long-name record followed by a header holding the name's first 99
// characters, so the archive never holds a name cut without notice.
int mtar_write_file_header(mtar_t *tar, const char *name, uint64_t size);
int mtar_write_dir_header(mtar_t *tar, const char *name);
int mtar_write_data(mtar_t *tar, const void *data, uint64_t size);
int mtar_write_finalize(mtar_t *tar);

#endif
