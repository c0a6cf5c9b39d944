// Checks of a module's positional arguments against its argument descriptors
// before the module does any work: inputs must exist, have an accepted type
// and bring the companion files the module opens; an output that would
// overwrite an input file is refused; an output whose directory is missing
// or not writable is refused; existing outputs are announced; a missing temporary directory
// is created.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <regex.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Dbtype.h"
#include "Debug.h"
#include "FileUtil.h"
#include "Parameters.h"
#include "ReplaceMarker.h"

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

// Files of an input that a module may read besides its data, index and type
// files: the header database's, the lookup and source files, the taxonomy
// files and the compressed-A3M companions.
const char *const companionSuffixes[] = {".lookup",         ".source",          "_mapping",       "_taxonomy",
                                         "_names.dmp",      "_nodes.dmp",       "_merged.dmp",    "_ca3m.ffdata",
                                         "_ca3m.ffindex",   "_sequence.ffdata", "_sequence.ffindex",
                                         "_header.ffdata",  "_header.ffindex"};

// The files a database (or flat file) named path consists of, as far as they
// exist (the name itself always): its data, index and type files, those of
// its header database and its companions.
std::vector<std::string> databaseFiles(const std::string &path) {
    std::vector<std::string> files;
    files.push_back(path);
    for (const std::string &base : {path, path + "_h"}) {
        std::vector<std::string> names = {base + ".index", base + ".dbtype"};
        if (base != path) {
            names.push_back(base);
        }
        for (const std::string &part : FileUtil::findDatafiles(base.c_str())) {
            names.push_back(part);
        }
        for (const std::string &name : names) {
            if (name != path && entryExists(name)) {
                files.push_back(name);
            }
        }
    }
    for (const char *suffix : companionSuffixes) {
        if (entryExists(path + suffix)) {
            files.push_back(path + suffix);
        }
    }
    return files;
}

// The files a run of the output out may write under its staging name: data,
// split and thread files, index and type files of the output and of its
// header database, and the companions.
} // namespace

std::vector<std::string> Parameters::stagingFiles(const std::string &out) {
    const std::string staged = ReplaceMarker::stagedName(out);
    std::vector<std::string> files;
    for (const std::string &base : {staged, staged + "_h"}) {
        for (const char *suffix : {"", ".0", ".index", ".index.0", ".dbtype"}) {
            files.push_back(base + suffix);
        }
    }
    for (const char *suffix : companionSuffixes) {
        files.push_back(staged + suffix);
    }
    return files;
}

namespace {

bool entryPresent(const std::string &path, struct stat &st) {
    return ::lstat(path.c_str(), &st) == 0;
}

// A file under the staging name of out that no run of out left: a killed
// run leaves its lock file (OUT.lock) beside them, a failed one removes what
// it staged. An output written through (a link, a device) is staged
// elsewhere, unless its writer replaces links.
std::string foreignStagingFile(const std::string &out, bool linksReplaced) {
    struct stat st;
    if (entryPresent(out + ".lock", st) ||
        (entryPresent(out, st) && !S_ISREG(st.st_mode) && !(linksReplaced && S_ISLNK(st.st_mode)))) {
        return std::string();
    }
    for (const std::string &file : Parameters::stagingFiles(out)) {
        if (entryPresent(file, st)) {
            return file;
        }
    }
    return std::string();
}

// The path with its folder resolved: two spellings of one name compare equal
// even before the file exists.
std::string entryPath(const std::string &path) {
    char *folder = realpath(FileUtil::dirName(path).c_str(), nullptr);
    if (folder == nullptr) {
        return path;
    }
    std::string result = std::string(folder) + "/" + FileUtil::baseName(path);
    free(folder);
    return result;
}

[[noreturn]] void failCheck(Parameters &par, const Command &command, int argc, const char **argv,
                            const std::string &message) {
    par.printParameters(command.name, argc, argv, *command.options);
    Debug(Debug::ERROR) << message;
    EXIT(EXIT_FAILURE);
}

// A database whose replacement did not finish is none of its versions:
// refused before its type or companions say anything.
void refuseMarked(Parameters &par, const Command &command, int argc, const char **argv, const std::string &db) {
    if (ReplaceMarker::marked(db)) {
        par.printParameters(command.name, argc, argv, *command.options);
        ReplaceMarker::failMarked(db);
    }
}
} // namespace

