// createbintaxonomy and createbintaxmapping: the binary forms of a taxonomy
// and of a key-to-taxon mapping. Both are written under the staging name of
// their output with checked writes and renamed into place when complete, so a
// reader never maps a partial file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Command.h"
#include "Debug.h"
#include "FlatOutputFile.h"
#include "MappingReader.h"
#include "NcbiTaxonomy.h"
#include "Parameters.h"

namespace {
// A write that fails (a full disk) ends the process; the older file stays.
void writeWhole(const std::string &path, const char *first, size_t firstLength, const char *second,
                size_t secondLength) {
    FlatOutputFile output(path);
    FILE *out = output.open();
    if (fwrite(first, 1, firstLength, out) != firstLength ||
        (secondLength != 0 && fwrite(second, 1, secondLength, out) != secondLength)) {
        Debug(Debug::ERROR) << "Could not write to " << path << ": " << strerror(errno) << "\n";
        EXIT(EXIT_FAILURE);
    }
    output.close(out);
}
} // namespace

int createbintaxonomy(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, false, 0, 0);
    NcbiTaxonomy taxonomy(par.db1.path, par.db2.path, par.db3.path);
    std::pair<char *, size_t> image = NcbiTaxonomy::serialize(taxonomy);
    writeWhole(par.db4.path, image.first, image.second, nullptr, 0);
    free(image.first);
    EXIT(EXIT_SUCCESS);
}

int createbintaxmapping(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    MappingReader reader(par.db1.path, false);
    writeWhole(par.db2.path, reinterpret_cast<const char *>(MappingReader::magic), MappingReader::magicLength,
               reinterpret_cast<const char *>(reader.pairs), reader.pairCount * sizeof(MappingReader::Pair));
    return EXIT_SUCCESS;
}
