// result2stats: one statistic per entry of a (result) database, as a new
// database under the same keys or, with --tsv, one flat text file. Entry
// statistics read the entry itself (line count, mean/min/max/sum of the
// first fields, first line); hit statistics read the target sequence named
// by each line (length, byte length, hydropathy, charge).
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "FileUtil.h"
#include "Itoa.h"
#include "ModuleChecks.h"
#include "ParallelEntries.h"
#include "Parameters.h"
#include "ResultEntry.h"
#include "Util.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unordered_map>

namespace {
// The order is part of the logic. Each value is the index of its name in mapStatString, UNKNOWN
// doubles as the number of names, result2stats takes the range DOOLITTLE to STRLEN as the
// statistics that read targets, and it gives values up to MIN the larger work chunk. A new
// statistic needs its name at the same index and must sit on the right side of those ranges.
enum Stat { LINECOUNT, MEAN, MAX, MIN, SUM, DOOLITTLE, CHARGES, SEQLEN, STRLEN, FIRSTLINE, UNKNOWN };

// Exact, case-sensitive match. A text without a match gives UNKNOWN, which result2stats refuses
// before it opens a database.
int mapStatString(const std::string &name) {
    static const char *const names[] = {"linecount", "mean",    "max",    "min",    "sum",
                                        "doolittle", "charges", "seqlen", "strlen", "firstline"};
    for (int i = 0; i < UNKNOWN; ++i) {
        if (name == names[i]) {
            return i;
        }
    }
    return UNKNOWN;
}

typedef std::unordered_map<char, float> ResidueTable;

// Keys are lower case because averageValueOnAminoAcids lowers each letter before the lookup. The
// '0' and '1' entries must stay although they are zero here: that function reads them with at(),
// which throws on a missing key.
const ResidueTable &hydropathy() {
    static const ResidueTable table = {{'a', 6.3f}, {'c', 7.0f}, {'d', 1.0f}, {'e', 1.0f}, {'f', 7.2f}, {'g', 4.1f},
                                       {'h', 1.3f}, {'i', 9.0f}, {'k', 0.6f}, {'l', 5.2f}, {'m', 6.4f}, {'n', 1.0f},
                                       {'p', 2.9f}, {'q', 1.0f}, {'r', 0.0f}, {'s', 3.6f}, {'t', 3.8f}, {'v', 8.7f},
                                       {'w', 3.6f}, {'x', 0.0f}, {'y', 3.2f}, {'0', 0.0f}, {'1', 0.0f}};
    return table;
}

// Charge at pH 7 of each charged group: sign / (10^((7 - pK) * sign) + 1).
const ResidueTable &charges() {
    // The lambda runs once, on the first call, and later calls share the finished table.
    // Initialisation of a function-local static is thread-safe, so worker threads may make that
    // first call together.
    static const ResidueTable table = [] {
        const struct {
            char key;
            float pK;
            float sign;
        } groups[] = {{'c', 9.0f, -1}, {'d', 4.05f, -1}, {'e', 4.45f, -1}, {'h', 5.98f, 1}, {'k', 10.0f, 1},
                      {'r', 12.0f, 1}, {'y', 10.0f, -1}, {'0', 7.5f, 1},   {'1', 3.55f, -1}};
        ResidueTable t;
        for (const auto &g : groups) {
            // For 'k' the exponent is (7 - 10) * 1 = -3, giving 1 / (0.001 + 1), about 0.999. For
            // 'c' it is (7 - 9) * -1 = 2, giving -1 / (100 + 1), about -0.0099.
            const float exponent = (7.0f - g.pK) * g.sign;
            t[g.key] = static_cast<float>(g.sign / (std::pow(10.0, static_cast<double>(exponent)) + 1.0));
        }
        return t;
    }();
    return table;
}

// (table['0'] + table['1'] + sum of the residues' values) / residues read.
float averageValueOnAminoAcids(const ResidueTable &table, const char *text) {
    // The two end values are added once per sequence, not once per residue, so they weigh less as
    // the sequence grows.
    float value = table.at('0') + table.at('1');
    size_t n = 0;
    for (; text[n] != '\n' && text[n] != '\0'; ++n) {
        // The cast to unsigned char is required: tolower is undefined for negative values other
        // than EOF, which a plain char may hold.
        auto it = table.find(static_cast<char>(tolower(static_cast<unsigned char>(text[n]))));
        // A letter missing from the table adds nothing but still counts in n, so it pulls the
        // average towards zero. With the charge table most residues take this path.
        if (it != table.end()) {
            value += it->second;
        }
    }
    // An empty sequence returns the bare end values instead of dividing by zero. With the
    // hydropathy table "AC" gives (0 + 0 + 6.3 + 7.0) / 2 = 6.65.
    return n > 0 ? value / static_cast<float>(n) : value;
}

uint64_t seqlen(const char *text) {
    uint64_t n = 0;
    if (text == nullptr) {
        return 0;
    }
    // The condition does all the work, hence the empty body. NUL and newline both lie outside the
    // accepted ranges and end the count: "MKV*" followed by a newline gives 4, where strlen gives
    // 5.
    for (; (text[n] >= 'A' && text[n] <= 'Y') || (text[n] >= 'a' && text[n] <= 'y') || text[n] == '*'; ++n) {
    }
    return n;
}

// On a last line without a newline this returns the NUL itself rather than stepping past it, which
// is what lets the callers' loops on *line stop inside the entry.
const char *nextLine(const char *p) {
    while (*p != '\n' && *p != '\0') {
        ++p;
    }
    return *p == '\n' ? p + 1 : p;
}

// Settings and open databases shared by the worker threads. The pointers refer to objects that
// result2stats creates and closes, so a StatsRun must not be used after that function cleans up.
struct StatsRun {
    int stat;
    bool tsv;
    DBReader<unsigned int> *results;
    // Null unless the statistic reads targets; hitStatistic dereferences it without a check.
    DBReader<unsigned int> *targets;
    DBWriter *writer;
};

void appendValue(std::string &out, double v) {
    out.append(SSTR(v));
}

// The first fields of an entry's lines as numbers; unparsable lines warn.
template <typename F> void forEachValue(const char *data, size_t id, bool unsignedValues, F onValue) {
    for (const char *line = data; *line != '\0'; line = nextLine(line)) {
        // The conversions set errno on failure but never clear it, so a leftover error would make
        // a good value look invalid.
        errno = 0;
        char *end = nullptr;
        // Integers travel in the second callback argument, because a double holds whole numbers
        // exactly only up to 2^53. The argument not in use is passed as zero.
        if (unsignedValues) {
            const unsigned long long v = strtoull(line, &end, 10);
            // Two failures are told apart from success here: no number at the start of the line
            // (end == line) and a value out of range (errno). Text after the number is ignored.
            if (end != line && errno == 0) {
                onValue(0.0, static_cast<uint64_t>(v));
                continue;
            }
        } else {
            const double v = strtod(line, &end);
            if (end != line && errno == 0) {
                onValue(v, 0);
                continue;
            }
        }
        Debug(Debug::WARNING) << "Invalid value in entry " << id << "!\n";
    }
}

// Appends exactly one text line to out, whatever the entry holds. The statistics on targets have
// no case here and belong to hitStatistic.
void entryStatistic(const StatsRun &run, const char *data, size_t id, std::string &out) {
    switch (run.stat) {
    case LINECOUNT: {
        size_t lines = 0;
        for (const char *p = data; *p != '\0'; ++p) {
            // Counts newline characters, so text after the last newline is not a line of its own:
            // "a", newline, "b" gives 1.
            lines += *p == '\n';
        }
        out.append(SSTR(static_cast<unsigned long>(lines)));
        break;
    }
    case MEAN: {
        double sum = 0;
        size_t count = 0;
        forEachValue(data, id, false, [&](double v, uint64_t) {
            sum += v;
            count++;
        });
        // Lines that failed to parse are in neither sum nor count: 2, x and 4 on three lines give
        // 6 / 2 = 3. Without a valid line the divisor 1 yields 0 instead of NaN.
        appendValue(out, sum / static_cast<double>(count > 0 ? count : 1));
        break;
    }
    case MIN: {
        // Starting at the largest double lets the first value replace it. If no line parses, this
        // start value is what gets written.
        double m = DBL_MAX;
        forEachValue(data, id, false, [&m](double v, uint64_t) { m = std::min(m, v); });
        appendValue(out, m);
        break;
    }
    case MAX: {
        // The start is -DBL_MAX, not DBL_MIN, which is the smallest positive normal double and
        // would beat every negative value.
        double m = -DBL_MAX;
        forEachValue(data, id, false, [&m](double v, uint64_t) { m = std::max(m, v); });
        appendValue(out, m);
        break;
    }
    case SUM: {
        uint64_t sum = 0;
        forEachValue(data, id, true, [&sum](double, uint64_t v) { sum += v; });
        // A 64-bit value has at most 20 decimal digits, so 24 bytes hold it with its terminator.
        char buffer[24];
        char *end = Itoa::u64toa_sse2(sum, buffer);
        // The returned end lies one past the terminator, hence the -1: for 42 it is buffer + 3 and
        // two characters are appended.
        out.append(buffer, static_cast<size_t>(end - buffer - 1));
        break;
    }
    case FIRSTLINE: {
        const char *lineEnd = strchr(data, '\n');
        // Without a newline the whole entry is the first line. The newline itself is left out
        // because the shared push_back below adds one.
        out.append(data, lineEnd == nullptr ? strlen(data) : static_cast<size_t>(lineEnd - data));
        break;
    }
    }
    out.push_back('\n');
}

// Handles just the range DOOLITTLE to STRLEN and adds one line per call. SEQLEN stops at the first
// byte that is no residue letter or '*', while STRLEN counts all bytes up to the NUL.
void appendHitStatistic(const StatsRun &run, const char *seq, std::string &out) {
    switch (run.stat) {
    case DOOLITTLE:
        out.append(SSTR(averageValueOnAminoAcids(hydropathy(), seq)));
        break;
    case CHARGES:
        out.append(SSTR(averageValueOnAminoAcids(charges(), seq)));
        break;
    case SEQLEN:
        out.append(SSTR(static_cast<unsigned long>(seqlen(seq))));
        break;
    case STRLEN:
        out.append(SSTR(static_cast<unsigned long>(strlen(seq))));
        break;
    }
    out.push_back('\n');
}

// One output line per line of the entry, for the target its first field names.
void hitStatistic(const StatsRun &run, const char *data, size_t id, int thread, std::string &out) {
    for (const char *line = data; *line != '\0'; line = nextLine(line)) {
        char field[256];
        Util::parseKey(line, field);
        errno = 0;
        char *end = nullptr;
        const unsigned long key = strtoul(field, &end, 10);
        // Refuses trailing text such as "12a" and numbers too large for a key. The last test
        // matters where unsigned long has 64 bits: the cast below would turn 4294967296 into key
        // 0.
        if ((end != field && *end != '\0') || errno == ERANGE || key > UINT32_MAX) {
            Debug(Debug::WARNING) << "Invalid key in entry " << id << "!\n";
            // A refused line leaves no line in the output, so the result can have fewer lines than
            // the entry.
            continue;
        }
        const size_t targetId = run.targets->getId(static_cast<unsigned int>(key));
        if (targetId == UINT_MAX) {
            ResultEntry::refuseMissingTarget(run.results->getDbKey(id), static_cast<unsigned int>(key),
                                             run.results->getDataFileName(), run.targets->getDataFileName());
        }
        appendHitStatistic(run, run.targets->getData(targetId, thread), out);
    }
}
} // namespace

