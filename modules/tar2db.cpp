// tar2db: turns the regular files inside tar archives (.tar, .tar.gz, .tgz)
// into the entries of one database, with a .lookup naming each member and a
// .source naming the archives. Members ending in ".gz" or ".bz2" are stored
// decompressed.
//
// Archive access and key drawing happen in one critical section, so members
// are taken in archive order and keys follow that order (and so do the lookup
// lines, noted there); decompression and writing run outside it on all
// threads. A header that cannot be read (bad checksum, a file cut short, a
// size past 32 bits) and a compressed member whose stream ends early stop the
// command: a damaged archive must not pass for a shorter complete one.
#include "io/TarArchive.h"

#include "Command.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "FileUtil.h"
#include "Parameters.h"
#include "PatternCompiler.h"
#include "Util.h"

#include <bzlib.h>
#include <cerrno>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

// The length test comes first because the subtraction would wrap around for a text shorter than
// the suffix.
bool endsWith(const std::string &text, const char *suffix) {
    std::string s(suffix);
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

// Type 0 is the NUL type flag with which old tar archives mark plain files. Directories, links and
// other special members fail this test; they are skipped and use up no key.
bool isRegularFile(int type) {
    return type == 0 || type == MTAR_TREG || type == MTAR_TCONT;
}

[[noreturn]] void headerError(const std::string &archive, int err) {
    if (err == MTAR_EFAILURE) {
        Debug(Debug::ERROR) << "Tar archive " << archive
                            << " holds a member of 4 GiB or more, which is not supported\n";
    } else {
        Debug(Debug::ERROR) << "Cannot read tar header in " << archive << ": " << mtar_strerror(err) << "\n";
    }
    EXIT(EXIT_FAILURE);
}

// Only ever grows the buffer, with half as much again to spare: a request for 2,000,000 bytes
// gives 3,000,000, and later members up to that size need no new allocation. The buffer is thus
// usually larger than the member in it, so the member's size has to be passed along separately.
// Growing moves the data, so earlier pointers into the buffer become invalid.
void ensureCapacity(std::vector<char> &buffer, size_t size) {
    if (size > buffer.size()) {
        buffer.resize(size + size / 2);
    }
}

// Everything one worker owns; allocated once and reused for every member.
struct Worker {
    std::vector<char> data;
    std::vector<char> bz2;
    std::vector<unsigned char> chunk;
    z_stream strm;
    std::string name;

    Worker() : data(1024 * 1024), bz2(1024 * 1024), chunk(128 * 1024) {
        // Zeroed allocator fields make zlib use its default allocation functions.
        memset(&strm, 0, sizeof(strm));
        // 15 selects the largest window, and adding 32 lets zlib detect from the header whether
        // the stream is gzip or zlib.
        if (inflateInit2(&strm, 32 + 15) != Z_OK) {
            Debug(Debug::ERROR) << "Cannot initialize zlib stream\n";
            EXIT(EXIT_FAILURE);
        }
    }
    ~Worker() { inflateEnd(&strm); }

    // Inflates the first gzip (or zlib) stream of the member into the open entry.
    void inflateMember(DBWriter &writer, size_t size, unsigned int key, unsigned int thread) {
        // Brings the stream back to its starting state for a new member but keeps its memory, so
        // inflateInit2 is needed only once per worker.
        inflateReset(&strm);
        writer.writeStart(thread);
        strm.next_in = reinterpret_cast<Bytef *>(data.data());
        strm.avail_in = static_cast<uInt>(size);
        // Each round fills the chunk at most once and passes on what it holds. A member of 300 KiB
        // unpacked takes at least three rounds, for example 128, 128 and 44 KiB. If the chunk is
        // full when the input runs out, output may still be pending inside zlib, so the loop goes
        // round again instead of reporting an error.
        while (true) {
            strm.next_out = chunk.data();
            strm.avail_out = static_cast<uInt>(chunk.size());
            int res = inflate(&strm, Z_NO_FLUSH);
            // Z_BUF_ERROR only means that no progress was possible. It is let through here so that
            // the test further down can report it as data that ends early; an empty member ends up
            // there too.
            if (res != Z_OK && res != Z_STREAM_END && res != Z_BUF_ERROR) {
                Debug(Debug::ERROR) << "Gzip error " << res << " entry " << name << "\n";
                EXIT(EXIT_FAILURE);
            }
            writer.writeAdd(reinterpret_cast<const char *>(chunk.data()), chunk.size() - strm.avail_out, thread);
            if (res == Z_STREAM_END) {
                break;
            }
            // All input used and room left, but no end of stream: the member
            // was cut short.
            if (res == Z_BUF_ERROR || (strm.avail_in == 0 && strm.avail_out != 0)) {
                Debug(Debug::ERROR) << "Gzip error " << Z_BUF_ERROR << " entry " << name
                                    << ": compressed data ends early\n";
                EXIT(EXIT_FAILURE);
            }
        }
        writer.writeEnd(key, thread);
    }

    // Unpacks the whole member in memory before anything is written, unlike inflateMember, so a
    // failed attempt leaves no partial entry behind and can simply be repeated with more room.
    void bunzipMember(DBWriter &writer, size_t size, unsigned int key, unsigned int thread) {
        while (true) {
            // The call reads outLength as the capacity and overwrites it with the unpacked size,
            // so it has to be set again for each attempt.
            unsigned int outLength = static_cast<unsigned int>(std::min<size_t>(bz2.size(), UINT32_MAX));
            int res =
                BZ2_bzBuffToBuffDecompress(bz2.data(), &outLength, data.data(), static_cast<unsigned int>(size), 0, 0);
            if (res == BZ_OUTBUFF_FULL) {
                // The next attempt starts over from the first input byte with half as much room
                // again: 1 MiB, then 1.5 MiB, then 2.25 MiB. The larger buffer is kept for the
                // members that follow.
                bz2.resize(bz2.size() + bz2.size() / 2);
                continue;
            }
            if (res != BZ_OK) {
                Debug(Debug::ERROR) << "Bzip2 error " << res << " entry " << name << "\n";
                EXIT(EXIT_FAILURE);
            }
            writer.writeData(bz2.data(), outLength, key, thread);
            return;
        }
    }
};

} // namespace

