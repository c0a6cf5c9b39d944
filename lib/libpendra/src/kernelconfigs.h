// Kernel configurations of the GPU scan: the (group size, registers) variant
// that serves each query tile width, one tuning table per GPU generation for
// the gapless filter and for Smith-Waterman with end positions, the pairs for
// which kernels are compiled, the optional text files that replace a table,
// and the four lists of available configurations an engine keeps.
#ifndef PENDRA_KERNELCONFIGS_H
#define PENDRA_KERNELCONFIGS_H

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace trelvik {

struct GaplessKernelConfig {
    // Where the kernel takes its zero score from.
    enum class Approach : int { hardcodedzero = 0, kernelparamzero = 1 };

    bool dpx = false; // short2 score pairs, else __half2
    int tilesize = 0;
    int groupsize = 0;
    int numRegs = 0;
    Approach approach = Approach::hardcodedzero;
};

struct SmithWatermanKernelConfig {
    enum class Approach : int { Unused = 999999 };

    bool dpx = false; // 32-bit int scores, else float
    int tilesize = 0;
    int groupsize = 0;
    int numRegs = 0;
    Approach approach = Approach::Unused;
};

bool operator==(const GaplessKernelConfig &a, const GaplessKernelConfig &b);
bool operator==(const SmithWatermanKernelConfig &a, const SmithWatermanKernelConfig &b);

std::string to_string(GaplessKernelConfig::Approach approach);
std::string to_string(SmithWatermanKernelConfig::Approach approach);

// A present path replaces the built-in table of that kind.
struct KernelConfigFilenames {
    std::optional<std::string> gaplessFile;
    std::optional<std::string> swFile;
};

std::vector<GaplessKernelConfig> getOptimalKernelConfigs_gapless_sm75();
std::vector<GaplessKernelConfig> getOptimalKernelConfigs_gapless_sm80();
std::vector<GaplessKernelConfig> getOptimalKernelConfigs_gapless_sm89();
std::vector<GaplessKernelConfig> getOptimalKernelConfigs_gapless_sm90();
std::vector<SmithWatermanKernelConfig> getOptimalKernelConfigs_SW_sm75();
std::vector<SmithWatermanKernelConfig> getOptimalKernelConfigs_SW_sm80();
std::vector<SmithWatermanKernelConfig> getOptimalKernelConfigs_SW_sm89();
std::vector<SmithWatermanKernelConfig> getOptimalKernelConfigs_SW_sm90();

// Tables of a compute capability: 7.5, 8.0 and 9.0 have their own, every
// other capability gets the 8.9 one.
std::vector<GaplessKernelConfig> getOptimalKernelConfigs_gapless(int ccMajor, int ccMinor);
std::vector<SmithWatermanKernelConfig> getOptimalKernelConfigs_SW(int ccMajor, int ccMinor);

// Compiled (groupsize, numRegs) pairs, groupsize ascending, then numRegs.
using GroupRegConfig = std::pair<int, int>;
std::vector<GroupRegConfig> getSupportedGroupRegConfigs_gapless_singletile();
std::vector<GroupRegConfig> getSupportedGroupRegConfigs_gapless_multitile();
std::vector<GroupRegConfig> getSupportedGroupRegConfigs_swendpos_singletile();
std::vector<GroupRegConfig> getSupportedGroupRegConfigs_swendpos_multitile();

// One row per line: tilesize groupsize numRegs dpx approach, single-space
// separated; empty lines and lines starting with '#' are skipped.
std::vector<GaplessKernelConfig> loadKernelConfigsFromFile_gapless(const std::string &filename);
std::vector<SmithWatermanKernelConfig> loadKernelConfigsFromFile_sw(const std::string &filename);

struct AvailableKernelConfigs {
    std::vector<GaplessKernelConfig> gapless_singletile;
    std::vector<GaplessKernelConfig> gapless_multitile;
    std::vector<SmithWatermanKernelConfig> sw_singletile;
    std::vector<SmithWatermanKernelConfig> sw_multitile;
};

// Filters each table (a file's rows, or the built-in table of the capability
// that firstDeviceCapability reports, asked once per kind without a file)
// through the compiled pairs; an empty list throws.
AvailableKernelConfigs makeAvailableKernelConfigs(const KernelConfigFilenames &filenames,
                                                  const std::function<std::pair<int, int>()> &firstDeviceCapability);

} // namespace trelvik

#endif