// The statistic is checked first, then the results are checked against the queries, and only then
// is the writer opened. Each worker reads one entry, fills its text buffer through hitStatistic or
// entryStatistic and writes it under the entry's key.
int result2stats(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    StatsRun run;
    run.stat = mapStatString(par.stat);
    run.tsv = par.tsv;
    // Refused before any output file exists.
    if (run.stat == UNKNOWN) {
        Debug(Debug::ERROR) << "Unrecognized statistic: " << run.stat << "\n";
        Debug(Debug::ERROR) << "Please define --stat parameter\n";
        EXIT(EXIT_FAILURE);
    }
    DBReader<unsigned int> results(par.db3.path.c_str(), par.db3.indexPath.c_str(), par.threads,
                                   DBReader<unsigned int>::LoadData);
    // A flat table lists the entries in key order, one contiguous block per
    // thread joined in thread order, the same for every thread count.
    results.open(run.tsv ? DBReader<unsigned int>::OrderNatural : DBReader<unsigned int>::OrderByOffset);
    results.setSequentialAdvice();
    {
        // The queries serve this one check, so the index alone is loaded and the block releases it
        // before the main work.
        DBReader<unsigned int> queries(par.db1.path.c_str(), par.db1.indexPath.c_str(), par.threads,
                                       DBReader<unsigned int>::LoadIndexOnly);
        queries.open(DBReader<unsigned int>::OrderNatural);
        ResultEntry::requireQueries(results, queries, par.db1.path);
        queries.close();
    }
    const unsigned int slots = run.tsv ? ParallelEntries::orderedSlots(par.threads, results.getSize())
                                       : static_cast<unsigned int>(par.threads);
    run.results = &results;
    // Relies on the enum order: DOOLITTLE, CHARGES, SEQLEN and STRLEN are contiguous.
    const bool perHit = run.stat >= DOOLITTLE && run.stat <= STRLEN;
    run.targets = nullptr;
    if (perHit) {
        run.targets = new DBReader<unsigned int>(par.db2.path.c_str(), par.db2.indexPath.c_str(), par.threads,
                                                 DBReader<unsigned int>::LoadData);
        run.targets->open(DBReader<unsigned int>::OrderNatural);
    }
    DBWriter writer(par.db4.path.c_str(), par.db4.indexPath.c_str(), slots,
                    run.tsv ? DBWriter::ModeFlat : static_cast<size_t>(par.compressed), run.tsv ? Dbtype::Omit : Dbtype::Generic);
    writer.open();
    run.writer = &writer;
    const int chunk = (run.stat <= MIN) ? 100 : 10;
    Debug::Progress progress(results.getSize());
    // The static schedule goes with the ordered slots of a flat table, keeping its blocks in key
    // order. A database is found through its index, so its entries may be handed out dynamically.
    ParallelEntries::run(static_cast<int>(slots), 0, results.getSize(), progress,
                         run.tsv ? ParallelEntries::Schedule::Static : ParallelEntries::Schedule::Dynamic,
                         static_cast<size_t>(chunk), ModuleChecks::TextBuffer{1024},
                         [&](std::string &out, size_t i, unsigned int thread) {
                             const char *data = ResultEntry::read(results, i, static_cast<int>(thread));
                             if (perHit) {
                                 hitStatistic(run, data, i, static_cast<int>(thread), out);
                             } else {
                                 entryStatistic(run, data, i, out);
                             }
                             // A flat text file carries no NUL bytes between the entries.
                             writer.writeData(out.data(), out.size(), results.getDbKey(i), thread, !run.tsv);
                             // The buffer is reused for the thread's next entry, and the
                             // statistics only append, so leftover text would be written again.
                             out.clear();
                         });
    writer.close(run.tsv, true);
    // Released only after the parallel run, because all workers read targets through this one
    // reader.
    if (run.targets != nullptr) {
        run.targets->close();
        delete run.targets;
    }
    results.close();
    return EXIT_SUCCESS;
}
