// Striped Smith-Waterman throughput (GCUPS, single thread) for query lengths
// 64 to 4,096 against SCOPe domains, next to parasail's striped AVX2
// Smith-Waterman (8-bit pass, 16-bit rerun on saturation) on the same pairs
// and scoring, plus the scalar reference on a subset. parasail is loaded at
// run time (libparasail.so from Debian's libparasail-dev); without it only our
// numbers are printed. Also checks that both engines report equal scores.
//
// usage: bench_smith_waterman_bench [fasta] [target count]
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "SmithWatermanReference.h"
#include "StripedSmithWaterman.h"
#include "SubstitutionMatrix.h"
#include "embedded_data.h"

namespace {

// Function pointers into a parasail library that is opened at run time, so the bench builds and
// runs without it. Matrices, profiles and results travel as void pointers because no parasail
// header is included; the typedefs must therefore match the library's C signatures by hand, as
// dlsym checks no types. Call order is load, matrix, profile, alignment, score, then the matching
// free function.
struct Parasail {
    typedef void *(*matrix_create_t)(const char *, int, int);
    typedef void (*matrix_set_value_t)(void *, int, int, int);
    typedef void (*free_t)(void *);
    typedef void *(*profile_create_t)(const char *, int, const void *);
    typedef void *(*sw_profile_t)(const void *, const char *, int, int, int);
    typedef int (*result_int_t)(const void *);
    void *handle = nullptr;
    matrix_create_t matrix_create = nullptr;
    matrix_set_value_t matrix_set_value = nullptr;
    free_t matrix_free = nullptr, profile_free = nullptr, result_free = nullptr;
    profile_create_t profile8 = nullptr, profile16 = nullptr;
    sw_profile_t sw8 = nullptr, sw16 = nullptr;
    result_int_t get_score = nullptr, is_saturated = nullptr;

