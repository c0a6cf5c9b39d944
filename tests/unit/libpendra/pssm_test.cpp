// Query PSSM permutation on emulated devices: every configuration's permuted
// copy holds each converted score at its layout position and zeros elsewhere,
// so applying the layout backwards gives the query PSSM again.
#include "pssm.cuh"

#include "hpc_helpers/cuda_raiiwrappers.cuh"

#include "GpuTest.h"
#include "GpuTestUtil.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace trelvik;

namespace {

// Builds a random score table on the host, uploads it, has the device code permute and convert it,
// then reads the result back and compares it element by element. HostPssm holds the source,
// PSSM_2D_View describes its uploaded copy, and fromGpuPSSMView queues the permutation on a
// stream. That stream must be synchronised before expectRoundTrip reads the owner's storage. The
// owners are reused between layouts and query lengths, so the zero checks also catch scores left
// by an earlier run.
struct HostPssm {
    int rows = 21;
    int columns;
    int stride;
    std::vector<int> values;

    // Cells between columns and stride keep 12345, far outside the score range of -40 to 40, so a
    // permutation that reads past a row's end shows up as a wrong padding value. The size uses 21
    // directly and must agree with rows.
    HostPssm(int columns, int stride, unsigned seed) : columns(columns), stride(stride), values(21 * stride, 12345) {
        std::mt19937 gen(seed);
        std::uniform_int_distribution<int> score(-40, 40);
        for (int y = 0; y < rows; y++) {
            for (int c = 0; c < columns; c++) {
                values[y * stride + c] = score(gen);
            }
        }
    }
};

// Gives half, short, int and float one type to compare and print. Scores from -40 to 40 are exact
// in each of them.
template <class T> float asFloat(T v) {
    return static_cast<float>(v);
}

// Copies back numRows x paddedColumns elements of T and checks them against the source.
template <class T, class Owner>
void expectRoundTrip(const Owner &owner, const HostPssm &src, bool gapless, const std::string &name) {
    const size_t elements = static_cast<size_t>(owner.numRows) * owner.paddedColumns;
    std::vector<T> stored(elements);
    CUDACHECK(cudaMemcpy(stored.data(), owner.storage.data, elements * sizeof(T), cudaMemcpyDeviceToHost));
    std::vector<char> written(elements, 0);
    for (int y = 0; y < src.rows; y++) {
        for (int c = 0; c < src.columns; c++) {
            // The expected position comes from the same layout functions that the layout tests
            // check against worked tables.
            const int d = gapless ? gaplessPermutedColumn(c, owner.groupsize, owner.numRegs)
                                  : swPermutedColumn(c, owner.groupsize, owner.numRegs);
            const size_t pos = static_cast<size_t>(y) * owner.paddedColumns + d;
            // The source score takes the same conversion to T as the stored one before both become
            // float.
            ASSERT_EQ(asFloat(static_cast<T>(src.values[y * src.stride + c])), asFloat(stored[pos]))
                << name << " " << y << "," << c;
            written[pos] = 1;
        }
    }
    // Whatever no source column claimed is padding and must be zero, including the end of each row
    // and the gaps inside a tile.
    for (size_t i = 0; i < elements; i++) {
        if (!written[i]) {
            ASSERT_EQ(0.0f, asFloat(stored[i])) << name << " padding element " << i;
        }
    }
}

} // namespace

class GpuPssmPermutation : public GpuTest {};

