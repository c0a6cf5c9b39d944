// Tuning tables and the available-config lists of the GPU scan.
#include "kernelconfigs.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace trelvik {

namespace {

// One table row as written in the tuning tables: groupsize x numRegs, dpx
// flag, and for the gapless kernels H (hardcodedzero) or K (kernelparamzero).
struct Row {
    int groupsize;
    int numRegs;
    bool dpx;
    // Only 'K' is tested for, so another letter gives hardcodedzero. The Smith-Waterman tables
    // write 0 here, which swTable does not read.
    char approach;
};

constexpr bool D = true;
constexpr bool N = false;

// Derives the tile size as 2 x groupsize x numRegs, so {4, 4} covers 32 query positions and {16,
// 48} covers 1536. This is twice what swTable gives for the same pair. Row order is kept, and
// chooseKernelConfig relies on it.
std::vector<GaplessKernelConfig> gaplessTable(const std::vector<Row> &rows) {
    std::vector<GaplessKernelConfig> out;
    for (const Row &r : rows) {
        out.push_back({r.dpx, 2 * r.groupsize * r.numRegs, r.groupsize, r.numRegs,
                       r.approach == 'K' ? GaplessKernelConfig::Approach::kernelparamzero
                                         : GaplessKernelConfig::Approach::hardcodedzero});
    }
    return out;
}

// The tile size here is groupsize x numRegs without the factor 2: {4, 4} gives 16 and {32, 32}
// gives 1024.
std::vector<SmithWatermanKernelConfig> swTable(const std::vector<Row> &rows) {
    std::vector<SmithWatermanKernelConfig> out;
    for (const Row &r : rows) {
        out.push_back(
            {r.dpx, r.groupsize * r.numRegs, r.groupsize, r.numRegs, SmithWatermanKernelConfig::Approach::Unused});
    }
    return out;
}

// Each single space separates, so two spaces in a row yield an empty field between them. The
// result holds at least one field, even for an empty line.
std::vector<std::string> splitAtSpaces(const std::string &line) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        size_t pos = line.find(' ', start);
        // For the last field pos is npos; the count is then far too large and substr cuts it at
        // the end of the line.
        fields.push_back(line.substr(start, pos - start));
        if (pos == std::string::npos) {
            return fields;
        }
        start = pos + 1;
    }
}

// Reads one config per line as tilesize, groupsize, numRegs, dpx and approach. Unlike the built-in
// tables, the tile size is taken from the file and not derived. Lines are kept in file order
// without sorting, so the file must list ascending tile sizes: chooseKernelConfig takes the first
// single tile that covers the query, and with 1024 listed before 256 a query of length 100 would
// get 1024.
template <class Config> std::vector<Config> loadKernelConfigs(const std::string &filename) {
    std::ifstream in(filename);
    if (!in) {
        throw std::runtime_error("could not open file " + filename);
    }
    std::vector<Config> configs;
    std::string line;
    while (std::getline(in, line)) {
        // A comment is recognised only by '#' in the first column.
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> f = splitAtSpaces(line);
        // Fields after the fifth are ignored. A field that does not start with a number, such as
        // the empty one between two spaces, makes std::stoi throw its own exception instead of
        // this one.
        if (f.size() < 5) {
            throw std::runtime_error("error parsing kernel configs file");
        }
        Config c;
        c.tilesize = std::stoi(f[0]);
        c.groupsize = std::stoi(f[1]);
        c.numRegs = std::stoi(f[2]);
        c.dpx = std::stoi(f[3]) != 0;
        // The file stores the enumerator's numeric value, so reordering the enumerators would
        // change the meaning of existing files. The number is not checked against the named
        // values.
        c.approach = static_cast<typename Config::Approach>(std::stoi(f[4]));
        configs.push_back(c);
    }
    return configs;
}

// Narrows a table to the pairs in supported, keeping the table's order and not that of supported;
// the ascending tile sizes therefore survive the filter.
template <class Config>
std::vector<Config> filterBySupported(const std::vector<Config> &table, const std::vector<GroupRegConfig> &supported,
                                      const char *emptyMessage) {
    std::vector<Config> out;
    for (const Config &c : table) {
        // Only groupsize and numRegs decide; dpx, approach and tilesize pass through as they are.
        if (std::find(supported.begin(), supported.end(), GroupRegConfig(c.groupsize, c.numRegs)) != supported.end()) {
            out.push_back(c);
        }
    }
    // An empty list would leave chooseKernelConfig nothing to pick from, so this fails at setup
    // instead of at the first query that needs the list.
    if (out.empty()) {
        throw std::runtime_error(emptyMessage);
    }
    return out;
}

