// Shared body of the compress and decompress commands: copies a whole
// database into a new one whose entries are stored compressed or plain.
#ifndef QUELMO_DB_COMPRESSION_H
#define QUELMO_DB_COMPRESSION_H

struct Command;

int doCompression(int argc, const char **argv, const Command &command, bool compress);

#endif
