/* Preloaded into quelmo by the tests that stop a writer inside the replace
 * step. The step begins when the replacement mark of the output is created
 * (a file whose last path component is KILLSHIM_MARK, such as
 * "db.unfinished.replacing"); from there on every file operation that
 * changes a name (that create, rename, unlink, remove, symlink, link) is
 * counted. KILLSHIM_AT=N sends SIGKILL to the process just before
 * operation N; KILLSHIM_LOG=FILE appends one line per counted operation.
 * KILLSHIM_SWAP="NAME FROM TO" plays a writer beside a reader: just before
 * the process opens a file whose last path component is NAME, FROM is
 * renamed to TO (once). KILLSHIM_SWAP_LOOK="NAME FROM TO [K]" does the same
 * just before the process looks at NAME (stat or lstat) for the K-th time
 * (default 1), which a reader does before it opens anything of a database.
 * No timing is involved: the same settings stop or disturb the same command
 * at the same place.
 * KILLSHIM_COUNT=FILE counts every operation from the start instead, in
 * FILE, which all processes of one run share: a workflow and its steps
 * count as one command, and N names one operation of the whole run; an
 * unlink of a name that is not there changes nothing and is not counted.
 * KILLSHIM_WRITES=1 counts, besides, every open for writing (a shell's
 * redirection, an append, a touch, a copy) and every symlinkat (ln -s): the
 * steps of a script between the modules it calls. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int started;
static long counted;

static const char *lastComponent(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash != NULL ? slash + 1 : path;
}

/* The mark of the output; counting every operation, the mark of any. */
static int isMark(const char *path) {
    static const char any[] = ".unfinished.replacing";
    const char *mark = getenv("KILLSHIM_MARK");
    size_t n = strlen(path);
    if (getenv("KILLSHIM_COUNT") != NULL) {
        return n >= sizeof(any) - 1 && strcmp(path + n - (sizeof(any) - 1), any) == 0;
    }
    return mark != NULL && strcmp(lastComponent(path), mark) == 0;
}

#define REAL(name, type) ((type)dlsym(RTLD_NEXT, name))

/* The next number of the count kept in FILE, under a lock: threads and
 * processes of the run take turns. */
static long sharedCount(const char *file) {
    int fd = REAL("open", int (*)(const char *, int, ...))(file, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return 0;
    }
    flock(fd, LOCK_EX);
    char text[32] = {0};
    ssize_t got = pread(fd, text, sizeof(text) - 1, 0);
    long n = (got > 0 ? atol(text) : 0) + 1;
    int len = snprintf(text, sizeof(text), "%ld\n", n);
    if (pwrite(fd, text, (size_t)len, 0) != len) {
        n = 0;
    }
    close(fd);
    return n;
}

static void step(const char *op, const char *a, const char *b) {
    /* The number is this call's own: threads of one process step at once,
     * and a number read back from the static could be another thread's. */
    long n;
    const char *shared = getenv("KILLSHIM_COUNT");
    if (shared != NULL) {
        n = sharedCount(shared);
    } else if (!started) {
        return;
    } else {
        n = __atomic_add_fetch(&counted, 1, __ATOMIC_SEQ_CST);
    }
    const char *log = getenv("KILLSHIM_LOG");
    if (log != NULL) {
        FILE *f = fopen(log, "a");
        if (f != NULL) {
            fprintf(f, "%ld %s %s%s%s\n", n, op, a, b ? " " : "", b ? b : "");
            fclose(f);
        }
    }
    const char *at = getenv("KILLSHIM_AT");
    if (at != NULL && atol(at) == n) {
        kill(getpid(), SIGKILL);
        pause();
    }
}

/* An unlink (in dir) of a name that is there; counting every operation,
 * one of a name that is not there is no operation. */
