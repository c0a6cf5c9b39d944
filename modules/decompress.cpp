// decompress: copies a database with compressed entries into a plain one
// (the shared body lives with compress).
#include "io/DbCompression.h"

#include "Command.h"

int decompress(int argc, const char **argv, const Command &command) {
    return doCompression(argc, argv, command, false);
}
