// Throughput of the FASTA readers (plain, gzip, bzip2, memory) and of tandem-repeat
// masking, in MB/s of FASTA text resp. residues.
//
// Usage: reader_bench [FASTA] [copies]
// FASTA defaults to the SCOP40 benchmark set; the text is repeated `copies` times
// (default 8) so that each measurement reads some tens of megabytes.
#include "KSeqWrapper.h"
#include "Masker.h"
#include "Sequence.h"
#include "SubstitutionMatrix.h"
#include "embedded_data.h"

#include <bzlib.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reads in binary mode, in chunks of 64 KiB, and appends only the n bytes received, so a short
// last chunk adds no stale data. An empty file gives an empty string; one that can't be opened
// ends the program with status 1.
std::string slurp(const char *path) {
    FILE *f = fopen(path, "rb");
    if (f == nullptr) {
        fprintf(stderr, "cannot open %s\n", path);
        exit(1);
    }
    std::string out;
    char buf[1 << 16];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        out.append(buf, n);
    fclose(f);
    return out;
}

// bytes is the size of the uncompressed text for every reader, which keeps the compressed inputs
// comparable with the plain one. 16,000,000 bytes in 0.5 s print as 32.0 MB/s.
void report(const char *what, size_t bytes, double secs, size_t records) {
    printf("%-28s %8.1f MB/s  (%zu records, %.3f s)\n", what, bytes / secs / 1e6, records, secs);
}

// Takes ownership of the reader and deletes it, so callers must pass one made with new and not use
// it afterwards. residues is reset here and does not add up across calls.
size_t drain(KSeqWrapper *reader, size_t &residues) {
    size_t records = 0;
    residues = 0;
    while (reader->ReadEntry()) {
        ++records;
        residues += reader->entry.sequence.l;
    }
    delete reader;
    return records;
}

} // namespace

int main(int argc, char **argv) {
    const char *input = argc > 1 ? argv[1] : "/work/shared/data/bench/scope40/astral-40-2.07.fa";
    const int copies = argc > 2 ? atoi(argv[2]) : 8;
    // The single copy is kept beside the repeated text because masking runs on one copy only.
    const std::string once = slurp(input);
    std::string text;
    for (int i = 0; i < copies; ++i)
        text += once;

    // mkdtemp writes the generated name over the X characters, so this must be a writable array,
    // and the paths can be built only after the call.
    char dir[] = "/tmp/quelmo_reader_bench_XXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    const std::string plain = std::string(dir) + "/in.fa";
    const std::string gz = plain + ".gz";
    const std::string bz2 = plain + ".bz2";
    FILE *f = fopen(plain.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    gzFile g = gzopen(gz.c_str(), "wb6");
    gzwrite(g, text.data(), static_cast<unsigned>(text.size()));
    // Closing writes out the remaining compressed data and the trailer, so it has to come before
    // the file is read back.
    gzclose(g);
    FILE *bf = fopen(bz2.c_str(), "wb");
    int bzError;
    BZFILE *b = BZ2_bzWriteOpen(&bzError, bf, 9, 0, 0);
    BZ2_bzWrite(&bzError, b, const_cast<char *>(text.data()), static_cast<int>(text.size()));
    // This finishes the bzip2 stream but leaves the underlying FILE open, hence the separate
    // fclose.
    BZ2_bzWriteClose(&bzError, b, 0, nullptr, nullptr);
    fclose(bf);

    printf("input: %s x %d = %.1f MB\n", input, copies, text.size() / 1e6);
    size_t residues = 0;
    const struct {
        const char *label;
        std::string path;
    } files[] = {{"plain file", plain}, {"gzip file", gz}, {"bzip2 file", bz2}};
    for (const auto &file : files) {
        auto start = std::chrono::steady_clock::now();
        // The clock covers opening the reader, parsing all records and deleting the reader, but
        // not the writing of the inputs above.
        size_t records = drain(KSeqFactory(file.path.c_str()), residues);
        report(file.label, text.size(), seconds(start), records);
    }
    {
        auto start = std::chrono::steady_clock::now();
        size_t records = drain(new KSeqBuffer(text.data(), text.size()), residues);
        report("memory buffer", text.size(), seconds(start), records);
    }

    // Masking: every sequence of one copy, tantan model with the default threshold.
    std::string matrixValue =
        "blosum62.out:" + std::string(reinterpret_cast<const char *>(blosum62_out), blosum62_out_len);
    SubstitutionMatrix matrix(matrixValue.c_str(), 2.0f, 0.0f);
    Masker masker(matrix);
    Sequence seq(65536, 0, &matrix, 0, false, false);
    KSeqBuffer reader(once.data(), once.size());
    std::vector<std::string> sequences;
    while (reader.ReadEntry())
        sequences.emplace_back(reader.entry.sequence.s, reader.entry.sequence.l);
    size_t maskedResidues = 0;
    size_t total = 0;
    auto start = std::chrono::steady_clock::now();
    for (const std::string &s : sequences) {
        // One Sequence object is reused for all inputs, so each must be mapped before the masker
        // works on it.
        seq.mapSequence(0, 0, s.c_str(), static_cast<unsigned int>(s.size()));
        maskedResidues += static_cast<size_t>(masker.maskSequence(seq, true, 0.9, false, 0));
        total += s.size();
    }
    const double secs = seconds(start);
    // The percentage is taken over all residues: 3 masked out of 200 print as 1.50%.
    printf("%-28s %8.1f M residues/s (%zu sequences, %.2f%% masked, %.3f s)\n", "masking (tantan, p>=0.9)",
           total / secs / 1e6, sequences.size(), 100.0 * maskedResidues / total, secs);

    // Removes the directory with all three inputs. The exit status depends on this removal, so a
    // failed cleanup gives 1 even after all results were printed.
    const std::string cleanup = std::string("rm -rf '") + dir + "'";
    return system(cleanup.c_str()) == 0 ? 0 : 1;
}
