// profile2consensus and profile2repseq: a profile database back to an
// amino-acid database with the same keys, holding each profile's consensus or
// the sequence it was built around; the profile's companions are linked.
#include "BaseMatrix.h"
#include "ProfileDump.h"
#include "Sequence.h"

namespace {
void appendLetters(std::string &out, const unsigned char *codes, int length, const BaseMatrix &matrix) {
    for (int pos = 0; pos < length; pos++) {
        out.push_back(matrix.codeToLetter[codes[pos]]);
    }
    out.push_back('\n');
}

void consensusEntry(std::string &out, unsigned int, const Sequence &profile, const BaseMatrix &matrix, bool) {
    appendLetters(out, profile.consensusCodes, profile.length, matrix);
}

void representativeEntry(std::string &out, unsigned int, const Sequence &profile, const BaseMatrix &matrix, bool) {
    appendLetters(out, profile.codes, profile.length, matrix);
}
} // namespace

int profile2consensus(int argc, const char **argv, const Command &command) {
    return ProfileDump::runSequences(argc, argv, command, consensusEntry);
}

int profile2repseq(int argc, const char **argv, const Command &command) {
    return ProfileDump::runSequences(argc, argv, command, representativeEntry);
}
