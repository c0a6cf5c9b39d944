// The program's entry point: answers the usage and completion requests, finds
// the command named by the first argument and runs its handler, reports the
// processing time and ends the process with the handler's status. An unknown
// word gets the extended usage screen and the closest command name.
#include "Application.h"

#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <sstream>

#include "Debug.h"
#include "FileUtil.h"
#include "Parameters.h"
#include "RunOwnership.h"
#include "Timer.h"

// Turns the command line into one handler call and an exit status. applicationMain answers help
// and completion requests first, then looks up the first argument: a hit goes through runCommand
// and ends the process, a miss prints the usage screen and the name with the best local alignment
// score. Usage, completion and suggestion all read the global command tables from the last
// registered to the first, so initCommands has to run before any of them.
int localAlignmentScore(const std::string &a, const std::string &b) {
    // One row of the Smith-Waterman matrix at a time, over b.
    std::vector<int> row(b.size() + 1, 0);
    // A match adds 1, a mismatch or gap costs 1, and no cell falls below 0. "clst" against "clust"
    // scores 3: four matches less one gap.
    int best = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        int diagonal = 0;
        for (size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] is the cell above; it is saved before being overwritten because it
            // becomes the diagonal of the next column.
            const int up = row[j];
            int cell = diagonal + (a[i] == b[j - 1] ? 1 : -1);
            cell = std::max(cell, up - 1);
            cell = std::max(cell, row[j - 1] - 1);
            cell = std::max(cell, 0);
            diagonal = up;
            row[j] = cell;
            best = std::max(best, cell);
        }
    }
    return best;
}

// Tables from the last registered to the first, or only the last one when
// the base commands are hidden.
static size_t firstVisibleTable() {
    // Callers loop with t-- > first, so the body sees the last index down to this one. With three
    // tables that is 2, 1, 0, or just 2 when the base commands are hidden.
    return hide_base_commands && !commands.empty() ? commands.size() - 1 : 0;
}

const Command *suggestCommand(const std::string &word) {
    const Command *bestCommand = nullptr;
    int bestScore = 0;
    for (size_t t = commands.size(); t-- > firstVisibleTable();) {
        for (const Command &command : *commands[t]) {
            if (command.mode & CommandMode::Hidden) {
                continue;
            }
            const int score = localAlignmentScore(command.name, word);
            // The strict comparison keeps the first of equal scores, which favours tables
            // registered later: "clus" scores 4 against both clust and clusthash. A word sharing
            // no letter with any name scores 0 and yields null.
            if (score > bestScore) {
                bestScore = score;
                bestCommand = &command;
            }
        }
    }
    return bestCommand;
}