// Builds the cross product of group sizes and register counts in steps of 4, both ends included:
// {8, 16} with 4 to 64 gives 2 x 16 = 32 pairs.
std::vector<GroupRegConfig> pairs(const std::vector<int> &groupsizes, int firstRegs, int lastRegs) {
    std::vector<GroupRegConfig> out;
    for (int g : groupsizes) {
        for (int r = firstRegs; r <= lastRegs; r += 4) {
            out.emplace_back(g, r);
        }
    }
    return out;
}

} // namespace

// Configs that share a tile size but differ in dpx or approach count as different.
bool operator==(const GaplessKernelConfig &a, const GaplessKernelConfig &b) {
    return a.dpx == b.dpx && a.tilesize == b.tilesize && a.groupsize == b.groupsize && a.numRegs == b.numRegs &&
           a.approach == b.approach;
}

bool operator==(const SmithWatermanKernelConfig &a, const SmithWatermanKernelConfig &b) {
    return a.dpx == b.dpx && a.tilesize == b.tilesize && a.groupsize == b.groupsize && a.numRegs == b.numRegs &&
           a.approach == b.approach;
}

std::string to_string(GaplessKernelConfig::Approach approach) {
    switch (approach) {
    case GaplessKernelConfig::Approach::hardcodedzero:
        return "hardcodedzero";
    case GaplessKernelConfig::Approach::kernelparamzero:
        return "kernelparamzero";
    }
    // Reached for a value that matches no enumerator, which the unchecked cast in
    // loadKernelConfigs can produce from a file.
    return "to_string: missing case for GaplessKernelConfig::Approach";
}

std::string to_string(SmithWatermanKernelConfig::Approach approach) {
    if (approach == SmithWatermanKernelConfig::Approach::Unused) {
        return "Unused";
    }
    return "to_string: missing case for SmithWatermanKernelConfig::Approach";
}

// Tile sizes rise from 32 to 1536, and each size appears once: 192 is covered by {8, 12}, so {4,
// 24} is left out. A new row must go at its place by tile size, here and in the other tables. A
// query of length 300 skips the 288 tile of {4, 36} and takes the 320 tile of {8, 20}.
std::vector<GaplessKernelConfig> getOptimalKernelConfigs_gapless_sm75() {
    return gaplessTable({{4, 4, N, 'H'},   {4, 8, N, 'H'},   {4, 12, N, 'H'},  {4, 16, N, 'H'},  {4, 20, N, 'H'},
                         {8, 12, N, 'H'},  {4, 28, N, 'H'},  {8, 16, N, 'H'},  {4, 36, N, 'H'},  {8, 20, N, 'H'},
                         {4, 44, N, 'H'},  {16, 12, N, 'H'}, {4, 52, N, 'H'},  {8, 28, N, 'H'},  {4, 60, N, 'H'},
                         {16, 16, N, 'H'}, {8, 36, N, 'H'},  {16, 20, N, 'H'}, {8, 44, N, 'H'},  {16, 24, N, 'H'},
                         {8, 52, N, 'H'},  {16, 28, N, 'H'}, {8, 60, N, 'H'},  {16, 32, N, 'H'}, {16, 36, N, 'H'},
                         {16, 40, N, 'H'}, {16, 44, N, 'H'}, {16, 48, N, 'H'}});
}

