// Throughput of the per-query profile hot paths: PSSM computation (columns/s) on a
// 1,000-column MSA of 5,000 rows, the MSA filter on the same MSA, the context
// pseudo-count engine (residues/s) and the one-time load of the context library.
// Usage: profile_bench [repetitions]   (default 3; the best run is reported)
#include "CSProfile.h"
#include "ContextLibrary.h"
#include "MsaFilter.h"
#include "MultipleAlignment.h"
#include "PSSMCalculator.h"
#include "SubstitutionMatrix.h"
#include "embedded_data.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// The synthetic MSA, the constructors of the measured objects and the rate calculations all use
// these two sizes, so changing one changes the work and the printed figures together.
const size_t COLUMNS = 1000;
const size_t ROWS = 5000;

// Times each run separately and keeps the shortest, which is the one least disturbed by other load
// on the machine. With zero or negative repetitions nothing runs and 1e30 comes back.
double bestSeconds(int repetitions, const std::function<void()> &work) {
    double best = 1e30;
    for (int r = 0; r < repetitions; r++) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

// Query-centred MSA: hits cover a random span of the query, about 40 % identical
// to it, with short internal gaps.
char **syntheticMsa(std::mt19937 &rng) {
    // The caller owns the rows and releases them with MultipleAlignment::deleteRows.
    char **rows = MultipleAlignment::initX(COLUMNS, ROWS);
    std::uniform_int_distribution<int> residue(0, 19);
    for (size_t j = 0; j < COLUMNS; j++) {
        // Row 0 is the query. It is filled first and without gaps, because the hits copy from it
        // and main uses its codes as array indices.
        rows[0][j] = static_cast<char>(residue(rng));
    }
    std::uniform_int_distribution<int> percent(0, 99);
    for (size_t r = 1; r < ROWS; r++) {
        const size_t start = rng() % (COLUMNS / 2);
        // start is at most 499, so the modulus is at least 451 and can't reach zero. The span is
        // at least 50 columns long and ends before the last column: start 499 gives lengths 50 to
        // 500, so j stays below 999.
        const size_t length = 50 + rng() % (COLUMNS - start - 50);
        for (size_t j = start; j < start + length; j++) {
            const int p = percent(rng);
            // Of the 100 values of p, 0 to 39 copy the query, 40 to 94 draw a random residue,
            // which can match by chance, and 95 to 99 place a gap.
            rows[r][j] = p < 40
                             ? rows[0][j]
                             : (p < 95 ? static_cast<char>(residue(rng)) : static_cast<char>(MultipleAlignment::GAP));
        }
    }
    return rows;
}

} // namespace

int main(int argc, char **argv) {
    const int repetitions = argc > 1 ? atoi(argv[1]) : 3;
    char *serialized = BaseMatrix::serialize(
        "blosum62.out", std::string(reinterpret_cast<const char *>(blosum62_out), blosum62_out_len));
    SubstitutionMatrix matrix(serialized, 2.0f, 0.0f);
    free(serialized);

    // Constructing and destroying the library both fall inside the timed call.
    const double load = bestSeconds(1, [] { ContextLibrary library; });
    printf("context library load: %.3f s\n", load);

    // The fixed seed gives repeated runs of the same build the same MSA, so their figures can be
    // compared.
    std::mt19937 rng(42);
    char **rows = syntheticMsa(rng);
    const char **msa = const_cast<const char **>(rows);
    const MultiParam<PseudoCounts> pca(PseudoCounts(1.1f, 1.4f));
    const MultiParam<PseudoCounts> pcb(PseudoCounts(4.1f, 5.8f));

    struct Variant {
        const char *name;
        int mode;
        bool wg;
    } variants[] = {
        {"PSSM position-specific weights, substitution pseudo counts", 0, false},
        {"PSSM global weights, substitution pseudo counts", 0, true},
        {"PSSM position-specific weights, context pseudo counts", 1, false},
    };
    for (const Variant &v : variants) {
        // The mode is fixed at construction while wg goes to each compute call, so every variant
        // gets its own calculator, built before the clock starts.
        PSSMCalculator calculator(&matrix, COLUMNS, ROWS, v.mode, pca, pcb);
        const double seconds =
            bestSeconds(repetitions, [&] { calculator.computePSSMFromMSA(ROWS, COLUMNS, msa, v.wg, 0.0f); });
        printf("%s: %.0f columns/s (%.3f s per %zu x %zu MSA)\n", v.name, COLUMNS / seconds, seconds, ROWS, COLUMNS);
    }

    {
        MsaFilter filter(COLUMNS, ROWS, &matrix, 11, 1);
        std::vector<const char *> order(ROWS);
        const double seconds = bestSeconds(repetitions, [&] {
            // The filter receives a writable pointer array, so it is refilled before each run to
            // start every repetition from the same rows in the same order. This copy is part of
            // the measured time.
            std::copy(msa, msa + ROWS, order.begin());
            filter.filter(ROWS, COLUMNS, 0, {0}, -20.0f, 90, 1000, 0, order.data(), true);
        });
        printf("MSA filter, default options: %.0f rows/s (%.3f s)\n", ROWS / seconds, seconds);
    }

    {
        CSProfile engine(COLUMNS);
        std::vector<unsigned char> sequence(COLUMNS);
        for (size_t j = 0; j < COLUMNS; j++) {
            sequence[j] = static_cast<unsigned char>(rows[0][j]);
        }
        const double seconds =
            bestSeconds(repetitions, [&] { engine.computeSequenceCs(sequence.data(), COLUMNS, 0.9f); });
        printf("context engine, sequence input: %.0f residues/s\n", COLUMNS / seconds);

        std::vector<float> counts(COLUMNS * ContextLibrary::ROW_SIZE, 0.0f);
        std::vector<float> neff(COLUMNS, 4.0f);
        for (size_t j = 0; j < COLUMNS; j++) {
            // Each column gets two residues with a count of 2, which add up to the 4.0 set in
            // neff. The second is the next code, wrapping at 20: residue 19 fills slots 19 and 0.
            counts[j * ContextLibrary::ROW_SIZE + sequence[j]] = 2.0f;
            counts[j * ContextLibrary::ROW_SIZE + (sequence[j] + 1) % 20] = 2.0f;
        }
        const double profileSeconds =
            bestSeconds(repetitions, [&] { engine.computeProfileCs(COLUMNS, counts.data(), neff.data(), 1.4f, 5.8f); });
        printf("context engine, count-profile input: %.0f residues/s\n", COLUMNS / profileSeconds);
    }
    // msa and the filter's order array point into these rows, so they are released only after the
    // last measurement.
    MultipleAlignment::deleteRows(rows);
    return 0;
}
