// The prefilter command: checks the database types of query and target (a
// precomputed index stands for its sequence database) and hands the search
// to Prefiltering.
#include "Command.h"
#include "Dbtype.h"
#include "Debug.h"
#include "FileUtil.h"
#include "Parameters.h"
#include "Prefiltering.h"
#include "PrefilteringIndexReader.h"
#include "QuelmoMPI.h"

// Reads both database types, rejects pairs the search cannot handle, and only then constructs
// Prefiltering and runs all splits into the third database. MPI is initialised before the
// parameters are parsed. Every refusal prints an error and returns a failure code before any
// search object exists.
int prefilter(int argc, const char **argv, const Command &command) {
    QuelmoMPI::init(argc, argv);
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);

    const int queryType = FileUtil::parseDbType(par.db1.path.c_str());
    int targetType = FileUtil::parseDbType(par.db2.path.c_str());
    // An index reports its own type, which would fit none of the pair rules below. Its metadata
    // holds the type of the indexed sequences, so that one replaces it here, and the same value is
    // later passed to Prefiltering.
    if (Dbtype::base(targetType) == Dbtype::Index) {
        DBReader<unsigned int> index(par.db2.path.c_str(), par.db2.indexPath.c_str(), par.threads,
                                     DBReader<unsigned int>::LoadData);
        index.open(DBReader<unsigned int>::OrderNatural);
        targetType = PrefilteringIndexReader::getMetadata(&index).seqType;
        index.close();
    }
    const int q = Dbtype::base(queryType);
    const int t = Dbtype::base(targetType);
    // An unknown type is caught before q and t are compared, since their base values mean nothing
    // for -1.
    if (queryType == -1 || targetType == -1) {
        Debug(Debug::ERROR)
            << "Please recreate your database or add a .dbtype file to your sequence/profile database.\n";
        return EXIT_FAILURE;
    }
    // A profile on one side is accepted; the search needs plain sequences on the other.
    if (q == Dbtype::Profile && t == Dbtype::Profile) {
        Debug(Debug::ERROR) << "Only the query OR the target database can be a profile database.\n";
        return EXIT_FAILURE;
    }
    if (q == Dbtype::Aminoacid && t == Dbtype::Nucleotide) {
        Debug(Debug::ERROR) << "The prefilter can not search amino acids against nucleotides. Something might got "
                               "wrong while createdb or createindex.\n";
        return EXIT_FAILURE;
    }
    if (q == Dbtype::Nucleotide && t == Dbtype::Aminoacid) {
        Debug(Debug::ERROR) << "The prefilter can not search nucleotides against amino acids. Something might got "
                               "wrong while createdb or createindex.\n";
        return EXIT_FAILURE;
    }
    Prefiltering pref(par.db1.path, par.db1.indexPath, par.db2.path, par.db2.indexPath, queryType, targetType, par);
    pref.runAllSplits(par.db3.path, par.db3.indexPath);
    return EXIT_SUCCESS;
}