// Uses groupsize 4 up to tile size 512, groupsize 8 from 576 to 1024 and groupsize 16 from 1152 to
// 2048. The groupsize 4 rows serve single-tile scans only, as the multi-tile filter drops them.
std::vector<GaplessKernelConfig> getOptimalKernelConfigs_gapless_sm80() {
    return gaplessTable({{4, 4, N, 'K'},   {4, 8, N, 'H'},   {4, 12, N, 'K'},  {4, 16, N, 'K'},  {4, 20, N, 'K'},
                         {4, 24, N, 'K'},  {4, 28, N, 'K'},  {4, 32, N, 'K'},  {4, 36, N, 'K'},  {4, 40, N, 'K'},
                         {4, 44, N, 'K'},  {4, 48, N, 'K'},  {4, 52, N, 'K'},  {4, 56, N, 'H'},  {4, 60, N, 'H'},
                         {4, 64, N, 'H'},  {8, 36, N, 'K'},  {8, 40, N, 'H'},  {8, 44, N, 'H'},  {8, 48, N, 'K'},
                         {8, 52, N, 'H'},  {8, 56, N, 'K'},  {8, 60, N, 'H'},  {8, 64, N, 'H'},  {16, 36, N, 'K'},
                         {16, 40, N, 'H'}, {16, 44, N, 'K'}, {16, 48, N, 'K'}, {16, 52, N, 'H'}, {16, 56, N, 'H'},
                         {16, 60, N, 'K'}, {16, 64, N, 'K'}});
}

// Has the same pairs in the same order as the sm80 table; only the approach letters differ.
std::vector<GaplessKernelConfig> getOptimalKernelConfigs_gapless_sm89() {
    return gaplessTable({{4, 4, N, 'K'},   {4, 8, N, 'K'},   {4, 12, N, 'K'},  {4, 16, N, 'K'},  {4, 20, N, 'H'},
                         {4, 24, N, 'K'},  {4, 28, N, 'H'},  {4, 32, N, 'H'},  {4, 36, N, 'H'},  {4, 40, N, 'H'},
                         {4, 44, N, 'H'},  {4, 48, N, 'K'},  {4, 52, N, 'H'},  {4, 56, N, 'K'},  {4, 60, N, 'K'},
                         {4, 64, N, 'H'},  {8, 36, N, 'K'},  {8, 40, N, 'K'},  {8, 44, N, 'K'},  {8, 48, N, 'K'},
                         {8, 52, N, 'K'},  {8, 56, N, 'K'},  {8, 60, N, 'H'},  {8, 64, N, 'H'},  {16, 36, N, 'H'},
                         {16, 40, N, 'H'}, {16, 44, N, 'K'}, {16, 48, N, 'K'}, {16, 52, N, 'H'}, {16, 56, N, 'H'},
                         {16, 60, N, 'K'}, {16, 64, N, 'H'}});
}

// Sets dpx on every row except {4, 16} and {16, 64}. The switch to the next group size comes
// earlier than in the sm80 table, at {8, 32} and {16, 32}.
std::vector<GaplessKernelConfig> getOptimalKernelConfigs_gapless_sm90() {
    return gaplessTable({{4, 4, D, 'K'},   {4, 8, D, 'K'},   {4, 12, D, 'K'},  {4, 16, N, 'K'},  {4, 20, D, 'K'},
                         {4, 24, D, 'K'},  {4, 28, D, 'K'},  {4, 32, D, 'K'},  {4, 36, D, 'K'},  {4, 40, D, 'K'},
                         {4, 44, D, 'K'},  {4, 48, D, 'K'},  {4, 52, D, 'K'},  {4, 56, D, 'K'},  {4, 60, D, 'K'},
                         {8, 32, D, 'K'},  {8, 36, D, 'K'},  {8, 40, D, 'K'},  {8, 44, D, 'K'},  {8, 48, D, 'K'},
                         {8, 52, D, 'K'},  {8, 56, D, 'K'},  {8, 60, D, 'K'},  {16, 32, D, 'K'}, {16, 36, D, 'K'},
                         {16, 40, D, 'K'}, {16, 44, D, 'K'}, {16, 48, D, 'K'}, {16, 52, D, 'K'}, {16, 56, D, 'K'},
                         {16, 60, D, 'K'}, {16, 64, N, 'H'}});
}

// Tile sizes end at 768 with {32, 24}, so with this table longer queries go to the multi-tile
// list, while the other Smith-Waterman tables reach 1024.
std::vector<SmithWatermanKernelConfig> getOptimalKernelConfigs_SW_sm75() {
    return swTable({{4, 4, N, 0},   {4, 8, N, 0},   {4, 12, N, 0},  {4, 16, N, 0},  {4, 20, N, 0},  {4, 24, N, 0},
                    {4, 28, N, 0},  {8, 16, N, 0},  {4, 36, N, 0},  {8, 20, N, 0},  {4, 44, N, 0},  {8, 24, N, 0},
                    {8, 28, N, 0},  {16, 16, N, 0}, {8, 36, N, 0},  {16, 20, N, 0}, {8, 44, N, 0},  {16, 24, N, 0},
                    {16, 28, N, 0}, {32, 16, N, 0}, {16, 36, N, 0}, {32, 20, N, 0}, {16, 44, N, 0}, {32, 24, N, 0}});
}

