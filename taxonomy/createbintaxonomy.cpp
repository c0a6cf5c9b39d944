// createbintaxonomy and createbintaxmapping: the binary forms of a taxonomy
// and of a key-to-taxon mapping. Both write to a temporary name with checked
// writes and rename when complete, so a reader never maps a partial file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Command.h"
#include "Debug.h"
#include "MappingReader.h"
#include "NcbiTaxonomy.h"
#include "Parameters.h"

namespace {
// False (with the message printed) when any step fails; the temporary file is
// removed then.
bool writeWhole(const std::string &path, const char *first, size_t firstLength, const char *second,
                size_t secondLength) {
    const std::string temporary = path + ".tmp";
    FILE *out = fopen(temporary.c_str(), "w");
    if (out == nullptr) {
        Debug(Debug::ERROR) << "Could not open " << path << " for writing\n";
        return false;
    }
    const bool written = fwrite(first, 1, firstLength, out) == firstLength &&
                         (secondLength == 0 || fwrite(second, 1, secondLength, out) == secondLength);
    const bool flushed = fflush(out) == 0;
    const bool closed = fclose(out) == 0;
    if (!written || !flushed) {
        Debug(Debug::ERROR) << "Could not write to " << path << ": " << strerror(errno) << "\n";
    } else if (!closed) {
        Debug(Debug::ERROR) << "Cannot close " << path << "\n";
    } else if (rename(temporary.c_str(), path.c_str()) != 0) {
        Debug(Debug::ERROR) << "Could not write to " << path << ": " << strerror(errno) << "\n";
    } else {
        return true;
    }
    remove(temporary.c_str());
    return false;
}
} // namespace

int createbintaxonomy(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, false, 0, 0);
    NcbiTaxonomy taxonomy(par.db1.path, par.db2.path, par.db3.path);
    std::pair<char *, size_t> image = NcbiTaxonomy::serialize(taxonomy);
    const bool ok = writeWhole(par.db4.path, image.first, image.second, nullptr, 0);
    free(image.first);
    EXIT(ok ? EXIT_SUCCESS : EXIT_FAILURE);
}

int createbintaxmapping(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    MappingReader reader(par.db1.path, false);
    const bool ok =
        writeWhole(par.db2.path, reinterpret_cast<const char *>(MappingReader::magic), MappingReader::magicLength,
                   reinterpret_cast<const char *>(reader.pairs), reader.pairCount * sizeof(MappingReader::Pair));
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
