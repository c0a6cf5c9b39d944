// masksequence: a copy of a sequence database soft-masked as the search
// masks it: residues that tantan (or the repeat and lower-case rules) would
// hide come out in lower case, all others in upper case. Keys and companion
// files stay the input's.
#include "seqtools/SequencePieces.h"

#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "Masker.h"
#include "NucleotideMatrix.h"
#include "Parameters.h"
#include "Sequence.h"
#include "SubstitutionMatrix.h"

#include <algorithm>
#include <memory>
#include <vector>

int masksequence(int argc, const char **argv, const Command &command) {
    SequencePieces::Reader input =
        SequencePieces::parseAndOpenInput(argc, argv, command, DBReader<unsigned int>::OrderNatural);
    Parameters &par = Parameters::getInstance();
    DBReader<unsigned int> &reader = *input;
    const int inputType = reader.getDbtype();
    if (Dbtype::base(inputType) != Dbtype::Nucleotide && Dbtype::base(inputType) != Dbtype::Aminoacid) {
        Debug(Debug::ERROR) << "Soft masking needs an amino-acid or nucleotide database; " << par.db1.path
                            << " is of type " << Dbtype::name(inputType) << "\n";
        EXIT(EXIT_FAILURE);
    }
    // --sub-mat is not an option here: the registry defaults.
    std::unique_ptr<BaseMatrix> matrix;
    if (Dbtype::base(inputType) == Dbtype::Nucleotide) {
        matrix.reset(new NucleotideMatrix(par.subMat.values.nucleotides().c_str(), 1.0f, 0.0f));
    } else {
        matrix.reset(new SubstitutionMatrix(par.subMat.values.aminoacids().c_str(), 2.0f, 0.0f));
    }
    const int sequenceType = Dbtype::base(inputType);
    DBWriter writer(par.db2.path.c_str(), par.db2.indexPath.c_str(), par.threads,
                    SequencePieces::writerMode(par.compressed), inputType);
    writer.open();
    size_t longest = 0;
    for (size_t id = 0; id < reader.getSize(); ++id) {
        longest = std::max(longest, reader.getEntryLen(id));
    }

#pragma omp parallel num_threads(par.threads)
    {
        const unsigned int thread = SequencePieces::currentThread();
        Masker masker(*matrix);
        Sequence sequence(std::max<size_t>(longest, 1), sequenceType, matrix.get(), 0, false, false);
        std::vector<unsigned char> letters(longest + 1);
#pragma omp for schedule(dynamic, 1)
        for (size_t id = 0; id < reader.getSize(); ++id) {
            const size_t stored = reader.getEntryLen(id);
            const size_t length = stored >= 2 ? stored - 2 : 0;
            const char *data = reader.getData(id, static_cast<int>(thread));
            sequence.mapSequence(id, reader.getDbKey(id), data, static_cast<unsigned int>(length));
            masker.maskSequence(sequence, par.mask != 0, par.maskProb, par.maskLowerCase != 0, par.maskNRepeat);
            std::copy(data, data + length, letters.begin());
            masker.applySoftmasking(letters.data(), sequence.codes, static_cast<unsigned int>(length));
            letters[length] = '\n';
            writer.writeData(reinterpret_cast<const char *>(letters.data()), length + 1, reader.getDbKey(id), thread);
        }
    }
    // Linked while the input is open: its headers must be those of the version read.
    writer.linkCompanions(par.db1.path, DBFiles::Companions);
    writer.close(true, true);
    reader.close();
    return EXIT_SUCCESS;
}