std::string Parameters::overwrittenInput(const std::string &out, const std::vector<std::string> &inputs,
                                         bool linksReplaced) {
    std::vector<std::string> inputFiles;
    for (const std::string &input : inputs) {
        if (!input.empty()) {
            const std::vector<std::string> files = databaseFiles(input);
            inputFiles.insert(inputFiles.end(), files.begin(), files.end());
        }
    }
    // What writing out creates or replaces: its data, index and type files,
    // and what it builds under its staging name.
    std::vector<std::string> targets = {out, out + ".index", out + ".dbtype"};
    const size_t ownNames = targets.size();
    const std::vector<std::string> staged = stagingFiles(out);
    targets.insert(targets.end(), staged.begin(), staged.end());
    for (size_t t = 0; t < targets.size(); ++t) {
        const std::string &target = targets[t];
        // A link under the staging name is one a stopped run of out made (a
        // companion linked beside its output, the data of index mode): every
        // run removes or renames it before it writes there, none writes
        // through it.
        struct stat outStat;
        const bool replacedLink = (linksReplaced || t >= ownNames) && ::lstat(target.c_str(), &outStat) == 0 &&
                                  S_ISLNK(outStat.st_mode);
        const bool exists = !replacedLink && ::stat(target.c_str(), &outStat) == 0;
        const std::string targetPath = entryPath(target);
        for (const std::string &file : inputFiles) {
            if (file == target || entryPath(file) == targetPath) {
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

std::string Parameters::outputClash(const std::string &out, const std::vector<std::string> &inputs, bool prefix,
                                    bool linksReplaced) {
    const std::string input = overwrittenInput(out, inputs, linksReplaced);
    if (!input.empty()) {
        return "Output " + out + " would overwrite the input file " + input + "; choose another output name\n";
    }
    if (prefix) {
        return std::string();
    }
    // Found here rather than when the finished output cannot be moved into
    // place, at the end of the whole run.
    if (FileUtil::directoryExists(out.c_str())) {
        return "Output " + out + " is a directory; choose another output name\n";
    }
    const std::string foreign = foreignStagingFile(out, linksReplaced);
    if (!foreign.empty()) {
        return "Output " + out + " is built under the name " + ReplaceMarker::stagedName(out) + " and would overwrite " +
               foreign + ", which no run of " + out + " left there; remove it or choose another output name\n";
    }
    return std::string();
}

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

std::vector<std::string> Parameters::taxDbFiles(const std::string &db) {
    std::vector<std::string> files;
    for (const char *suffix : {"_mapping", "_taxonomy", "_names.dmp", "_nodes.dmp", "_merged.dmp", "_delnodes.dmp"}) {
        files.push_back(db + suffix);
    }
    return files;
}

std::string Parameters::markedTaxDbFile(const std::string &db) {
    for (const std::string &file : taxDbFiles(db)) {
        if (ReplaceMarker::marked(file)) {
            return file;
        }
    }
    return std::string();
}

void Parameters::refuseMarkedTaxDb(const std::string &db) {
    const std::string marked = markedTaxDbFile(db);
    if (!marked.empty()) {
        ReplaceMarker::failMarked(marked);
    }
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
    struct Output {
        std::string name;
        bool prefix;
        bool linksReplaced;
    };
    std::vector<Output> outputs;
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
                // Without a type list (rmdb, mvdb, ...) the module handles the files itself.
                if (descriptor.validator == nullptr) {
                    continue;
                }
                // Checked first, and again before any other refusal: a
                // replacement that begins meanwhile takes the type files first.
                const auto refuseHalfReplaced = [&]() {
                    if (arg != "stdin" && !looksLikeUri(arg)) {
                        refuseMarked(*this, command, argc, argv, arg);
                        if (descriptor.needs & DbNeed::Header) {
                            refuseMarked(*this, command, argc, argv, arg + "_h");
                        }
                    }
                };
                refuseHalfReplaced();
                // A database split into numbered data files may have neither a
                // plain data file nor a type file (base type 13).
                if (arg != "stdin" && !entryExists(arg) && !entryExists(arg + ".dbtype") && !looksLikeUri(arg) &&
                    !entryExists(arg + ".index") && FileUtil::findDatafiles(arg.c_str()).empty()) {
                    refuseHalfReplaced();
                    failCheck(*this, command, argc, argv, "Input " + arg + " does not exist\n");
                }
                const int dbtype = FileUtil::parseDbType(arg.c_str());
                if ((descriptor.needs & DbNeed::Header) && (dbtype & 0xFFFF) != 9 && !entryExists(arg + "_h.dbtype")) {
                    refuseHalfReplaced();
                    failCheck(*this, command, argc, argv, "Database " + arg + " needs header information\n");
                }
                if (descriptor.needs & DbNeed::Taxonomy) {
                    // A set whose replacement stopped may miss a file that
                    // is only not in place yet.
                    const std::string markedTaxonomy = markedTaxDbFile(arg);
                    if (!markedTaxonomy.empty()) {
                        refuseMarked(*this, command, argc, argv, markedTaxonomy);
                    }
                    std::vector<std::string> missing = findMissingTaxDbFiles(arg);
                    if (!missing.empty()) {
                        refuseHalfReplaced();
                        printParameters(command.name, argc, argv, *command.options);
                        printTaxDbError(arg, missing);
                        EXIT(EXIT_FAILURE);
                    }
                }
                if ((descriptor.needs & DbNeed::Lookup) && !entryExists(arg + ".lookup")) {
                    refuseHalfReplaced();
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
                    refuseHalfReplaced();
                    printParameters(command.name, argc, argv, *command.options);
                    Debug(Debug::ERROR) << "Input database \"" << arg << "\" has the wrong type ("
                                        << Dbtype::name(dbtype & 0xFFFF) << ")\nAllowed input:\n";
                    for (int code : *descriptor.validator) {
                        Debug(Debug::ERROR) << "- " << Dbtype::name(code & 0xFFFF) << "\n";
                    }
                    // The type list alone does not say why a directory is refused.
                    if (FileUtil::directoryExists(arg.c_str())) {
                        Debug(Debug::ERROR) << "Input " << arg << " is a directory; a file is expected here\n";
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
                            const int err = errno;
                            failCheck(*this, command, argc, argv,
                                      "Cannot create temporary directory " + arg + ": " + strerror(err) + "\n");
                        }
                    }
                } else {
                    // Checked before anything runs: a workflow would otherwise
                    // do all its steps and fail only at its last write.
                    const std::string directory = FileUtil::dirName(arg);
                    if (!FileUtil::directoryExists(directory.c_str())) {
                        failCheck(*this, command, argc, argv,
                                  "Output directory " + directory + " of " + arg + " does not exist\n");
                    }
                    // An output built beside its name (staged, locked) needs
                    // a folder it may write; one written through (a link, a
                    // device, /dev/stdout) does not.
                    const bool linksReplaced = (descriptor.needs & DbNeed::ReplacesLinks) != 0;
                    if (!FileUtil::writtenThrough(arg.c_str(), linksReplaced) &&
                        access(directory.c_str(), W_OK | X_OK) != 0) {
                        const int err = errno;
                        failCheck(*this, command, argc, argv,
                                  "Cannot open " + arg + " for writing: output directory " + directory +
                                      " is not writable (" + strerror(err) + ")\n");
                    }
                    outputs.push_back(Output{arg, (descriptor.needs & DbNeed::Prefix) != 0,
                                             (descriptor.needs & DbNeed::ReplacesLinks) != 0});
                }
            }
            ++p;
        } else {
            ++p;
        }
    }
    // Before anything is written: an output over one of the inputs would
    // destroy the data the module is about to read.
    for (const Output &out : outputs) {
        const std::string clash = outputClash(out.name, inputs, out.prefix, out.linksReplaced);
        if (!clash.empty()) {
            failCheck(*this, command, argc, argv, clash);
        }
    }
    for (const Output &out : outputs) {
        if (entryExists(out.name)) {
            Debug(Debug::WARNING) << out.name << " exists and will be overwritten\n";
        }
    }
}
