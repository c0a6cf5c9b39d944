// translateaa: every amino-acid entry written back as nucleotides, one fixed
// codon per residue: the first codon (bases in A C G T order, third base
// fastest) that the standard genetic code reads as that residue; X as NNN.
#include "seqtools/SequencePieces.h"

#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "Parameters.h"
#include "SubstitutionMatrix.h"
#include "TranslateNucl.h"

#include <cstring>
#include <string>

namespace {

// rows[c] holds the codon of residue code c (0..20, 20 = X).
void buildCodonTable(const SubstitutionMatrix &matrix, char rows[21][4]) {
    const TranslateNucl code(TranslateNucl::CANONICAL);
    const char bases[] = "ACGT";
    for (int c = 0; c < 21; ++c) {
        memcpy(rows[c], "NNN", 4);
    }
    for (int c = 0; c < 20; ++c) {
        bool found = false;
        for (int i = 0; i < 64 && !found; ++i) {
            const char codon[4] = {bases[i / 16], bases[(i / 4) % 4], bases[i % 4], '\0'};
            if (code.translateSingleCodon(codon) == matrix.codeToLetter[c]) {
                memcpy(rows[c], codon, 4);
                found = true;
            }
        }
    }
}

} // namespace

int translateaa(int argc, const char **argv, const Command &command) {
    SequencePieces::Reader input =
        SequencePieces::parseAndOpenInput(argc, argv, command, DBReader<unsigned int>::OrderByOffset);
    Parameters &par = Parameters::getInstance();
    DBReader<unsigned int> &reader = *input;
    DBWriter writer(par.db2.path.c_str(), par.db2.indexPath.c_str(), par.threads,
                    SequencePieces::writerMode(par.compressed), Dbtype::Nucleotide);
    writer.open();
    // --sub-mat is not an option here: the registry default, blosum62.
    const SubstitutionMatrix matrix(par.subMat.values.aminoacids().c_str(), 2.0f, 0.0f);
    char rows[21][4];
    buildCodonTable(matrix, rows);
    const int xCode = matrix.alphabetSize - 1;

    const size_t entries = reader.getSize();
#pragma omp parallel num_threads(par.threads)
    {
        const unsigned int thread = SequencePieces::currentThread();
        std::string text;
        text.reserve(10000);
#pragma omp for schedule(dynamic, 5)
        for (size_t id = 0; id < entries; ++id) {
            const char *residues = reader.getData(id, static_cast<int>(thread));
            const size_t length = reader.getEntryLen(id);
            text.clear();
            for (size_t i = 0; i < length && residues[i] != '\n' && residues[i] != '\0'; ++i) {
                int c = matrix.letterToCode[static_cast<unsigned char>(residues[i])];
                if (c < 0 || c > xCode) {
                    c = xCode;
                }
                text.append(rows[c < 20 ? c : 20], 3);
            }
            text.push_back('\n');
            writer.writeData(text.data(), text.size(), reader.getDbKey(id), thread);
        }
    }
    // Linked while the input is open: its headers must be those of the version read.
    writer.linkCompanions(par.db1.path, DBFiles::Companions);
    writer.close(true, true);
    reader.close();
    return EXIT_SUCCESS;
}
