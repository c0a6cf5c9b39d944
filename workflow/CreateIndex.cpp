// createindex and createlinindex: the precomputed prefilter index <db>.idx
// (indexdb) or linear-search index <db>.linidx (kmerindexdb) of a database.
// For nucleotide databases the indexed sequences are made first: translated
// reading frames for translated searches, pieces for nucleotide searches.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "CommandCaller.h"
#include "Dbtype.h"
#include "Debug.h"
#include "FileUtil.h"
#include "Parameters.h"
#include "Prefiltering.h"
#include "SearchMode.h"
#include "WorkflowRun.h"

namespace {
void markExpert(std::initializer_list<const std::vector<QuelmoParameter *> *> lists) {
    for (const std::vector<QuelmoParameter *> *list : lists) {
        for (QuelmoParameter *option : *list) {
            option->addCategory(Parameters::CAT_EXPERT);
        }
    }
}

// "" for a database that is not nucleotide; nullptr when the search type is
// missing (after the warning).
const char *indexFlag(Parameters &par, const char *nucleotideFlag) {
    const int dbType = Dbtype::base(FileUtil::parseDbType(par.db1.path.c_str()));
    if (dbType != Dbtype::Nucleotide) {
        return "";
    }
    if (par.searchType == 0) {
        Debug(Debug::WARNING) << "Database " << par.db1.path << " is a nucleotide database. \n"
                              << "Please provide the parameter --search-type 2 (translated) or 3 (nucleotide)\n";
        return nullptr;
    }
    return (par.searchType == 2 || par.searchType == 4) ? "TRANSLATED" : nucleotideFlag;
}

// The index is written beside the database (db.idx, db.linidx): a folder
// it may not write is refused before the first step runs, as the easy
// workflows refuse their outputs.
void refuseUnwritableIndexFolder(const std::string &db, const std::string &indexer) {
    const std::string index = db + (indexer == "kmerindexdb" ? ".linidx" : ".idx");
    const std::string folder = FileUtil::dirName(index);
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        const int err = errno;
        Debug(Debug::ERROR) << "Cannot open " << index << " for writing: output directory " << folder
                            << " is not writable (" << strerror(err) << ")\n";
        EXIT(EXIT_FAILURE);
    }
}

bool isNucleotideSearch(Parameters &par) {
    return Dbtype::base(FileUtil::parseDbType(par.db1.path.c_str())) == Dbtype::Nucleotide && par.searchType == 3;
}
} // namespace

int createindex(Parameters &par, const Command &command, const std::string &indexer, const std::string &flag) {
    bool sensitivityGiven = false;
    for (const QuelmoParameter *option : par.createindex) {
        if (option->uniqid == par.PARAM_S.uniqid && option->wasSet) {
            sensitivityGiven = true;
        }
    }
    if (sensitivityGiven) {
        // The k-mer threshold then follows from -s.
        par.kScore = MultiParam<SeqProf<int>>(SeqProf<int>(2147483647, 2147483647));
    } else if (Dbtype::base(FileUtil::parseDbType(par.db1.path.c_str())) == Dbtype::Profile) {
        Debug(Debug::ERROR) << "Please adjust the sensitivity of your target profile index with -s.\n"
                               "Be aware that this searches can take huge amount of memory. \n";
        return EXIT_FAILURE;
    }

    refuseUnwritableIndexFolder(par.db1.path, indexer);
    CommandCaller caller;
    const std::string runDir = WorkflowRun::prepareRunDirectoryLast(par, command, par.createindex);
    caller.addVariable("INDEXER", indexer);
    caller.addSwitch("REMOVE_TMP", par.removeTmpFiles);
    caller.addSwitch("ORF_SKIP", par.translationMode == 1);
    par.translate = 1;
    if (par.translationMode == 1) {
        caller.addVariable("EXTRACT_FRAMES_PAR", par.createParameterString(par.extractframes));
    } else {
        caller.addVariable("ORF_PAR", par.createParameterString(par.extractorfs));
    }
    caller.addVariable("SPLIT_SEQ_PAR", par.createParameterString(par.splitsequence));
    caller.addVariable("INDEX_PAR",
                       par.createParameterString(indexer == "kmerindexdb" ? par.kmerindexdb : par.indexdb));
    for (const char *name : {"TRANSLATED", "NUCL", "LIN_NUCL"}) {
        caller.addVariable(name, flag == name ? "1" : nullptr);
    }
    WorkflowRun::runScript(caller, runDir, "createindex.sh", par.positionalArgs);
}