// Contains all eleven pairs that the multi-tile filter accepts.
std::vector<SmithWatermanKernelConfig> getOptimalKernelConfigs_SW_sm80() {
    return swTable({{4, 4, N, 0},   {4, 8, N, 0},   {4, 12, N, 0},  {4, 16, N, 0},  {4, 20, N, 0},  {4, 24, N, 0},
                    {4, 28, N, 0},  {8, 16, N, 0},  {4, 36, N, 0},  {8, 20, N, 0},  {4, 44, N, 0},  {8, 24, N, 0},
                    {8, 28, N, 0},  {8, 32, N, 0},  {8, 36, N, 0},  {16, 20, N, 0}, {8, 44, N, 0},  {16, 24, N, 0},
                    {16, 28, N, 0}, {16, 32, N, 0}, {16, 36, N, 0}, {32, 20, N, 0}, {16, 44, N, 0}, {32, 24, N, 0},
                    {32, 28, N, 0}, {32, 32, N, 0}});
}

// Covers the same tile sizes as the sm80 table with some pairs split differently: 128 is {4, 32}
// instead of {8, 16}, and 256 is {16, 16} instead of {8, 32}.
std::vector<SmithWatermanKernelConfig> getOptimalKernelConfigs_SW_sm89() {
    return swTable({{4, 4, N, 0},   {4, 8, N, 0},   {4, 12, N, 0},  {4, 16, N, 0},  {4, 20, N, 0},  {4, 24, N, 0},
                    {4, 28, N, 0},  {4, 32, N, 0},  {4, 36, N, 0},  {4, 40, N, 0},  {4, 44, N, 0},  {8, 24, N, 0},
                    {8, 28, N, 0},  {16, 16, N, 0}, {8, 36, N, 0},  {16, 20, N, 0}, {8, 44, N, 0},  {16, 24, N, 0},
                    {16, 28, N, 0}, {32, 16, N, 0}, {16, 36, N, 0}, {32, 20, N, 0}, {16, 44, N, 0}, {32, 24, N, 0},
                    {32, 28, N, 0}, {32, 32, N, 0}});
}

// Again the sm80 tile sizes, here with dpx on every row. Size 320 is {8, 40}, which the multi-tile
// filter does not accept, so that size is available for single tiles only.
std::vector<SmithWatermanKernelConfig> getOptimalKernelConfigs_SW_sm90() {
    return swTable({{4, 4, D, 0},   {4, 8, D, 0},   {4, 12, D, 0},  {4, 16, D, 0},  {4, 20, D, 0},  {4, 24, D, 0},
                    {4, 28, D, 0},  {4, 32, D, 0},  {4, 36, D, 0},  {4, 40, D, 0},  {4, 44, D, 0},  {8, 24, D, 0},
                    {8, 28, D, 0},  {8, 32, D, 0},  {8, 36, D, 0},  {8, 40, D, 0},  {8, 44, D, 0},  {16, 24, D, 0},
                    {16, 28, D, 0}, {16, 32, D, 0}, {16, 36, D, 0}, {16, 40, D, 0}, {16, 44, D, 0}, {32, 24, D, 0},
                    {32, 28, D, 0}, {32, 32, D, 0}});
}

// Matches the compute capability exactly, not by range: 7.5, 8.0 and 9.0 have their own tables,
// and any other value, such as 8.6, gets the sm89 table.
std::vector<GaplessKernelConfig> getOptimalKernelConfigs_gapless(int ccMajor, int ccMinor) {
    if (ccMajor == 7 && ccMinor == 5) {
        return getOptimalKernelConfigs_gapless_sm75();
    }
    if (ccMajor == 8 && ccMinor == 0) {
        return getOptimalKernelConfigs_gapless_sm80();
    }
    if (ccMajor == 9 && ccMinor == 0) {
        return getOptimalKernelConfigs_gapless_sm90();
    }
    return getOptimalKernelConfigs_gapless_sm89();
}