TEST_F(GpuPssmPermutation, EveryLayoutRoundTrips) {
    struct Config {
        bool gapless;
        bool dpx;
        int groupsize, numRegs;
    };
    // The dpx flag selects integer elements (short for gapless, int for Smith-Waterman), otherwise
    // half and float are used.
    const Config configs[] = {{true, false, 4, 4},   {true, true, 4, 8},   {true, false, 16, 8}, {true, true, 8, 64},
                              {true, false, 16, 4},  {false, false, 4, 4}, {false, true, 4, 8},  {false, false, 16, 8},
                              {false, true, 32, 32}, {false, false, 8, 44}};
    CudaStream stream;
    GpuPermutedPSSMforGapless gapless;
    GpuPermutedPSSMforSW sw;
    for (const Config &cfg : configs) {
        const int W =
            cfg.gapless ? gaplessTileWidth(cfg.groupsize, cfg.numRegs) : swTileWidth(cfg.groupsize, cfg.numRegs);
        // The lengths cover a query shorter than a tile, a fixed 100, exactly one tile with no
        // padding, and three columns into a third tile.
        for (int columns : {5, 100, W, 2 * W + 3}) {
            // The stride is seven wider than the row, so code that takes columns for the stride
            // reads the wrong cells from row 1 on.
            HostPssm src(columns, columns + 7, static_cast<unsigned>(columns * 31 + W));
            gputest::DeviceArray<int> dev(src.values);
            PSSM_2D_View<int> view{21, columns, src.stride, dev.data()};
            std::string name = std::string(cfg.gapless ? "gapless " : "sw ") + (cfg.dpx ? "dpx " : "") +
                               std::to_string(cfg.groupsize) + "x" + std::to_string(cfg.numRegs) + " L" +
                               std::to_string(columns);
            if (cfg.gapless) {
                if (cfg.dpx) {
                    gapless.fromGpuPSSMView<short, 16>(view, cfg.groupsize, cfg.numRegs, stream.getStream());
                } else {
                    gapless.fromGpuPSSMView<__half, 16>(view, cfg.groupsize, cfg.numRegs, stream.getStream());
                }
                // The queued work must finish before the copy back, and before dev goes out of
                // scope at the end of the iteration.
                CUDACHECK(cudaStreamSynchronize(stream.getStream()));
                // Rounds up to whole tiles: with W = 32, 5 columns give 36 / 32 * 32 = 32 and 67
                // give 98 / 32 * 32 = 96.
                EXPECT_EQ((columns + W - 1) / W * W, gapless.paddedColumns) << name;
                EXPECT_EQ(columns, gapless.numColumns) << name;
                EXPECT_EQ(21, gapless.numRows) << name;
                if (cfg.dpx) {
                    expectRoundTrip<short>(gapless, src, true, name);
                } else {
                    expectRoundTrip<__half>(gapless, src, true, name);
                }
            } else {
                if (cfg.dpx) {
                    sw.fromGpuPSSMView<16, int>(view, cfg.groupsize, cfg.numRegs, stream.getStream());
                } else {
                    sw.fromGpuPSSMView<16, float>(view, cfg.groupsize, cfg.numRegs, stream.getStream());
                }
                CUDACHECK(cudaStreamSynchronize(stream.getStream()));
                EXPECT_EQ((columns + W - 1) / W * W, sw.paddedColumns) << name;
                if (cfg.dpx) {
                    expectRoundTrip<int>(sw, src, false, name);
                } else {
                    expectRoundTrip<float>(sw, src, false, name);
                }
            }
        }
    }
}

TEST_F(GpuPssmPermutation, StorageSizesAndShorterQueryReuse) {
    CudaStream stream;
    HostPssm longQuery(300, 300, 1), shortQuery(5, 5, 2);
    gputest::DeviceArray<int> devLong(longQuery.values), devShort(shortQuery.values);
    GpuPermutedPSSMforGapless gapless;
    gapless.fromGpuPSSMView<__half, 16>(PSSM_2D_View<int>{21, 300, 300, devLong.data()}, 4, 4, stream.getStream());
    // Capacity and address are noted after the long query, so the checks below can show that the
    // shorter one reuses the block.
    const size_t capacity = gapless.storage.capacity;
    const char *block = gapless.storage.data;
    // No wait is needed between the two permutations: they share a stream, which runs them in
    // order, and both uploads outlive it.
    gapless.fromGpuPSSMView<__half, 16>(PSSM_2D_View<int>{21, 5, 5, devShort.data()}, 4, 4, stream.getStream());
    CUDACHECK(cudaStreamSynchronize(stream.getStream()));
    EXPECT_EQ(32, gapless.paddedColumns);
    // 21 rows * 32 padded columns * 2 bytes per half.
    EXPECT_EQ(1344u, gapless.storage.size);
    EXPECT_EQ(capacity, gapless.storage.capacity);
    EXPECT_EQ(block, gapless.storage.data);
    // Row y holds its five scores at 0, 2, 4, 6, 8 and zeros elsewhere, although
    // the block held the longer query's scores before.
    expectRoundTrip<__half>(gapless, shortQuery, true, "short after long");

    GpuPermutedPSSMforGapless wide;
    HostPssm q100(100, 100, 3);
    gputest::DeviceArray<int> dev100(q100.values);
    wide.fromGpuPSSMView<short, 16>(PSSM_2D_View<int>{21, 100, 100, dev100.data()}, 16, 4, stream.getStream());
    EXPECT_EQ(128, wide.paddedColumns);
    // 21 * 128 * 2 bytes. Size and padding are known on the host as soon as the call returns, so
    // nothing is synchronised first.
    EXPECT_EQ(5376u, wide.storage.size);

    GpuPermutedPSSMforSW sw;
    sw.fromGpuPSSMView<16, float>(PSSM_2D_View<int>{21, 100, 100, dev100.data()}, 4, 8, stream.getStream());
    CUDACHECK(cudaStreamSynchronize(stream.getStream()));
    EXPECT_EQ(128, sw.paddedColumns);
    // 21 * 128 * 4 bytes, as the float elements are twice as wide as the short ones above.
    EXPECT_EQ(10752u, sw.storage.size);
    expectRoundTrip<float>(sw, q100, false, "sw 4x8 L100");
}

