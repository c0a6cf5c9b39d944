// convertmsa: turns a Stockholm file (plain or gzip, e.g. a Pfam release) into
// an MSA database, one entry per alignment holding its rows as aligned FASTA.
// The input is streamed; only the alignment being read is held in memory.
#include "io/GzReader.h"
#include "io/StockholmReader.h"

#include "Command.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "Parameters.h"

#include <string>

int convertmsa(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);

    GzReader in(par.db1.path);
    if (in.failed) {
        Debug(Debug::ERROR) << "File " << par.db1.path << " not found!\n";
        return EXIT_FAILURE;
    }
    DBWriter writer(par.db2.path.c_str(), par.db2.indexPath.c_str(), 1,
                    par.compressed ? DBWriter::ModeCompressed : DBWriter::ModePlain, Dbtype::MSA);
    writer.open();
    Debug::Progress progress;

    StockholmReader stockholm(par.identifierField == 0 ? "ID" : "AC");
    unsigned int key = 0;
    std::string entry;
    entry.reserve(10 * 1024 * 1024);
    std::string line;
    size_t lineNumber = 0;
    while (in.getline(line)) {
        lineNumber++;
        switch (stockholm.addLine(line, entry)) {
        case StockholmReader::STARTED:
            progress.updateProgress();
            break;
        case StockholmReader::FINISHED:
            writer.writeData(entry.c_str(), entry.size(), key, 0);
            key++;
            break;
        case StockholmReader::RAGGED:
            Debug(Debug::ERROR) << "Alignment " << key << " of " << par.db1.path << " (ending in line " << lineNumber
                                << ") is ragged: " << stockholm.raggedRow() << "\n";
            EXIT(EXIT_FAILURE);
        case StockholmReader::OTHER:
            break;
        }
    }
    // The unfinished alignment is left out, but not in silence: a cut
    // download would otherwise pass for the whole file.
    if (stockholm.insideAlignment()) {
        Debug(Debug::WARNING) << "The last alignment of " << par.db1.path
                              << " has no \"//\" line and was left out: the file may be cut.\n";
    }
    // Input without a single complete alignment is not a Stockholm file; an
    // empty database would pass for a successful conversion.
    if (key == 0) {
        Debug(Debug::ERROR) << "No Stockholm alignment found in " << par.db1.path << "\n";
        EXIT(EXIT_FAILURE);
    }
    writer.close(false, true);
    return EXIT_SUCCESS;
}
