// profile2pssm: every profile as a table of its consensus letter and its 20
// scores per position.
#include "BaseMatrix.h"
#include "ProfileDump.h"
#include "Sequence.h"

namespace {
// Formats one profile as a text table, with a header of residue letters and then one row per
// position holding its number, consensus letter and scores. The ProfileDump driver calls it per
// profile.
void pssmBlock(std::string &out, unsigned int key, const Sequence &profile, const BaseMatrix &matrix, bool flatFile) {
    if (flatFile) {
        out.append("Query profile of sequence ");
        ProfileDump::appendInt(out, key);
        out.push_back('\n');
    }
    out.append("Pos\tCns");
    for (size_t aa = 0; aa < Sequence::PROFILE_AA_SIZE; aa++) {
        out.push_back('\t');
        out.push_back(matrix.codeToLetter[aa]);
    }
    out.push_back('\n');
    // A negative length would become a huge size_t, so it counts as 0 and leaves just the header.
    const size_t length = profile.length > 0 ? static_cast<size_t>(profile.length) : 0;
    for (size_t pos = 0; pos < length; pos++) {
        ProfileDump::appendInt(out, static_cast<long>(pos));
        out.push_back('\t');
        out.push_back(matrix.codeToLetter[profile.consensusCodes[pos]]);
        for (size_t aa = 0; aa < Sequence::PROFILE_AA_SIZE; aa++) {
            out.push_back('\t');
            // Scores are stored residue by residue: with length 100, residue 2 at position 5 is
            // element 205.
            ProfileDump::appendInt(out, profile.alignmentProfile[aa * length + pos]);
        }
        out.push_back('\n');
    }
}
} // namespace

int profile2pssm(int argc, const char **argv, const Command &command) {
    return ProfileDump::run(argc, argv, command, pssmBlock);
}
