// translatenucs: every nucleotide entry translated from its first residue
// with one genetic code, keys and companion files kept. With --add-orf-stop
// the ORF header of each entry (as ORF extraction writes it) tells whether
// the ORF start and end are complete, and complete ends get a "*".
#include "seqtools/SequencePieces.h"

#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "FileUtil.h"
#include "Orf.h"
#include "Parameters.h"
#include "TranslateNucl.h"

#include <algorithm>
#include <climits>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {
// The output takes the input's companions as links. One that is a file of
// the output itself (ORFs extracted from the database now named as output
// link its .source) would become a link to itself, and the output's other
// companions would go: refused before anything is written.
void refuseCompanionsOfOutput(const std::string &input, const std::string &output) {
    const std::vector<std::string> outputFiles = dbFileSuffixes(DBFiles::Everything);
    for (const std::string &suffix : dbFileSuffixes(DBFiles::Companions)) {
        if (!FileUtil::fileExists((input + suffix).c_str())) {
            continue;
        }
        const std::string companion = FileUtil::getRealPathFromSymLink(input + suffix);
        for (const std::string &outSuffix : outputFiles) {
            const std::string file = output + outSuffix;
            struct stat st;
            if (lstat(file.c_str(), &st) != 0 || S_ISLNK(st.st_mode) ||
                FileUtil::getRealPathFromSymLink(file) != companion) {
                continue;
            }
            Debug(Debug::ERROR) << "Input companion " << input << suffix << " is the file " << file
                                << " of the output " << output
                                << ", which writing the output would replace. Choose another output name.\n";
            EXIT(EXIT_FAILURE);
        }
    }
}
} // namespace

int translatenucs(int argc, const char **argv, const Command &command) {
    SequencePieces::Reader input =
        SequencePieces::parseAndOpenInput(argc, argv, command, DBReader<unsigned int>::OrderByOffset);
    Parameters &par = Parameters::getInstance();
    refuseCompanionsOfOutput(par.db1.path, par.db2.path);
    DBReader<unsigned int> &reader = *input;
    SequencePieces::Reader headers;
    if (par.addOrfStop) {
        headers = SequencePieces::openReader(par.db1.headerPath, par.db1.headerIndexPath, par.threads,
                                             DBReader<unsigned int>::LoadData, DBReader<unsigned int>::OrderNatural);
    }

    const size_t entries = reader.getSize();
    const unsigned int threads =
        static_cast<unsigned int>(std::max<size_t>(1, std::min<size_t>(entries, std::max(1, par.threads))));
    DBWriter writer(par.db2.path.c_str(), par.db2.indexPath.c_str(), threads,
                    SequencePieces::writerMode(par.compressed), Dbtype::Aminoacid);
    writer.open();
    const TranslateNucl translateNucl(static_cast<TranslateNucl::GenCode>(par.translationTable));
    Debug::Progress progress(entries);
    const size_t maxResidues = par.maxSeqLen;

#pragma omp parallel num_threads(threads)
    {
        const unsigned int thread = SequencePieces::currentThread();
        std::vector<char> protein(maxResidues + 5);
#pragma omp for schedule(dynamic, 5)
        for (size_t id = 0; id < entries; ++id) {
            progress.updateProgress();
            const unsigned int key = reader.getDbKey(id);
            const char *bases = reader.getData(id, static_cast<int>(thread));
            if (bases[0] == '\0') {
                continue;
            }
            bool startStop = false;
            bool endStop = false;
            if (headers) {
                const char *header = headers->getDataByDBKey(key, static_cast<int>(thread));
                if (header == nullptr) {
                    Debug(Debug::ERROR) << "Entry " << key << " has no header in " << par.db1.headerPath << "\n";
                    EXIT(EXIT_FAILURE);
                }
                // Only a real ORF header says whether the ends are complete.
                const Orf::SequenceLocation location = Orf::parseOrfHeader(header);
                if (location.id != UINT_MAX) {
                    startStop = !location.hasIncompleteStart;
                    endStop = !location.hasIncompleteEnd;
                }
            }
            const size_t entryLength = reader.getEntryLen(id);
            size_t length = entryLength >= 2 ? entryLength - 2 : 0;
            if (length % 3 != 0) {
                Debug(Debug::WARNING) << "Nucleotide sequence entry " << key << " length (" << length
                                      << ") is not divisible by three. Adjust length to (length="
                                      << length - (length % 3) << ").\n";
                length -= length % 3;
            }
            if (length < 3) {
                Debug(Debug::WARNING) << "Nucleotide sequence entry " << key << " length (" << length
                                      << ") is too short. Skipping entry.\n";
                continue;
            }
            if (length > 3 * maxResidues) {
                Debug(Debug::WARNING) << "Nucleotide sequence entry " << key << " length (" << length
                                      << ") is too long. Trimming entry.\n";
                length = 3 * maxResidues;
            }
            char *out = protein.data();
            size_t n = 0;
            if (startStop) {
                out[n++] = '*';
            }
            n += SequencePieces::translateCodons(translateNucl, bases, length, out + n);
            if (endStop && out[n - 1] != '*') {
                out[n++] = '*';
            }
            out[n++] = '\n';
            writer.writeData(out, n, key, thread);
        }
    }
    // Linked while the input is open: its headers must be those of the version read.
    writer.linkCompanions(par.db1.path, DBFiles::Companions);
    writer.close(true, true);
    if (headers) {
        headers->close();
    }
    reader.close();
    return EXIT_SUCCESS;
}