// Follows the same exact matching and sm89 fallback as the gapless selector.
std::vector<SmithWatermanKernelConfig> getOptimalKernelConfigs_SW(int ccMajor, int ccMinor) {
    if (ccMajor == 7 && ccMinor == 5) {
        return getOptimalKernelConfigs_SW_sm75();
    }
    if (ccMajor == 8 && ccMinor == 0) {
        return getOptimalKernelConfigs_SW_sm80();
    }
    if (ccMajor == 9 && ccMinor == 0) {
        return getOptimalKernelConfigs_SW_sm90();
    }
    return getOptimalKernelConfigs_SW_sm89();
}

// Accepts 48 pairs, which include every row of the built-in gapless tables; the filter can
// therefore drop rows only from a table read from a file.
std::vector<GroupRegConfig> getSupportedGroupRegConfigs_gapless_singletile() {
    return pairs({4, 8, 16}, 4, 64);
}

std::vector<GroupRegConfig> getSupportedGroupRegConfigs_gapless_multitile() {
    return pairs({8, 16}, 4, 64);
}

// Groupsize 32 stops at 32 registers while the smaller sizes go to 44, so {16, 44} passes and {32,
// 36} does not.
std::vector<GroupRegConfig> getSupportedGroupRegConfigs_swendpos_singletile() {
    std::vector<GroupRegConfig> out = pairs({4, 8, 16}, 4, 44);
    std::vector<GroupRegConfig> wide = pairs({32}, 4, 32);
    out.insert(out.end(), wide.begin(), wide.end());
    return out;
}

// The tile sizes run from 192 to 896. {32, 32} is not among them, so the 1024 tile is used only
// for queries that fit in a single tile.
std::vector<GroupRegConfig> getSupportedGroupRegConfigs_swendpos_multitile() {
    return {{8, 24}, {8, 28}, {8, 32}, {8, 36}, {16, 20}, {16, 24}, {16, 28}, {16, 32}, {32, 20}, {32, 24}, {32, 28}};
}

std::vector<GaplessKernelConfig> loadKernelConfigsFromFile_gapless(const std::string &filename) {
    return loadKernelConfigs<GaplessKernelConfig>(filename);
}

std::vector<SmithWatermanKernelConfig> loadKernelConfigsFromFile_sw(const std::string &filename) {
    return loadKernelConfigs<SmithWatermanKernelConfig>(filename);
}

// Fills four lists from two tables, one gapless and one Smith-Waterman, each filtered once for
// single-tile and once for multi-tile use. A file replaces its whole built-in table and must
// supply at least one supported pair for both uses: a gapless file with groupsize 4 only passes
// the first filter and throws at the second.
AvailableKernelConfigs makeAvailableKernelConfigs(const KernelConfigFilenames &filenames,
                                                  const std::function<std::pair<int, int>()> &firstDeviceCapability) {
    AvailableKernelConfigs out;
    std::vector<GaplessKernelConfig> gapless;
    if (filenames.gaplessFile) {
        gapless = loadKernelConfigsFromFile_gapless(*filenames.gaplessFile);
    } else {
        // Called only when a table has no file, so with both files given no device is asked for
        // its capability. The pair is read as major, then minor.
        std::pair<int, int> cc = firstDeviceCapability();
        gapless = getOptimalKernelConfigs_gapless(cc.first, cc.second);
    }
    out.gapless_singletile = filterBySupported(gapless, getSupportedGroupRegConfigs_gapless_singletile(),
                                               "availableKernelConfigs_gapless_singletile is empty");
    out.gapless_multitile = filterBySupported(gapless, getSupportedGroupRegConfigs_gapless_multitile(),
                                              "availableKernelConfigs_gapless_multitile is empty");

    std::vector<SmithWatermanKernelConfig> sw;
    if (filenames.swFile) {
        sw = loadKernelConfigsFromFile_sw(*filenames.swFile);
    } else {
        std::pair<int, int> cc = firstDeviceCapability();
        sw = getOptimalKernelConfigs_SW(cc.first, cc.second);
    }
    out.sw_singletile = filterBySupported(sw, getSupportedGroupRegConfigs_swendpos_singletile(),
                                          "availableKernelConfigs_sw_singletile is empty");
    out.sw_multitile = filterBySupported(sw, getSupportedGroupRegConfigs_swendpos_multitile(),
                                         "availableKernelConfigs_sw_multitile is empty");
    return out;
}

} // namespace trelvik