static std::string padRight(const std::string &text, size_t width) {
    // Longer text is returned whole, never cut, so a long name shifts its column.
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

void printUsage(bool showExtended) {
    std::ostringstream screen;
    screen << tool_introduction << "\n\n";
    screen << tool_name << " Version: " << version << "\n";
    screen << "\xC2\xA9 " << main_author << "\n\n";
    screen << "usage: " << binary_name << " <command> [<args>]"
           << "\n";

    const unsigned int shortScreenMask =
        CommandMode::Easy | CommandMode::Main | CommandMode::DatabaseCreation | CommandMode::FormatConversion;
    for (const Categories &category : categories) {
        if (!showExtended && (category.mode & shortScreenMask) == 0) {
            continue;
        }
        // Looks for a command of this category first, so that a category without one prints no
        // heading.
        bool present = false;
        for (size_t t = commands.size(); t-- > firstVisibleTable() && !present;) {
            for (const Command &command : *commands[t]) {
                if (command.mode & category.mode) {
                    present = true;
                    break;
                }
            }
        }
        if (!present) {
            continue;
        }
        screen << "\n" << padRight(category.title, 20) << "\n";
        for (size_t t = commands.size(); t-- > firstVisibleTable();) {
            for (const Command &command : *commands[t]) {
                // The test is on bits, so a command whose mode carries several categories is
                // listed under each of them.
                if ((command.mode & category.mode) == 0) {
                    continue;
                }
                if ((command.mode & CommandMode::Expert) && !showExtended) {
                    continue;
                }
                // A missing description is a null pointer, which must not reach the stream.
                screen << "  " << padRight(command.name, 20) << "\t"
                       << (command.description != nullptr ? command.description : "") << "\n";
            }
        }
    }
    if (show_extended_help != nullptr && !showExtended) {
        screen << "\nAn extended list of all modules can be obtained by calling '" << binary_name << " -h'.\n";
    }
    if (show_bash_info != nullptr) {
        screen << "\nBash completion for modules and parameters can be installed by adding \""
               << "source QUELMO_HOME/util/bash-completion.sh\" to your \"$HOME/.bash_profile\".\n"
               << "Include the location of the " << tool_name << " binary in your \"$PATH\" environment variable.";
    }
    Debug(Debug::INFO) << screen.str() << "\n";
}

int shellcompletion(int argc, const char **argv) {
    // Without an argument the visible command names are listed; with one, the option names of that
    // command.
    if (argc == 0) {
        for (size_t t = commands.size(); t-- > firstVisibleTable();) {
            for (const Command &command : *commands[t]) {
                if ((command.mode & CommandMode::Hidden) == 0) {
                    Debug(Debug::INFO) << command.name << " ";
                }
            }
        }
        Debug(Debug::INFO) << "\n";
    } else if (argc == 1) {
        // Walks all tables, even when the base commands are hidden, so options of a hidden base
        // command can still be completed.
        for (size_t t = commands.size(); t-- > 0;) {
            for (const Command &command : *commands[t]) {
                if (strcmp(command.name, argv[0]) != 0 || command.options == nullptr) {
                    continue;
                }
                for (const QuelmoParameter *option : *command.options) {
                    Debug(Debug::INFO) << option->name << " ";
                }
                Debug(Debug::INFO) << "\n";
                break;
            }
        }
        Debug(Debug::INFO) << "\n";
    }
    return 0;
}

// Workflows take a directory for their run (the temporary directory).
static bool startsOwnRun(const Command &command) {
    for (const DbType &argument : command.dbArguments) {
        // Validators are compared by address: a command counts as a workflow as soon as one
        // argument uses the directory validator.
        if (argument.validator == &DbValidator::directory) {
            return true;
        }
    }
    return false;
}

int runCommand(const Command *command, int argc, const char **argv) {
    Timer timer;
    // The handler receives its own Command as well, which it passes on to the parameter parser.
    // The time is reported only if the handler returns; one that exits by itself skips it.
    int status = command->handler(argc, argv, *command);
    Debug(Debug::INFO) << "Time for processing: " << timer.lap() << "\n";
    return status;
}

int applicationMain(int argc, const char **argv) {
    // The hooks are optional and skipped when null. This one precedes the usage screen, which
    // already reads the tables.
    if (initCommands != nullptr) {
        initCommands();
    }
    if (argc < 2) {
        printUsage(false);
        return EXIT_SUCCESS;
    }
    if (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0) {
        printUsage(true);
        return EXIT_SUCCESS;
    }
    if (validatorUpdate != nullptr) {
        validatorUpdate();
    }
    FileUtil::fixRlimitNoFile();
    // Set before the handler runs, so that processes it starts inherit the path of this binary; an
    // existing value is replaced.
    setenv("QUELMO", argv[0], 1);
    // Compares 15 characters, the length of the word, so longer words with this beginning match
    // too. It is answered before the lookup in the tables.
    if (strncmp(argv[1], "shellcompletion", 15) == 0) {
        return shellcompletion(argc - 2, argv + 2);
    }
    const Command *command = getCommandByName(argv[1]);
    if (command != nullptr) {
        // A step left over from a killed run does not start in a directory
        // that a rerun has made anew.
        RunOwnership::checkAtStart(startsOwnRun(*command));
        // Handlers see only what follows the command name: "clust a b c" arrives with argc 3.
        int status = runCommand(command, argc - 2, argv + 2);
        setProcessExitStatus(status);
        Debug::writeHeldWarnings(status);
        // Flushing comes after the held warnings, so that whatever they put into these streams is
        // out before the process ends.
        std::cerr.flush();
        fflush(stderr);
        std::cout.flush();
        fflush(stdout);
        // A known command ends here and does not return to the caller; the lines below are reached
        // only when the lookup found nothing.
        exit(status);
    }
    printUsage(true);
    Debug(Debug::INFO) << "\nInvalid Command: " << argv[1] << "\n";
    const Command *suggestion = suggestCommand(argv[1]);
    if (suggestion != nullptr) {
        Debug(Debug::WARNING) << "Did you mean \"" << argv[0] << " " << suggestion->name << "\"?\n";
    }
    return EXIT_FAILURE;
}
