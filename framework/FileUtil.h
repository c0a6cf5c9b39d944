// The one place where quelmo touches the file system for ordinary files,
// directories and links: existence and size queries, opening with an
// existence expectation, deletion, copying and moving, whole-file writing and
// mapping, path splitting, free space, the working directory, the open-file
// limit, file name cleaning, workflow run directories with their `latest`
// link, database type files and data file discovery.
//
// Operations either succeed or end the process with an error message and
// status 1, so callers never check for errors; queries (existence, sizes, free
// space) and makeDir report failure through their result instead. Copying,
// moving or linking a file onto itself is refused, because it would truncate
// or delete the only copy.
#ifndef QUELMO_FILEUTIL_H
#define QUELMO_FILEUTIL_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class FileUtil {
  public:
    FileUtil() = delete;

    // ---- queries ---------------------------------------------------------------
    static bool fileExists(const char *path);
    static bool directoryExists(const char *path);
    // The entry itself, without following a final link (a dangling link exists).
    static bool symlinkExists(const std::string &path);
    // Size in bytes following links; SIZE_MAX when the path cannot be stat-ed.
    static size_t getFileSize(const std::string &path);
    // Free bytes available to unprivileged users; SIZE_MAX when statvfs fails.
    static size_t getFreeSpace(const char *path);
    // Part before the last '/' or '\\'; "." without a separator.
    static std::string dirName(const std::string &path);
    // Part after the last '/' or '\\'; the whole path without a separator.
    static std::string baseName(const std::string &path);
    static std::string getCurrentWorkingDirectory();
    // Number of '\n' bytes in the file.
    static size_t countLines(const char *path);

    // ---- creation and removal -------------------------------------------------
    // One directory level; false on any failure, without a message.
    static bool makeDir(const char *path, const int mode = 0777);
    // A file, a link (not its target) or an empty directory.
    static void remove(const char *path);

    // ---- opening and whole-file access -------------------------------------------
    // shouldExist true: the path must exist; false: it must not.
    static FILE *openFileOrDie(const char *path, const char *mode, bool shouldExist);
    // Deletes an existing file of that name first; refuses a directory.
    static FILE *openAndDelete(const char *path, const char *mode);
    // The buffer becomes the whole new content (new files get bits 0700); a
    // file that could not be written whole is removed before the process
    // ends with the cause.
    static void writeFile(const std::string &path, const void *data, size_t length);
    // writeFile into a fresh file: whatever is at path (a file or a link) is
    // removed first and the new file is made without following a link.
    static void writeNewFile(const std::string &path, const void *data, size_t length);
    // Maps the whole file read-only (private) and stores its size.
    static void *mmapFile(FILE *file, size_t *dataSize);
    static void munmapData(void *ptr, size_t dataSize);

    // ---- copying and moving ------------------------------------------------------
    static void copyFile(const char *from, const char *to);
    static void copyFile(const std::string &from, const std::string &to);
    // Renames on one file system, else copies and deletes the source.
    static void move(const char *from, const char *to);

    // ---- flat outputs named after a descriptor -------------------------------------
    // The descriptor that path names when it is one of this process's own
    // descriptors open for writing ("/dev/stdout", "/dev/stderr", "/dev/fd/N",
    // "/proc/self/fd/N"), else -1. Opening such a name anew would start a new
    // file position and truncate a redirected file under the log written so
    // far; the output goes through the descriptor, at its offset, instead.
    static int ownDescriptor(const char *path);
    // The descriptor number path names in that way, open or not, else -1.
    static int descriptorNamed(const char *path);
    // Whether a flat output of that name is written through (a name of a
    // descriptor, a link, a FIFO, a device, a socket) instead of being
    // staged beside it and renamed into place; a link counts as placed
    // when linksReplaced.
    static bool writtenThrough(const char *path, bool linksReplaced = false);
    // Keeps closed standard descriptors (0-2) from being reused by the files
    // the process opens; a read of a closed input or a write to a closed
    // output still fails (EBADF), in this process and in its children.
    // Called once, first thing.
    static void guardStandardDescriptors();
    // A new descriptor to write a flat output: path opened (created,
    // truncated), or a copy of the process's own descriptor when path names
    // one; -1 with errno set on failure, EBADF when path names a descriptor
    // that is not open for writing (a name of a descriptor is never opened
    // anew). Earlier log lines are flushed first so that they stay in front
    // of the output.
    static int openFlatOutputDescriptor(const char *path);
    // A stream on openFlatOutputDescriptor(path); null with errno set on failure.
    static FILE *openFlatOutput(const char *path);
    // openFlatOutput, or the end of the process with a message.
    static FILE *openFlatOutputOrDie(const char *path);
    // Flushes and closes a flat output; a write that failed on the way (a
    // full disk, a closed descriptor) or a failed close ends the process
    // with a message.
    static void closeFlatOutputOrDie(FILE *stream, const char *path);
    // copyFile into a flat output, through the descriptor it names if any.
    static void copyToFlatOutput(const char *from, const char *to);
    // Copies what is left to read of in to out; ends the process when a read
    // or a write fails (the names are for the message).
    static void copyDescriptor(int in, const char *from, int out, const char *to);
    // Writes all size bytes to fd (in pieces of at most 1 GiB, again after
    // EINTR); false when a write fails or writes nothing.
    static bool writeAll(int fd, const char *data, size_t size);

    // ---- process and names ---------------------------------------------------------
    // Raises the soft open-file limit to min(hard, max(soft, 8192)), once.
    static void fixRlimitNoFile();
    // The soft limit fixRlimitNoFile sets for the given limits.
    static uint64_t raisedSoftLimit(uint64_t soft, uint64_t hard);
    // Replaces \ / : * ? < > by '@' and | by '!'.
    static std::string sanitizeFilename(std::string name);

    // ---- run directories and links ---------------------------------------------------
    // basePath + "/" + hash, created when needed, with basePath/latest -> hash.
    // The directory must pass checkPrivateDirectory; an existing `latest` is
    // replaced only when it is a link of this user.
    static std::string createTemporaryDirectory(const std::string &basePath, const std::string &hash);
    // Ends the process unless path is a real directory (not a link) owned by
    // this user and writable by no one else.
    static void checkPrivateDirectory(const std::string &path);
    // Last path component of the resolved target of linkPath.
    static std::string getHashFromSymLink(const std::string &linkPath);
    static std::string getRealPathFromSymLink(const std::string &path);
    // Link `alias` next to the resolved file, holding its base name.
    static void symlinkAlias(const std::string &file, const std::string &alias);
    // Link `link` holding the absolute path of target, replacing what is there.
    static void symlinkAbs(const std::string &target, const std::string &link);
    static void deleteTempFiles(const std::vector<std::string> &tmpFiles);

    // ---- databases -------------------------------------------------------------------
    // Type word of <db>.dbtype as stored; 12 (generic) without a type file.
    static int parseDbType(const char *db);
    // <db>.0, <db>.1, ... up to the first gap, else <db> when it exists.
    static std::vector<std::string> findDatafiles(const char *db);
};

#endif