    // Returns false when neither library name opens or when one of the symbols tested in the
    // return line is absent; the caller then must not use the pointers.
    bool load() {
        handle = dlopen("libparasail.so", RTLD_NOW);
        // The unversioned name usually comes with a development package, so the versioned runtime
        // name is tried as a fallback.
        if (handle == nullptr) handle = dlopen("libparasail.so.8", RTLD_NOW);
        if (handle == nullptr) return false;
        matrix_create = (matrix_create_t)dlsym(handle, "parasail_matrix_create");
        matrix_set_value = (matrix_set_value_t)dlsym(handle, "parasail_matrix_set_value");
        matrix_free = (free_t)dlsym(handle, "parasail_matrix_free");
        profile_free = (free_t)dlsym(handle, "parasail_profile_free");
        result_free = (free_t)dlsym(handle, "parasail_result_free");
        // The profile layout depends on vector width and element size, so the 8-bit profile goes
        // only with sw8 and the 16-bit profile only with sw16.
        profile8 = (profile_create_t)dlsym(handle, "parasail_profile_create_avx_256_8");
        profile16 = (profile_create_t)dlsym(handle, "parasail_profile_create_avx_256_16");
        sw8 = (sw_profile_t)dlsym(handle, "parasail_sw_striped_profile_avx2_256_8");
        sw16 = (sw_profile_t)dlsym(handle, "parasail_sw_striped_profile_avx2_256_16");
        get_score = (result_int_t)dlsym(handle, "parasail_result_get_score");
        is_saturated = (result_int_t)dlsym(handle, "parasail_result_is_saturated");
        return matrix_create && matrix_set_value && profile8 && profile16 && sw8 && sw16 && get_score && is_saturated;
    }
};

// Joins the lines of each record into one upper-case sequence and drops the headers. A record is
// stored when the next header arrives, so the last one needs the push after the loop. Records
// without residues are skipped, and a file that cannot be opened gives an empty vector, which main
// catches with its size check.
std::vector<std::string> readFasta(const char *path, size_t maxCount) {
    std::vector<std::string> seqs;
    std::ifstream in(path);
    std::string line, cur;
    while (std::getline(in, line) && seqs.size() < maxCount) {
        if (!line.empty() && line[0] == '>') {
            if (!cur.empty()) seqs.push_back(cur);
            cur.clear();
        } else {
            for (char &c : line)
                c = (char)toupper((unsigned char)c);
            cur += line;
        }
    }
    // The size is tested again because the loop may have ended on reaching maxCount, with the
    // current record beyond the limit.
    if (!cur.empty() && seqs.size() < maxCount) seqs.push_back(cur);
    return seqs;
}

double seconds(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

} // namespace

int main(int argc, char **argv) {
    const char *fasta = argc > 1 ? argv[1] : "/work/shared/data/bench/scope40/astral-40-2.07.fa";
    const size_t targetCount = argc > 2 ? (size_t)atol(argv[2]) : 2000;
    // The 400 extra sequences are meant for the query pool, so that queries do not come from the
    // targets.
    std::vector<std::string> all = readFasta(fasta, targetCount + 400);
    // At least 50 sequences guarantee that the subtraction of 20 below cannot wrap and that
    // targets and pool are both non-empty. With exactly 50 and the default count, 30 become
    // targets and 20 go to the pool.
    if (all.size() < 50) {
        fprintf(stderr, "Could not read sequences from %s\n", fasta);
        return 1;
    }
    const std::string matrixText =
        std::string("blosum62.out:") + std::string((const char *)blosum62_out, blosum62_out_len);
    SubstitutionMatrix m(matrixText.c_str(), 2.0f, 0.0f);
    const int A = m.alphabetSize;
    // Row-major copy of the scores, A entries per row, in the flat int8 form that both our engine
    // and the scalar reference take.
    std::vector<int8_t> mat((size_t)A * A);
    for (int i = 0; i < A; ++i)
        for (int j = 0; j < A; ++j)
            mat[(size_t)i * A + j] = (int8_t)m.scoreMatrix[i][j];

    // targets from the start of the file, queries cut from the sequences after them
    std::vector<std::string> targets(all.begin(), all.begin() + std::min(targetCount, all.size() - 20));
    std::string pool;
    for (size_t i = targets.size(); i < all.size(); ++i)
        pool += all[i];
    std::vector<std::vector<uint8_t>> tCodes;
    size_t residues = 0;
    size_t maxLen = 0;
    for (auto &t : targets) {
        std::vector<uint8_t> c(t.size());
        for (size_t i = 0; i < t.size(); ++i)
            c[i] = m.letterToCode[(unsigned char)t[i]];
        // The residue total times the query length is the number of matrix cells, the numerator of
        // every GCUPS figure in the table.
        residues += t.size();
        maxLen = std::max(maxLen, t.size());
        tCodes.push_back(c);
    }
    // parasail sees the letters mapped back from our codes, so both read the same residues
    std::vector<std::string> tLetters;
    for (auto &c : tCodes) {
        std::string s(c.size(), 'X');
        for (size_t i = 0; i < c.size(); ++i)
            s[i] = m.codeToLetter[c[i]];
        tLetters.push_back(s);
    }

    Parasail ps;
    const bool havePs = ps.load();
    void *psMatrix = nullptr;
    std::string alphabet;
    for (int i = 0; i < A; ++i)
        alphabet.push_back(m.codeToLetter[i]);
    if (havePs) {
        // The match and mismatch values 1 and -1 are placeholders: the loop below overwrites every
        // pair of the alphabet with our own scores. Letters are added in code order, so index i
        // means the same residue in both matrices.
        psMatrix = ps.matrix_create(alphabet.c_str(), 1, -1);
        for (int i = 0; i < A; ++i)
            for (int j = 0; j < A; ++j)
                ps.matrix_set_value(psMatrix, i, j, m.scoreMatrix[i][j]);
    } else {
        printf("parasail not found (libparasail.so): printing our engine only\n");
    }

    const int gapOpen = 11, gapExtend = 1;
    printf("targets: %zu sequences, %zu residues; BLOSUM62, gaps %d/%d; single thread\n", targets.size(), residues,
           gapOpen, gapExtend);
    printf("%8s %12s %12s %10s %12s %s\n", "qlen", "quelmo GCUPS", "parasail", "ratio", "mode2 GCUPS", "scores");
    // Sized for the longest target or the longest query (4096), whichever is greater, plus one.
    // The one object serves all query lengths and also the homolog section.
    SmithWaterman sw(std::max<size_t>(maxLen, 4096) + 1, A, false, 1.0f, 0);
    const int lengths[] = {64, 128, 256, 512, 1024, 2048, 4096};
    for (int ql : lengths) {
        std::vector<uint8_t> q((size_t)ql);
        std::string qLetters((size_t)ql, 'X');
        for (int i = 0; i < ql; ++i) {
            // Every query starts at the beginning of the pool, so a longer query extends the
            // shorter ones. The modulo repeats the pool when it has fewer residues than the query.
            q[i] = m.letterToCode[(unsigned char)pool[(size_t)i % pool.size()]];
            qLetters[i] = m.codeToLetter[q[i]];
        }
        std::vector<uint32_t> ours(targets.size());
        std::string bt;
        // repeat short queries so that every timing covers at least ~0.3 s
        const int reps = std::max(1, 4096 / ql / 2);
        // Huge start values let the first round set the minimum. psTime keeps this value when
        // parasail is absent, so it is printed only under havePs.
        double ourTime = 1e300, psTime = 1e300;
        size_t mismatches = 0;
        std::vector<int> theirs(targets.size());
        // the machine may be shared: alternate the engines and keep each one's best round
        for (int round = 0; round < 5; ++round) {
            auto t0 = std::chrono::steady_clock::now();
            for (int r = 0; r < reps; ++r) {
                // Building the profile is inside the timed region, as it is for parasail below, so
                // both engines pay for it once per repetition.
                sw.initQueryProfile(q.data(), nullptr, ql, 0, 0, mat.data(), nullptr);
                for (size_t t = 0; t < tCodes.size(); ++t) {
                    s_align a = sw.ssw_align(tCodes[t].data(), nullptr, nullptr, (int)tCodes[t].size(), bt, gapOpen,
                                             gapExtend, 0, 1e300, nullptr, 0, 0.0f, 0.0f, ql / 2, t);
                    // Each repetition overwrites the same scores; storing them allows the
                    // comparison with parasail after the rounds.
                    ours[t] = a.score;
                }
            }
            ourTime = std::min(ourTime, seconds(t0) / reps);

            if (havePs) {
                auto t1 = std::chrono::steady_clock::now();
                for (int r = 0; r < reps; ++r) {
                    void *p8 = ps.profile8(qLetters.c_str(), ql, psMatrix);
                    // The 16-bit profile is built only when a first target saturates 8 bits, and
                    // is then reused for the remaining targets of this repetition.
                    void *p16 = nullptr;
                    for (size_t t = 0; t < tLetters.size(); ++t) {
                        void *res = ps.sw8(p8, tLetters[t].c_str(), (int)tLetters[t].size(), gapOpen, gapExtend);
                        // A saturated 8-bit score is not the true one, so that result is released
                        // and the pair is aligned again at 16 bits. The time of both passes
                        // counts.
                        if (ps.is_saturated(res)) {
                            ps.result_free(res);
                            if (p16 == nullptr) p16 = ps.profile16(qLetters.c_str(), ql, psMatrix);
                            res = ps.sw16(p16, tLetters[t].c_str(), (int)tLetters[t].size(), gapOpen, gapExtend);
                        }
                        theirs[t] = ps.get_score(res);
                        ps.result_free(res);
                    }
                    ps.profile_free(p8);
                    if (p16) ps.profile_free(p16);
                }
                psTime = std::min(psTime, seconds(t1) / reps);
            }
        }
        // full alignment with path, for information
        auto t2 = std::chrono::steady_clock::now();
        sw.initQueryProfile(q.data(), nullptr, ql, 0, 0, mat.data(), nullptr);
        for (size_t t = 0; t < tCodes.size(); ++t) {
            // The path string is emptied so that each alignment starts with a fresh one.
            bt.clear();
            s_align a = sw.ssw_align(tCodes[t].data(), nullptr, nullptr, (int)tCodes[t].size(), bt, gapOpen, gapExtend,
                                     2, 1e300, nullptr, 0, 0.0f, 0.0f, ql / 2, t);
            // The caller owns the cigar array in this mode and has to release it for each target.
            delete[] a.cigar;
        }
        const double mode2Time = seconds(t2);
        // For example, 64 query residues against 500,000 target residues are 32 million cells;
        // done in 0.01 s that is 3.2 GCUPS. The product is taken in double.
        const double cells = (double)ql * (double)residues;
        if (havePs) {
            for (size_t t = 0; t < targets.size(); ++t)
                mismatches += (int)ours[t] != theirs[t];
        }
        // The ratio is parasail's time over ours, so values above 1 mean that our engine is
        // faster. The temporary string behind c_str() lives until the printf call has finished.
        printf("%8d %12.2f %12.2f %10.2f %12.2f %s\n", ql, cells / ourTime / 1e9, havePs ? cells / psTime / 1e9 : 0.0,
               havePs ? psTime / ourTime : 0.0, cells / mode2Time / 1e9,
               havePs ? (mismatches == 0 ? "equal" : (std::to_string(mismatches) + " differ").c_str()) : "-");
    }

    // homologous pairs: mutated copies of the query score far above 255, so
    // both engines rerun most pairs at 16 bits
    {
        const int ql = 512;
        std::vector<uint8_t> q((size_t)ql);
        std::string qLetters((size_t)ql, 'X');
        for (int i = 0; i < ql; ++i) {
            q[i] = m.letterToCode[(unsigned char)pool[(size_t)i % pool.size()]];
            qLetters[i] = m.codeToLetter[q[i]];
        }
        uint64_t state = 12345;
        // A 64-bit linear congruential generator with a fixed start value, so every run sees the
        // same homologs. The top 31 bits are returned because the low bits of such a generator
        // repeat with short periods.
        auto next = [&state]() {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            return (uint32_t)(state >> 33);
        };
        std::vector<std::vector<uint8_t>> homologs;
        std::vector<std::string> homologLetters;
        size_t cells = 0;
        for (int h = 0; h < 400; ++h) {
            std::vector<uint8_t> c;
            for (int i = 0; i < ql; ++i) {
                // One draw decides the fate of a position: 0-1 deletes it, 2-3 inserts a random
                // residue and then also replaces the original, 4-33 only replaces it, and 34-99
                // copies it. A random replacement can hit the original residue again, so the real
                // identity is slightly higher than the draw suggests.
                const uint32_t r = next() % 100;
                if (r < 2) continue;                                 // deletion
                if (r < 4) c.push_back((uint8_t)(next() % 20));      // insertion
                c.push_back(r < 34 ? (uint8_t)(next() % 20) : q[i]); // about 30 % substitutions
            }
            std::string l(c.size(), 'X');
            for (size_t i = 0; i < c.size(); ++i)
                l[i] = m.codeToLetter[c[i]];
            // Indels make the copies differ in length, so cells are summed per copy.
            cells += (size_t)ql * c.size();
            homologs.push_back(c);
            homologLetters.push_back(l);
        }
        std::string bt;
        double ourTime = 1e300, psTime = 1e300;
        for (int round = 0; round < 5; ++round) {
            auto t0 = std::chrono::steady_clock::now();
            sw.initQueryProfile(q.data(), nullptr, ql, 0, 0, mat.data(), nullptr);
            for (size_t t = 0; t < homologs.size(); ++t) {
                sw.ssw_align(homologs[t].data(), nullptr, nullptr, (int)homologs[t].size(), bt, gapOpen, gapExtend, 0,
                             1e300, nullptr, 0, 0.0f, 0.0f, ql / 2, t);
            }
            ourTime = std::min(ourTime, seconds(t0));
            if (havePs) {
                auto t1 = std::chrono::steady_clock::now();
                void *p8 = ps.profile8(qLetters.c_str(), ql, psMatrix);
                // Built up front, unlike in the table above, since most pairs here are expected to
                // need the 16-bit pass.
                void *p16 = ps.profile16(qLetters.c_str(), ql, psMatrix);
                for (size_t t = 0; t < homologLetters.size(); ++t) {
                    void *res =
                        ps.sw8(p8, homologLetters[t].c_str(), (int)homologLetters[t].size(), gapOpen, gapExtend);
                    if (ps.is_saturated(res)) {
                        ps.result_free(res);
                        res =
                            ps.sw16(p16, homologLetters[t].c_str(), (int)homologLetters[t].size(), gapOpen, gapExtend);
                    }
                    ps.result_free(res);
                }
                ps.profile_free(p8);
                ps.profile_free(p16);
                psTime = std::min(psTime, seconds(t1));
            }
        }
        printf("homologs (qlen 512, ~30%% substitutions, scores > 255): quelmo %.2f GCUPS, parasail %.2f GCUPS\n",
               (double)cells / ourTime / 1e9, havePs ? (double)cells / psTime / 1e9 : 0.0);
    }

    // scalar reference on a subset, for scale
    {
        std::vector<uint8_t> q(256);
        for (int i = 0; i < 256; ++i)
            q[i] = m.letterToCode[(unsigned char)pool[(size_t)i % pool.size()]];
        size_t cells = 0;
        auto t0 = std::chrono::steady_clock::now();
        // At most 200 targets, because the scalar code is much slower than the vector engines.
        for (size_t t = 0; t < std::min<size_t>(200, tCodes.size()); ++t) {
            SmithWatermanReference::align(q.data(), 256, tCodes[t].data(), (int)tCodes[t].size(), mat.data(), A,
                                          gapOpen, gapExtend, false);
            cells += 256 * tCodes[t].size();
        }
        // The clock is read while the arguments are evaluated, before anything is printed, so
        // output time is not counted.
        printf("scalar reference (qlen 256, score and start): %.3f GCUPS\n", (double)cells / seconds(t0) / 1e9);
    }
    // Released last, after all profiles made from it are gone.
    if (havePs) ps.matrix_free(psMatrix);
    return 0;
}
