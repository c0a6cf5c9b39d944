// Command handler `clusthash`: links identical or nearly identical sequences
// of equal length (see HashClustering).
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "HashClustering.h"
#include "Parameters.h"
#include "ReducedMatrix.h"
#include "SubstitutionMatrix.h"

// Prepares the input, the optional reduced alphabet and the output for hashClustering, which does
// the actual linking. The command's own defaults are set before the arguments are parsed, so that
// values given by the user replace them.
int clusthash(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.alphSize = MultiParam<NuclAA<int>>(NuclAA<int>(3, 5));
    par.minSeqId = 0.99f;
    par.parseParameters(argc, argv, command, true, 0, 0);
    DBReader<unsigned int> reader(par.db1.path.c_str(), par.db1.indexPath.c_str(), par.threads,
                                  DBReader<unsigned int>::LoadData);
    reader.open(DBReader<unsigned int>::OrderByOffset);
    if (par.dbLoadMode != 2) {
        reader.readMmapedDataInMemory();
    }
    ReducedMatrix *reduced = nullptr;
    // For nucleotides the pointer stays null, which makes hashClustering hash letters on both
    // strands; the other types are hashed through the reduced alphabet.
    if (Dbtype::base(reader.getDbtype()) != Dbtype::Nucleotide) {
        SubstitutionMatrix full(par.subMat.values.aminoacids().c_str(), 2.0f, -0.2f);
        reduced = new ReducedMatrix(full.pairProbabilities, full.conditionalProbabilities, full.letterToCode,
                                    full.codeToLetter, full.alphabetSize, par.alphSize.values.aminoacids(), 2.0f);
    }
    DBWriter writer(par.db2.path.c_str(), par.db2.indexPath.c_str(), static_cast<unsigned int>(par.threads),
                    par.compressed, Dbtype::Alignment);
    writer.open();
    hashClustering(reader, writer, reduced, par.maxSeqLen, par.minSeqId, par.threads);
    // The writer is closed once all threads of hashClustering have finished writing.
    writer.close(false, true);
    reader.close();
    // Released only after hashing, which reads the matrix; deleting null does nothing.
    delete reduced;
    return 0;
}
