// Throughput and peak memory of createdb against the physical limit: plain
// `cat` of the same file into a copy (one read and one write of every byte),
// for a plain and a gzip-compressed FASTA file. Also link mode (index only).
//
// Usage: createdb_bench [--size-mb N] [--seq-len L] [--dir D] [--quelmo PATH]
// Defaults: 1024 MB of FASTA with 300-residue records in $TMPDIR (or /tmp),
// the quelmo binary next to this program (../bin/quelmo) or $QUELMO.
// Each command runs once on a warm page cache; MB/s is input MB per second
// (the decompressed size for gzip rows), peak memory is the child's max RSS.
#include <sys/resource.h>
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

Run runCommand(const std::string &command) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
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
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--size-mb") == 0) {
            sizeMb = strtoull(argv[i + 1], NULL, 10);
        } else if (strcmp(argv[i], "--seq-len") == 0) {
            seqLen = strtoull(argv[i + 1], NULL, 10);
        } else if (strcmp(argv[i], "--dir") == 0) {
            dir = argv[i + 1];
        } else if (strcmp(argv[i], "--quelmo") == 0) {
            quelmo = argv[i + 1];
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
    const std::string fasta = work + "/in.fa";
    fprintf(stderr, "writing %zu MB of FASTA to %s\n", sizeMb, fasta.c_str());
    writeFasta(fasta, sizeMb * 1024 * 1024, seqLen);
    if (system(("gzip -1 -c '" + fasta + "' > '" + fasta + ".gz'").c_str()) != 0) {
        return 1;
    }
    const double mb = static_cast<double>(sizeMb);
    const std::string q = "'" + quelmo + "'";
    const std::string w = "'" + work + "'";
    struct Row {
        const char *name;
        std::string command;
    } rows[] = {
        {"cat (plain)", "cat " + w + "/in.fa > " + w + "/copy"},
        {"createdb copy (plain)", q + " createdb " + w + "/in.fa " + w + "/db -v 1"},
        {"createdb copy --shuffle 0", q + " createdb " + w + "/in.fa " + w + "/db0 --shuffle 0 -v 1"},
        {"createdb link (plain)", q + " createdb " + w + "/in.fa " + w + "/ln --createdb-mode 1 -v 1"},
        {"zcat (gzip)", "zcat " + w + "/in.fa.gz > " + w + "/copy"},
        {"createdb copy (gzip)", q + " createdb " + w + "/in.fa.gz " + w + "/gz -v 1"},
    };
    runCommand("cat " + w + "/in.fa > /dev/null");
    printf("%-28s %10s %10s %12s\n", "command", "seconds", "MB/s", "peak MB");
    for (const Row &row : rows) {
        Run r = runCommand(row.command);
        printf("%-28s %10.2f %10.1f %12.1f%s\n", row.name, r.seconds, mb / r.seconds, r.peakKb / 1024.0,
               r.status == 0 ? "" : "  (failed)");
        fflush(stdout);
        runCommand("rm -rf " + w + "/copy " + w + "/db* " + w + "/ln* " + w + "/gz*");
    }
    runCommand("rm -rf " + w);
    return 0;
}
