// Throughput and peak memory of createdb against the physical limit: plain
// `cat` of the same file into a copy (one read and one write of every byte),
// for a plain and a gzip-compressed FASTA file. Also link mode (index only).
//
// Usage: createdb_bench [--size-mb N] [--seq-len L] [--dir D] [--quelmo PATH]
//                       [--fasta FILE]
// Defaults: 1024 MB of FASTA with 300-residue records in $TMPDIR (or /tmp),
// the quelmo binary next to this program (../bin/quelmo) or $QUELMO.
// --fasta takes an existing FASTA file instead (and FILE.gz when present),
// so that several binaries can be compared on the same input.
// Each command runs once on a warm page cache; MB/s is input MB per second
// (the decompressed size for gzip rows), peak memory is the child's max RSS.
// Every createdb row runs on all CPUs (one thread per CPU) and pinned to one
// CPU (one thread parses and stores, helper threads write and inflate);
// createdb_threads_bench.sh compares thread counts.
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Run {
    double seconds;
    long peakKb;
    int status;
};

Run runCommand(const std::string &command, bool oneCpu = false) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (oneCpu) {
            cpu_set_t allowed;
            CPU_ZERO(&allowed);
            if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
                for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
                    if (CPU_ISSET(cpu, &allowed)) {
                        cpu_set_t one;
                        CPU_ZERO(&one);
                        CPU_SET(cpu, &one);
                        sched_setaffinity(0, sizeof(one), &one);
                        break;
                    }
                }
            }
            setenv("OMP_NUM_THREADS", "1", 1);
        }
        execl("/bin/sh", "sh", "-c", command.c_str(), (char *)NULL);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    wait4(pid, &status, 0, &usage);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {seconds, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

void writeFasta(const std::string &path, size_t bytes, size_t seqLen) {
    FILE *out = fopen(path.c_str(), "w");
    if (out == NULL) {
        perror(path.c_str());
        exit(1);
    }
    std::mt19937_64 rng(42);
    const char *aa = "ACDEFGHIKLMNPQRSTVWY";
    std::string seq(seqLen, 'A');
    size_t written = 0;
    for (size_t i = 0; written < bytes; i++) {
        for (size_t j = 0; j < seqLen; j++) {
            seq[j] = aa[rng() % 20];
        }
        written += fprintf(out, ">seq%zu synthetic record %zu\n", i, i);
        fwrite(seq.data(), 1, seq.size(), out);
        fputc('\n', out);
        written += seq.size() + 1;
    }
    fclose(out);
}

} // namespace

int main(int argc, char **argv) {
    size_t sizeMb = 1024;
    size_t seqLen = 300;
    const char *tmp = getenv("TMPDIR");
    std::string dir = tmp != NULL ? tmp : "/tmp";
    std::string quelmo = getenv("QUELMO") != NULL ? getenv("QUELMO") : "";
    std::string given;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--size-mb") == 0) {
            sizeMb = strtoull(argv[i + 1], NULL, 10);
        } else if (strcmp(argv[i], "--seq-len") == 0) {
            seqLen = strtoull(argv[i + 1], NULL, 10);
        } else if (strcmp(argv[i], "--dir") == 0) {
            dir = argv[i + 1];
        } else if (strcmp(argv[i], "--quelmo") == 0) {
            quelmo = argv[i + 1];
        } else if (strcmp(argv[i], "--fasta") == 0) {
            given = argv[i + 1];
        }
    }
    if (quelmo.empty()) {
        std::string self = argv[0];
        size_t slash = self.rfind('/');
        quelmo = (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/../bin/quelmo";
    }
    const std::string work = dir + "/createdb_bench." + std::to_string(getpid());
    if (system(("mkdir -p '" + work + "'").c_str()) != 0) {
        return 1;
    }
    std::string fasta = work + "/in.fa";
    std::string gzipped = fasta + ".gz";
    if (!given.empty()) {
        struct stat st;
        if (stat(given.c_str(), &st) != 0) {
            perror(given.c_str());
            return 1;
        }
        fasta = given;
        sizeMb = static_cast<size_t>(st.st_size) / (1024 * 1024);
        gzipped = given + ".gz";
        if (stat(gzipped.c_str(), &st) != 0) {
            gzipped = work + "/in.fa.gz";
        }
    } else {
        fprintf(stderr, "writing %zu MB of FASTA to %s\n", sizeMb, fasta.c_str());
        writeFasta(fasta, sizeMb * 1024 * 1024, seqLen);
    }
    struct stat gz;
    if (stat(gzipped.c_str(), &gz) != 0 && system(("gzip -1 -c '" + fasta + "' > '" + gzipped + "'").c_str()) != 0) {
        return 1;
    }
    const double mb = static_cast<double>(sizeMb);
    const std::string q = "'" + quelmo + "'";
    const std::string w = "'" + work + "'";
    const std::string in = "'" + fasta + "'";
    const std::string inGz = "'" + gzipped + "'";
    struct Row {
        const char *name;
        std::string command;
        bool oneCpu;
    };
    std::vector<Row> rows = {
        {"cat (plain)", "cat " + in + " > " + w + "/copy", false},
        {"zcat (gzip)", "zcat " + inGz + " > " + w + "/copy", false},
    };
    const struct {
        const char *name;
        std::string command;
    } variants[] = {
        {"createdb copy (plain)", q + " createdb " + in + " " + w + "/db -v 1"},
        {"createdb copy --shuffle 0", q + " createdb " + in + " " + w + "/db0 --shuffle 0 -v 1"},
        {"createdb link (plain)", q + " createdb " + in + " " + w + "/ln --createdb-mode 1 -v 1"},
        {"createdb copy (gzip)", q + " createdb " + inGz + " " + w + "/gz -v 1"},
    };
    for (const auto &v : variants) {
        rows.push_back({v.name, v.command, false});
        rows.push_back({v.name, v.command, true});
    }
    runCommand("cat " + in + " > /dev/null");
    runCommand("cat " + inGz + " > /dev/null");
    printf("%-28s %6s %10s %10s %12s\n", "command", "cpus", "seconds", "MB/s", "peak MB");
    for (const Row &row : rows) {
        Run r = runCommand(row.command, row.oneCpu);
        printf("%-28s %6s %10.2f %10.1f %12.1f%s\n", row.name, row.oneCpu ? "1" : "all", r.seconds, mb / r.seconds,
               r.peakKb / 1024.0, r.status == 0 ? "" : "  (failed)");
        fflush(stdout);
        runCommand("rm -rf " + w + "/copy " + w + "/db* " + w + "/ln* " + w + "/gz*");
    }
    runCommand("rm -rf " + w);
    return 0;
}
