// Shared loop of the commands that turn every profile of a profile database
// into text: profile2pssm and profile2neff (one block per profile, into one
// flat file or, when asked, a database of text entries) and profile2consensus
// and profile2repseq (a sequence database).
#ifndef QUELMO_PROFILE_DUMP_H
#define QUELMO_PROFILE_DUMP_H

#include <string>

class BaseMatrix;
class Sequence;
struct Command;

namespace ProfileDump {

// Appends the block of one profile; `flatFile` adds its title line.
typedef void (*BlockWriter)(std::string &out, unsigned int key, const Sequence &profile, const BaseMatrix &matrix,
                            bool flatFile);

// Text dumps: a flat file unless --db-output is set.
int run(int argc, const char **argv, const Command &command, BlockWriter writeBlock);
// Sequence output: an amino-acid database with the input's keys and companions.
int runSequences(int argc, const char **argv, const Command &command, BlockWriter writeBlock);

void appendInt(std::string &out, long value);

} // namespace ProfileDump

#endif
