// Database storage benchmark: write+merge throughput of DBWriter with one
// thread and with all threads, and the time and peak memory of opening the
// resulting index (10^7 entries by default) in a fresh process, once in key
// order and once shuffled so that the parallel key sort runs.
//
// Usage: dbstorage_bench [entries] [scratch dir]
//        dbstorage_bench --index-only [entries] [scratch dir]
// The second form writes only an index file (no data) and times its open,
// for index sizes such as 10^8 whose data would take long to write.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <omp.h>

#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "Timer.h"

namespace {

double writeDatabase(const std::string &name, size_t entries, int threads, bool shuffledKeys) {
    Timer timer;
    DBWriter writer(name.c_str(), (name + ".index").c_str(), static_cast<unsigned int>(threads), DBWriter::ModePlain,
                    Dbtype::Aminoacid);
    writer.open();
#pragma omp parallel num_threads(threads)
    {
        unsigned int t = static_cast<unsigned int>(omp_get_thread_num());
        char entry[64];
#pragma omp for schedule(dynamic, 1000)
        for (size_t i = 0; i < entries; ++i) {
            int n = snprintf(entry, sizeof(entry), "MKVLAAGIVGLLLAQ%zu\n", i % 1000);
            // A multiplicative permutation of 0..2^32-1 spreads the keys.
            unsigned int key = shuffledKeys ? static_cast<unsigned int>(i * 2654435761u) : static_cast<unsigned int>(i);
            writer.writeData(entry, static_cast<size_t>(n), key, t);
        }
    }
    writer.close(true, true);
    return timer.elapsedSeconds();
}

// An index of entries lines, keys in order, 20-byte entries back to back.
void writeIndexOnly(const std::string &name, size_t entries) {
    std::vector<DBReader<unsigned int>::Index> records(entries);
#pragma omp parallel for schedule(static)
    for (size_t i = 0; i < entries; ++i) {
        records[i].id = static_cast<unsigned int>(i);
        records[i].offset = i * 20;
        records[i].length = 20;
    }
    FILE *out = fopen((name + ".index").c_str(), "w");
    DBWriter::writeIndex(out, entries, records.data());
    fclose(out);
}

int openIndex(const std::string &name, int threads, int dataMode) {
    Timer timer;
    DBReader<unsigned int> reader(name.c_str(), (name + ".index").c_str(), threads, dataMode);
    reader.open(DBReader<unsigned int>::OrderNatural);
    double seconds = timer.elapsedSeconds();
    size_t size = reader.getSize();
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    printf("  open %zu entries on %d threads: %.3f s, peak RSS %.1f MiB, tracked %.1f MiB\n", size, threads, seconds,
           static_cast<double>(usage.ru_maxrss) / 1024.0,
           static_cast<double>(MemoryTracker::getSize()) / 1048576.0);
    reader.close();
    return 0;
}

// Opens in a fresh process so that the peak memory is that of open alone.
void openInChild(const char *self, const std::string &name, int threads, bool indexOnly = false) {
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        std::string t = std::to_string(threads);
        execl(self, self, indexOnly ? "--open-index" : "--open", name.c_str(), t.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 4 && strcmp(argv[1], "--open") == 0) {
        return openIndex(argv[2], atoi(argv[3]), DBReader<unsigned int>::LoadData);
    }
    if (argc == 4 && strcmp(argv[1], "--open-index") == 0) {
        return openIndex(argv[2], atoi(argv[3]), DBReader<unsigned int>::LoadIndexOnly);
    }
    if (argc >= 2 && strcmp(argv[1], "--index-only") == 0) {
        size_t entries = argc > 2 ? strtoull(argv[2], nullptr, 10) : 100000000;
        std::string name = std::string(argc > 3 ? argv[3] : "/tmp") + "/quelmo_bench_storage_index";
        Timer timer;
        writeIndexOnly(name, entries);
        printf("wrote an index of %zu lines in %.3f s\n", entries, timer.elapsedSeconds());
        openInChild(argv[0], name, 1, true);
        openInChild(argv[0], name, omp_get_max_threads(), true);
        remove((name + ".index").c_str());
        return 0;
    }
    Debug::setDebugLevel(Debug::WARNING);
    size_t entries = argc > 1 ? strtoull(argv[1], nullptr, 10) : 10000000;
    std::string dir = argc > 2 ? argv[2] : "/tmp";
    std::string name = dir + "/quelmo_bench_storage_db";
    int all = omp_get_max_threads();

    printf("write+merge of %zu entries\n", entries);
    for (int threads : {1, all}) {
        double seconds = writeDatabase(name, entries, threads, false);
        struct stat st;
        size_t bytes = stat(name.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
        printf("  %2d threads: %.3f s, %.2f M entries/s, %.1f MiB/s of data\n", threads, seconds,
               static_cast<double>(entries) / seconds / 1e6, static_cast<double>(bytes) / seconds / 1048576.0);
    }
    printf("index open, keys in order\n");
    openInChild(argv[0], name, 1);
    openInChild(argv[0], name, all);
    writeDatabase(name, entries, all, true);
    printf("index open, keys out of order (key sort)\n");
    openInChild(argv[0], name, all);
    DBReader<unsigned int>::removeDb(name);
    return 0;
}