int createindex(int argc, const char **argv, const Command &command) {
    CommandCaller::refuseThreadBinding();
    Parameters &par = Parameters::getInstance();
    par.minLength = 30;
    par.maxLength = 32734;
    par.orfStartMode = 1;
    par.kScore = MultiParam<SeqProf<int>>(SeqProf<int>(0, 0));
    par.sensitivity = 7.5f;
    par.mask = 1;
    for (QuelmoParameter *option :
         {&par.PARAM_COV_MODE, &par.PARAM_C, &par.PARAM_MIN_SEQ_ID, &par.PARAM_MAX_SEQS, &par.PARAM_COMPRESSED}) {
        option->addCategory(Parameters::CAT_EXPERT);
    }
    markExpert({&par.splitsequence, &par.extractorfs});
    for (QuelmoParameter *option : {&par.PARAM_SPLIT, &par.PARAM_THREADS, &par.PARAM_V}) {
        option->removeCategory(Parameters::CAT_EXPERT);
    }
    par.parseParameters(argc, argv, command, true, 0, 0);
    if (!par.PARAM_STRAND.wasSet) {
        par.strand = 1;
    }
    if (isNucleotideSearch(par)) {
        if (!par.PARAM_K.wasSet) {
            par.kmerSize = 15;
        }
        setNuclPieceDefaults(&par);
        par.forwardFrames = (par.strand == 1 || par.strand == 2) ? "1" : "";
        par.reverseFrames = (par.strand == 0 || par.strand == 2) ? "1" : "";
    }
    par.printParameters(command.name, argc, argv, *command.options);
    const char *flag = indexFlag(par, "NUCL");
    if (flag == nullptr) {
        return EXIT_FAILURE;
    }
    // Before the run directory: a translated database is indexed as amino acids.
    const int dbType = Dbtype::base(FileUtil::parseDbType(par.db1.path.c_str()));
    const bool nucleotide = isNucleotideSearch(par);
    Prefiltering::checkIndexKmerSize(par, nucleotide || dbType != Dbtype::Nucleotide ? dbType : Dbtype::Aminoacid,
                                     nucleotide);
    return createindex(par, command, "indexdb", flag);
}

int createlinindex(int argc, const char **argv, const Command &command) {
    CommandCaller::refuseThreadBinding();
    Parameters &par = Parameters::getInstance();
    par.orfStartMode = 1;
    par.minLength = 30;
    par.maxLength = 32734;
    par.kScore = MultiParam<SeqProf<int>>(SeqProf<int>(0, 0));
    par.mask = 0;
    par.spacedKmerMode = 0;
    par.seedSubMat = MultiParam<NuclAA<std::string>>(NuclAA<std::string>("blosum62.out", "nucleotide.out"));
    for (QuelmoParameter *option : {&par.PARAM_COV_MODE, &par.PARAM_C, &par.PARAM_MIN_SEQ_ID, &par.PARAM_COMPRESSED}) {
        option->addCategory(Parameters::CAT_EXPERT);
    }
    markExpert({&par.extractorfs});
    par.PARAM_THREADS.removeCategory(Parameters::CAT_EXPERT);
    par.PARAM_V.removeCategory(Parameters::CAT_EXPERT);
    par.parseParameters(argc, argv, command, true, 0, 0);
    if (isNucleotideSearch(par)) {
        setNuclPieceDefaults(&par);
    }
    par.printParameters(command.name, argc, argv, *command.options);
    const char *flag = indexFlag(par, "LIN_NUCL");
    if (flag == nullptr) {
        return EXIT_FAILURE;
    }
    return createindex(par, command, "kmerindexdb", flag);
}
