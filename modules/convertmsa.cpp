// convertmsa: turns a Stockholm file (plain or gzip, e.g. a Pfam release) into
// an MSA database, one entry per alignment holding its rows as aligned FASTA.
// The input is streamed; only the alignment being read is held in memory.
#include "io/GzReader.h"

#include "Command.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Debug.h"
#include "Parameters.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace {

const size_t MAX_WORDS = 255;

// Splits at runs of blanks and tabs; at most MAX_WORDS words are taken.
void splitWords(const std::string &line, std::vector<std::pair<size_t, size_t>> &words) {
    words.clear();
    size_t i = 0;
    const size_t n = line.size();
    while (i < n && words.size() < MAX_WORDS) {
        while (i < n && (line[i] == ' ' || line[i] == '\t')) {
            i++;
        }
        if (i == n) {
            break;
        }
        size_t start = i;
        while (i < n && line[i] != ' ' && line[i] != '\t') {
            i++;
        }
        words.emplace_back(start, i - start);
    }
}

void appendGapped(std::string &row, const std::string &line, std::pair<size_t, size_t> word) {
    size_t from = row.size();
    row.append(line, word.first, word.second);
    for (size_t i = from; i < row.size(); i++) {
        if (row[i] == '.') {
            row[i] = '-';
        }
    }
}

struct Alignment {
    std::string identifier;
    std::vector<std::string> names;
    std::unordered_map<std::string, std::string> rows;

    void clear() {
        identifier.clear();
        names.clear();
        rows.clear();
    }

    void toFasta(std::string &out) const {
        out.clear();
        for (size_t i = 0; i < names.size(); i++) {
            out.push_back('>');
            if (i == 0 && !identifier.empty()) {
                out.append(identifier);
                out.push_back(' ');
            }
            out.append(names[i]);
            out.push_back('\n');
            out.append(rows.at(names[i]));
            out.push_back('\n');
        }
    }
};

} // namespace

int convertmsa(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);

    GzReader in(par.db1.path);
    if (in.failed) {
        Debug(Debug::ERROR) << "File " << par.db1.path << " not found!\n";
        return EXIT_FAILURE;
    }
    DBWriter writer(par.db2.path.c_str(), par.db2.indexPath.c_str(), 1,
                    par.compressed ? DBWriter::ModeCompressed : DBWriter::ModePlain, Dbtype::MSA);
    writer.open();
    Debug::Progress progress;

    // The feature name of a "#=GF" line that carries the identifier; it is
    // compared whole, so "#=GF ACX" or "#=GF IDENT" do not pass for it.
    const char *identifierFeature = par.identifierField == 0 ? "ID" : "AC";

    unsigned int key = 0;
    bool inAlignment = false;
    Alignment msa;
    std::string entry;
    entry.reserve(10 * 1024 * 1024);
    std::string line;
    std::vector<std::pair<size_t, size_t>> words;
    while (in.getline(line)) {
        if (line.empty()) {
            continue;
        }
        if (!inAlignment) {
            if (line == "# STOCKHOLM 1.0") {
                progress.updateProgress();
                inAlignment = true;
            }
            continue;
        }
        if (line == "//") {
            msa.toFasta(entry);
            writer.writeData(entry.c_str(), entry.size(), key, 0);
            msa.clear();
            inAlignment = false;
            key++;
            continue;
        }
        splitWords(line, words);
        if (line[0] == '#') {
            if (line.compare(0, 4, "#=GF") != 0) {
                continue;
            }
            if (words.size() < 3) {
                Debug(Debug::ERROR) << "Invalid annotation!\n";
                msa.clear();
                inAlignment = false;
                continue;
            }
            if (line.compare(words[1].first, words[1].second, identifierFeature) == 0) {
                msa.identifier.assign(line, words[2].first, words[2].second);
            }
            continue;
        }
        if (words.size() < 2) {
            Debug(Debug::ERROR) << "Invalid sequence!\n";
            msa.clear();
            inAlignment = false;
            continue;
        }
        std::string name(line, words[0].first, words[0].second);
        auto it = msa.rows.find(name);
        if (it == msa.rows.end()) {
            msa.names.push_back(name);
            it = msa.rows.emplace(name, std::string()).first;
        }
        appendGapped(it->second, line, words[1]);
    }
    // Input without a single complete alignment is not a Stockholm file; an
    // empty database would pass for a successful conversion.
    if (key == 0) {
        Debug(Debug::ERROR) << "No Stockholm alignment found in " << par.db1.path << "\n";
        EXIT(EXIT_FAILURE);
    }
    writer.close(false, true);
    return EXIT_SUCCESS;
}