int tar2db(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, ParseMode::VariadicInputs, 0);

    std::vector<std::string> archives = par.positionalArgs;
    // The last argument names the output database and the ones before it are the archives. The
    // directory check below runs over the full list, so it covers the output path too.
    const std::string out = archives.back();
    archives.pop_back();
    for (const std::string &path : par.positionalArgs) {
        if (FileUtil::directoryExists(path.c_str())) {
            Debug(Debug::ERROR) << "File " << path << " is a directory.\n";
            EXIT(EXIT_FAILURE);
        }
    }

    PatternCompiler include(par.tarInclude.c_str());
    PatternCompiler exclude(par.tarExclude.c_str());

    const std::string sourcePath = out + ".source";
    FILE *source = FileUtil::openAndDelete(sourcePath.c_str(), "w");
    const std::string index = out + ".index";
    DBWriter writer(out.c_str(), index.c_str(), par.threads,
                    par.compressed ? DBWriter::ModeCompressed : DBWriter::ModePlain, par.outputDbtype);
    writer.open();
    const std::string lookupPath = out + ".lookup";
    const std::string lookupIndex = lookupPath + ".index";
    // Lookup lines in key order: drawn with their keys, written at the end.
    std::string lookupLines;

    Debug::Progress progress;
    // Counts across all archives and is not reset between them, so a key is unique in the whole
    // database.
    std::atomic<size_t> keyCounter(0);
    for (size_t archiveNumber = 0; archiveNumber < archives.size(); archiveNumber++) {
        const std::string &path = archives[archiveNumber];
        std::string sourceLine = SSTR(archiveNumber) + "\t" + FileUtil::baseName(path) + "\n";
        if (fwrite(sourceLine.data(), 1, sourceLine.size(), source) != sourceLine.size()) {
            // errno is saved first because printing the message may change it.
            const int error = errno;
            Debug(Debug::ERROR) << "Cannot write to source file " << sourcePath << ": " << strerror(error) << "\n";
            EXIT(EXIT_FAILURE);
        }

        mtar_t tar;
        int workers = par.threads;
        int err;
        if (endsWith(path, ".tar.gz") || endsWith(path, ".tgz")) {
            err = mtar_gzopen(&tar, path.c_str());
            // A compressed archive gets a single worker, so reading, unpacking and writing its
            // members take turns. Other archives use all threads.
            workers = 1;
        } else {
            err = mtar_open(&tar, path.c_str(), "r");
        }
        if (err != MTAR_ESUCCESS) {
            Debug(Debug::ERROR) << "Cannot open file " << path << "\n";
            EXIT(EXIT_FAILURE);
        }

#pragma omp parallel num_threads(workers)
        {
            unsigned int thread = 0;
#ifdef _OPENMP
            thread = static_cast<unsigned int>(omp_get_thread_num());
#endif
            // Each thread builds its own worker, so the buffers and the zlib stream need no
            // locking. They last for one archive.
            Worker worker;
            while (true) {
                // A critical section cannot be left by break or continue, so these flags carry the
                // outcome out of it, and the loop acts on them afterwards.
                bool take = false;
                bool done = false;
                size_t size = 0;
                size_t key = 0;
#pragma omp critical
                {
                    mtar_member_header header;
                    // The thread that meets the end of the archive sets this flag for the others,
                    // which then stop without trying to read another header.
                    if (tar.finished) {
                        done = true;
                    } else if ((err = mtar_read_header(&tar, &header)) == MTAR_ENULLRECORD) {
                        tar.finished = 1;
                        done = true;
                    } else {
                        if (err != MTAR_ESUCCESS) {
                            headerError(path, err);
                        }
                        // The data of such a member is a name too long for a header field, and it
                        // applies to the header that follows. That header is read in the same
                        // critical section; otherwise another thread could take it and the name
                        // would be lost.
                        if (header.type == MTAR_TGNU_LONGNAME || header.type == MTAR_TGNU_LONGLINK) {
                            ensureCapacity(worker.data, header.size);
                            if (mtar_read_data(&tar, worker.data.data(), header.size) != MTAR_ESUCCESS) {
                                Debug(Debug::ERROR) << "Cannot read entry "
                                                    << "\n";
                                EXIT(EXIT_FAILURE);
                            }
                            // The stored name may end in a NUL byte. strnlen stops there, or at
                            // the member's size if there is none.
                            worker.name.assign(worker.data.data(), strnlen(worker.data.data(), header.size));
                            err = mtar_read_header(&tar, &header);
                            if (err == MTAR_ENULLRECORD) {
                                Debug(Debug::ERROR) << "Tar truncated after entry " << worker.name << "\n";
                                EXIT(EXIT_FAILURE);
                            }
                            if (err != MTAR_ESUCCESS) {
                                headerError(path, err);
                            }
                        } else {
                            worker.name = header.name;
                        }
                        const bool regular = isRegularFile(header.type);
                        const bool wanted =
                            regular && include.matches(worker.name.c_str()) && !exclude.matches(worker.name.c_str());
                        if (!wanted) {
                            if (header.size != 0 && mtar_skip_data(&tar) != MTAR_ESUCCESS) {
                                Debug(Debug::ERROR) << "Cannot skip entry " << worker.name << "\n";
                                EXIT(EXIT_FAILURE);
                            }
                            // A regular member that the patterns reject still uses up a key, so
                            // the keys of the others do not depend on the patterns. For a.txt, a
                            // directory, a rejected b.log and c.txt, the entries are 0 and 2.
                            if (regular) {
                                keyCounter++;
                            }
                        } else {
                            size = header.size;
                            ensureCapacity(worker.data, size);
                            // The data is copied into the worker's own buffer while the archive is
                            // locked, so everything after the critical section works without the
                            // archive.
                            if (mtar_read_data(&tar, worker.data.data(), size) != MTAR_ESUCCESS) {
                                Debug(Debug::ERROR) << "Cannot read entry " << worker.name << "\n";
                                EXIT(EXIT_FAILURE);
                            }
                            key = keyCounter++;
                            take = true;
                            // The patterns see the full member name, but the lookup keeps only its
                            // last part: dir/x.gz is listed as x.gz, with the suffix, although its
                            // entry is stored unpacked. Members with the same last part differ
                            // only in their keys.
                            lookupLines.append(SSTR(key))
                                .append(1, '\t')
                                .append(FileUtil::baseName(worker.name))
                                .append(1, '\t')
                                .append(SSTR(archiveNumber))
                                .append(1, '\n');
                        }
                    }
                }
                if (done) {
                    break;
                }
                if (!take) {
                    continue;
                }
                progress.updateProgress();
                const unsigned int entryKey = static_cast<unsigned int>(key);
                // The suffix of the name alone decides, not the content, so a gzip file under
                // another name is stored as it is.
                if (endsWith(worker.name, ".gz")) {
                    worker.inflateMember(writer, size, entryKey, thread);
                } else if (endsWith(worker.name, ".bz2")) {
                    worker.bunzipMember(writer, size, entryKey, thread);
                } else {
                    writer.writeData(worker.data.data(), size, entryKey, thread);
                }
            }
        }
        mtar_close(&tar);
    }

    writer.close(false, true);
    DBWriter lookupWriter(lookupPath.c_str(), lookupIndex.c_str(), 1, DBWriter::ModePlain, Dbtype::Omit);
    lookupWriter.open();
    // All lines go out as a single entry, and the index made for it is deleted below, which leaves
    // the lookup as a file without an index.
    lookupWriter.writeData(lookupLines.data(), lookupLines.size(), 0, 0, false, false);
    lookupWriter.close(true, true);
    FileUtil::remove(lookupIndex.c_str());
    // The lines may still sit in the stream's buffer, so a full disk can show up only when the
    // file is closed.
    if (fclose(source) != 0) {
        const int error = errno;
        Debug(Debug::ERROR) << "Cannot close file " << sourcePath << ": " << strerror(error) << "\n";
        EXIT(EXIT_FAILURE);
    }
    return EXIT_SUCCESS;
}
