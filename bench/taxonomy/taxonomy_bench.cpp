// Taxonomy tree: load time from the NCBI dump files and from the binary image,
// peak memory, and lowest-common-ancestor queries per second on random node
// pairs (one thread).
//   bench_taxonomy [dump-dir]   (default: Debian emboss-data's dump)
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "NcbiTaxonomy.h"

namespace {
double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
// ru_maxrss is a high-water mark that never falls during the life of the process, so the moment of
// the call decides what is counted. Linux reports it in KiB, hence the division by 1024 for MB in
// the output.
long peakKb() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
} // namespace

int main(int argc, char **argv) {
    const std::string dir = argc > 1 ? argv[1] : "/usr/share/EMBOSS/data/TAXONOMY";
    // A writable array is needed because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/quelmo-taxbench-XXXXXX";
    const std::string work = mkdtemp(pattern);

    auto start = std::chrono::steady_clock::now();
    std::unique_ptr<NcbiTaxonomy> built(new NcbiTaxonomy(dir + "/names.dmp", dir + "/nodes.dmp", dir + "/merged.dmp"));
    const double fromDumps = seconds(start);
    // Read before serialize allocates the image, so the figure covers the dump load alone.
    const long peakAfterDumps = peakKb();

    std::pair<char *, size_t> image = NcbiTaxonomy::serialize(*built);
    FILE *out = fopen((work + "/db_taxonomy").c_str(), "w");
    fwrite(image.first, 1, image.second, out);
    fclose(out);
    free(image.first);

    start = std::chrono::steady_clock::now();
    // The argument is the database prefix; the file written above carries the same prefix plus
    // "_taxonomy".
    std::unique_ptr<NcbiTaxonomy> mapped(NcbiTaxonomy::openTaxonomy(work + "/db"));
    const double fromImage = seconds(start);

    std::mt19937 rng(42);
    std::uniform_int_distribution<size_t> pick(0, mapped->nodeCount - 1);
    const size_t queries = 20000000;
    std::vector<int> ids(4096);
    // The ids are drawn before the clock restarts, which keeps the random generator out of the
    // query time.
    for (int &id : ids)
        id = mapped->nodes[pick(rng)].taxonId;
    long checksum = 0;
    start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < queries; i++) {
        // The mask wraps at 4096 entries: i = 0 pairs slots 0 and 13, i = 1 pairs slots 1 and 20.
        // Printing the sum keeps the calls from being optimised away.
        checksum += mapped->LCA(ids[i & 4095], ids[(i * 7 + 13) & 4095]);
    }
    const double lcaTime = seconds(start);

    printf("nodes\t%zu\n", mapped->nodeCount);
    printf("load from dumps\t%.2f s\n", fromDumps);
    printf("open binary image\t%.4f s\n", fromImage);
    printf("image size\t%.1f MB\n", static_cast<double>(mapped->imageSize) / 1e6);
    printf("peak memory after dump load\t%.1f MB\n", static_cast<double>(peakAfterDumps) / 1024.0);
    printf("LCA queries per second (1 thread, mapped image)\t%.2f million (checksum %ld)\n",
           static_cast<double>(queries) / lcaTime / 1e6, checksum);
    // rmdir removes only empty directories, so the image goes first.
    unlink((work + "/db_taxonomy").c_str());
    rmdir(work.c_str());
    return 0;
}