static void unlinking(int dir, const char *path) {
    struct stat st;
    if (getenv("KILLSHIM_COUNT") == NULL || fstatat(dir, path, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        step("unlink", path, NULL);
    }
}

static int opensOfName;
static int looksAtName;

/* The swap that the variable names, once, at the K-th call for NAME (done
 * counts the calls for NAME). */
static void swapBefore(const char *path, const char *variable, int *done) {
    const char *swap = getenv(variable);
    char name[4096], from[4096], to[4096];
    int k = 1;
    if (swap == NULL || sscanf(swap, "%4095s %4095s %4095s %d", name, from, to, &k) < 3 ||
        strcmp(lastComponent(path), name) != 0 || ++*done != k) {
        return;
    }
    REAL("rename", int (*)(const char *, const char *))(from, to);
}

static int countsWrites(void) {
    return getenv("KILLSHIM_WRITES") != NULL && getenv("KILLSHIM_COUNT") != NULL;
}

static void writing(const char *path, int flags) {
    if ((flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) && countsWrites()) {
        step("write", path, NULL);
    }
}

static void opening(const char *path, int flags) {
    swapBefore(path, "KILLSHIM_SWAP", &opensOfName);
    if ((flags & O_CREAT) && isMark(path)) {
        started = 1;
        step("mark", path, NULL);
    } else {
        writing(path, flags);
    }
}

/* The mode argument, there only with O_CREAT or O_TMPFILE, as mode. */
#define MODE_OF(flags)                                                                                               \
    mode_t mode = 0;                                                                                                 \
    if ((flags) & (O_CREAT | O_TMPFILE)) {                                                                           \
        va_list ap;                                                                                                  \
        va_start(ap, flags);                                                                                         \
        mode = va_arg(ap, mode_t);                                                                                   \
        va_end(ap);                                                                                                  \
    }

/* open and open64 alike. */
#define OPEN(name)                                                                                                   \
    int name(const char *path, int flags, ...) {                                                                     \
        MODE_OF(flags);                                                                                              \
        opening(path, flags);                                                                                        \
        return REAL(#name, int (*)(const char *, int, ...))(path, flags, mode);                                      \
    }
OPEN(open)
OPEN(open64)

/* What coreutils' cp and touch call: counted with the writes only. */
#define OPENAT(name)                                                                                                 \
    int name(int dir, const char *path, int flags, ...) {                                                            \
        MODE_OF(flags);                                                                                              \
        writing(path, flags);                                                                                        \
        return REAL(#name, int (*)(int, const char *, int, ...))(dir, path, flags, mode);                            \
    }
OPENAT(openat)
OPENAT(openat64)

int rename(const char *from, const char *to) {
    step("rename", from, to);
    return REAL("rename", int (*)(const char *, const char *))(from, to);
}

int renameat(int fromDir, const char *from, int toDir, const char *to) {
    step("rename", from, to);
    return REAL("renameat", int (*)(int, const char *, int, const char *))(fromDir, from, toDir, to);
}

/* What coreutils' mv calls. */
int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags) {
    step("rename", from, to);
    return REAL("renameat2", int (*)(int, const char *, int, const char *, unsigned int))(fromDir, from, toDir, to,
                                                                                          flags);
}

int unlink(const char *path) {
    unlinking(AT_FDCWD, path);
    return REAL("unlink", int (*)(const char *))(path);
}

int unlinkat(int dir, const char *path, int flags) {
    unlinking(dir, path);
    return REAL("unlinkat", int (*)(int, const char *, int))(dir, path, flags);
}

int remove(const char *path) {
    unlinking(AT_FDCWD, path);
    return REAL("remove", int (*)(const char *))(path);
}

int symlink(const char *target, const char *path) {
    step("symlink", target, path);
    return REAL("symlink", int (*)(const char *, const char *))(target, path);
}

int link(const char *from, const char *to) {
    step("link", from, to);
    return REAL("link", int (*)(const char *, const char *))(from, to);
}

/* What coreutils' ln -s calls: counted with the writes only. */
int symlinkat(const char *target, int dir, const char *path) {
    if (countsWrites()) {
        step("symlink", target, path);
    }
    return REAL("symlinkat", int (*)(const char *, int, const char *))(target, dir, path);
}

/* What coreutils' ln calls. */
int linkat(int fromDir, const char *from, int toDir, const char *to, int flags) {
    step("link", from, to);
    return REAL("linkat", int (*)(int, const char *, int, const char *, int))(fromDir, from, toDir, to, flags);
}

#define LOOK(name)                                                                                                     \
    int name(const char *path, struct stat *st) {                                                                      \
        swapBefore(path, "KILLSHIM_SWAP_LOOK", &looksAtName);                                                          \
        return REAL(#name, int (*)(const char *, struct stat *))(path, st);                                            \
    }
LOOK(stat)
LOOK(lstat)