TEST_F(GpuPssmPermutation, ConversionsAndOddGroupError) {
    CudaStream stream;
    HostPssm src(4, 4, 4);
    // Halves between 2048 and 4096 are 2 apart, so 2049 is a tie and goes to the even neighbour.
    src.values[0] = 2049;  // nearest half is 2048
    src.values[1] = 70000; // short keeps the low 16 bits: 4464
    src.values[2] = -70000;
    src.values[3] = 16777217; // nearest float is 16777216
    gputest::DeviceArray<int> dev(src.values);
    PSSM_2D_View<int> view{21, 4, 4, dev.data()};

    GpuPermutedPSSMforGapless g;
    g.fromGpuPSSMView<__half, 16>(view, 4, 4, stream.getStream());
    // 128 halves are the first four padded rows of 32, a prefix of the 21 stored rows; the check
    // needs only element 0.
    std::vector<__half> halves(4 * 2 * 4 * 4);
    CUDACHECK(cudaStreamSynchronize(stream.getStream()));
    CUDACHECK(cudaMemcpy(halves.data(), g.storage.data, halves.size() * 2, cudaMemcpyDeviceToHost));
    EXPECT_EQ(2048.0f, static_cast<float>(halves[0]));

    g.fromGpuPSSMView<short, 16>(view, 4, 4, stream.getStream());
    std::vector<short> shorts(32);
    CUDACHECK(cudaStreamSynchronize(stream.getStream()));
    CUDACHECK(cudaMemcpy(shorts.data(), g.storage.data, shorts.size() * 2, cudaMemcpyDeviceToHost));
    // The gapless 4x4 layout puts column c at 2 * c, so source values 1 and 2 are found at 2 and
    // 4.
    EXPECT_EQ(4464, shorts[2]);
    EXPECT_EQ(-4464, shorts[4]);

    GpuPermutedPSSMforSW sw;
    sw.fromGpuPSSMView<16, float>(view, 4, 4, stream.getStream());
    std::vector<float> floats(16);
    CUDACHECK(cudaStreamSynchronize(stream.getStream()));
    CUDACHECK(cudaMemcpy(floats.data(), sw.storage.data, floats.size() * 4, cudaMemcpyDeviceToHost));
    // The Smith-Waterman 4x4 layout keeps the column order, so source value 3 stays at index 3.
    EXPECT_EQ(16777216.0f, floats[3]);

    GpuPermutedPSSMforGapless odd;
    try {
        // One group element with five registers gives an odd row length, which the gapless
        // layout's pairing of even and odd positions cannot hold.
        odd.fromGpuPSSMView<__half, 16>(view, 1, 5, stream.getStream());
        FAIL();
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ("GpuPermutedPSSMforGapless resize error. elements per row must be even", e.what());
    }
    // The refused layout must not be recorded: the fields still read zero after the exception.
    EXPECT_EQ(0, odd.numRegs);
    EXPECT_EQ(0, odd.paddedColumns);
}
