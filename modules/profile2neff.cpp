// profile2neff: every profile as one line of its per-position Neff values.
#include "ProfileDump.h"
#include "Sequence.h"

#include <cstdio>

namespace {
// Prints the Neff of each profile position with four decimals on one tab-separated line, under a
// title line in flat-file output; the ProfileDump driver calls it per profile.
void neffBlock(std::string &out, unsigned int key, const Sequence &profile, const BaseMatrix &, bool flatFile) {
    if (flatFile) {
        out.append("Neff_Ms of sequence ");
        ProfileDump::appendInt(out, key);
        out.push_back('\n');
    }
    char value[64];
    // Tabs go only between values, so a profile of length 0 yields an empty line.
    for (int pos = 0; pos < profile.length; pos++) {
        if (pos > 0) {
            out.push_back('\t');
        }
        const int n = snprintf(value, sizeof(value), "%0.4f", profile.neffPerPosition[pos]);
        out.append(value, static_cast<size_t>(n));
    }
    out.push_back('\n');
}
} // namespace

int profile2neff(int argc, const char **argv, const Command &command) {
    return ProfileDump::run(argc, argv, command, neffBlock);
}
