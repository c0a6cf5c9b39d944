// Checks of a module's positional arguments against its argument descriptors
// before the module does any work: inputs must exist, have an accepted type
// and bring the companion files the module opens; an output that would
// overwrite an input file is refused; existing outputs are announced; a
// missing output directory is created.
#include <regex.h>
#include <sys/stat.h>

#include "Dbtype.h"
#include "Debug.h"
#include "FileUtil.h"
#include "Parameters.h"

int compileRegex(regex_t *regex, const char *pattern);

namespace {
bool entryExists(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool looksLikeUri(const std::string &text) {
    regex_t regex;
    compileRegex(&regex, "[a-zA-Z][a-zA-Z0-9+-.]*:\\/\\/");
    bool matches = regexec(&regex, text.c_str(), 0, nullptr, 0) == 0;
    regfree(&regex);
    return matches;
}

bool accepts(int code, int dbtype, const std::string &arg) {
    switch (code) {
    case 16:
        return FileUtil::directoryExists(arg.c_str());
    case 17:
        return entryExists(arg) && !FileUtil::directoryExists(arg.c_str());
    case 19:
        return arg == "stdin";
    case 20:
        return looksLikeUri(arg);
    default:
        return (dbtype & 0xFFFF) == code;
    }
}

// The files a database (or flat file) named path consists of: the name itself,
// its index and type files, its numbered data files and those of its header
// database.
std::vector<std::string> databaseFiles(const std::string &path) {
    std::vector<std::string> files;
    for (const std::string &base : {path, path + "_h"}) {
        files.push_back(base);
        files.push_back(base + ".index");
        files.push_back(base + ".dbtype");
        for (const std::string &part : FileUtil::findDatafiles(base.c_str())) {
            files.push_back(part);
        }
    }
    return files;
}

// The input file that writing the output database out would overwrite: one
// of its data, index or type files has the name of an input file or is the
// same file through a link. Empty when there is none.
std::string overwrittenInput(const std::string &out, const std::vector<std::string> &inputFiles) {
    for (const std::string &target : {out, out + ".index", out + ".dbtype"}) {
        struct stat outStat;
        const bool exists = ::stat(target.c_str(), &outStat) == 0;
        for (const std::string &file : inputFiles) {
            if (file == target) {
                return file;
            }
            struct stat inStat;
            if (exists && ::stat(file.c_str(), &inStat) == 0 && inStat.st_dev == outStat.st_dev &&
                inStat.st_ino == outStat.st_ino) {
                return file;
            }
        }
    }
    return std::string();
}

[[noreturn]] void failCheck(Parameters &par, const Command &command, int argc, const char **argv,
                            const std::string &message) {
    par.printParameters(command.name, argc, argv, *command.options);
    Debug(Debug::ERROR) << message;
    EXIT(EXIT_FAILURE);
}
} // namespace

std::vector<std::string> Parameters::findMissingTaxDbFiles(const std::string &db) {
    std::vector<std::string> missing;
    if (entryExists(db + "_mapping")) {
        if (entryExists(db + "_taxonomy")) {
            return missing;
        }
    } else {
        missing.push_back(db + "_mapping");
    }
    for (const char *suffix : {"_nodes.dmp", "_names.dmp", "_merged.dmp"}) {
        if (!entryExists(db + suffix)) {
            missing.push_back(db + suffix);
        }
    }
    return missing;
}

void Parameters::printTaxDbError(const std::string &db, const std::vector<std::string> &missing) {
    Debug(Debug::ERROR) << "Input taxonomy database \"" << db << "\" is missing files:\n";
    for (const std::string &file : missing) {
        Debug(Debug::ERROR) << "- " << file << "\n";
    }
}

void Parameters::checkIfDatabaseIsValid(const Command &command, int argc, const char **argv, bool firstVariadic,
                                        bool middleVariadic, bool lastVariadic) {
    const std::vector<DbType> &descriptors = command.dbArguments;
    const size_t surplus = positionalArgs.size() - std::min(positionalArgs.size(), descriptors.size());
    size_t p = 0;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    for (size_t i = 0; i < descriptors.size(); ++i) {
        const DbType &descriptor = descriptors[i];
        if (descriptor.accessMode == DbAccess::Input) {
            const bool takesSurplus = (i == 0 && firstVariadic) || (i + 1 == descriptors.size() && lastVariadic) ||
                                      ((descriptor.needs & DbNeed::Variadic) && middleVariadic);
            const size_t end = p + (takesSurplus ? surplus : 0);
            for (; p <= end && p < positionalArgs.size(); ++p) {
                const std::string &arg = positionalArgs[p];
                if (arg != "stdin" && !looksLikeUri(arg) && !FileUtil::directoryExists(arg.c_str())) {
                    inputs.push_back(arg);
                }
                if (descriptor.validator == nullptr) {
                    continue;
                }
                // A database split into numbered data files may have neither a
                // plain data file nor a type file (base type 13).
                if (arg != "stdin" && !entryExists(arg) && !entryExists(arg + ".dbtype") && !looksLikeUri(arg) &&
                    !entryExists(arg + ".index") && FileUtil::findDatafiles(arg.c_str()).empty()) {
                    failCheck(*this, command, argc, argv, "Input " + arg + " does not exist\n");
                }
                const int dbtype = FileUtil::parseDbType(arg.c_str());
                if ((descriptor.needs & DbNeed::Header) && (dbtype & 0xFFFF) != 9 && !entryExists(arg + "_h.dbtype")) {
                    failCheck(*this, command, argc, argv, "Database " + arg + " needs header information\n");
                }
                if (descriptor.needs & DbNeed::Taxonomy) {
                    std::vector<std::string> missing = findMissingTaxDbFiles(arg);
                    if (!missing.empty()) {
                        printParameters(command.name, argc, argv, *command.options);
                        printTaxDbError(arg, missing);
                        EXIT(EXIT_FAILURE);
                    }
                }
                if ((descriptor.needs & DbNeed::Lookup) && !entryExists(arg + ".lookup")) {
                    failCheck(*this, command, argc, argv, "Database " + arg + " needs a lookup file\n");
                }
                bool accepted = false;
                for (int code : *descriptor.validator) {
                    if (accepts(code, dbtype, arg)) {
                        accepted = true;
                        break;
                    }
                }
                if (!accepted) {
                    printParameters(command.name, argc, argv, *command.options);
                    Debug(Debug::ERROR) << "Input database \"" << arg << "\" has the wrong type ("
                                        << Dbtype::name(dbtype & 0xFFFF) << ")\nAllowed input:\n";
                    for (int code : *descriptor.validator) {
                        Debug(Debug::ERROR) << "- " << Dbtype::name(code & 0xFFFF) << "\n";
                    }
                    EXIT(EXIT_FAILURE);
                }
            }
        } else if (descriptor.accessMode == DbAccess::Output) {
            if (p < positionalArgs.size()) {
                const std::string &arg = positionalArgs[p];
                if (descriptor.validator == &DbValidator::directory) {
                    if (!FileUtil::directoryExists(arg.c_str())) {
                        // Temporary directories hold scripts and intermediates: private.
                        if (FileUtil::makeDir(arg.c_str(), 0700)) {
                            Debug(Debug::INFO) << "Create directory " << arg << "\n";
                        } else {
                            failCheck(*this, command, argc, argv, "Cannot create temporary directory " + arg + "\n");
                        }
                    }
                } else {
                    outputs.push_back(arg);
                }
            }
            ++p;
        } else {
            ++p;
        }
    }
    // Before anything is written: an output over one of the inputs would
    // destroy the data the module is about to read.
    std::vector<std::string> inputFiles;
    for (const std::string &input : inputs) {
        for (const std::string &file : databaseFiles(input)) {
            if (file == input || entryExists(file)) {
                inputFiles.push_back(file);
            }
        }
    }
    for (const std::string &out : outputs) {
        const std::string clash = overwrittenInput(out, inputFiles);
        if (!clash.empty()) {
            failCheck(*this, command, argc, argv,
                      "Output " + out + " would overwrite the input file " + clash + "; choose another output name\n");
        }
    }
    for (const std::string &out : outputs) {
        if (entryExists(out)) {
            Debug(Debug::WARNING) << out << " exists and will be overwritten\n";
        }
    }
}
