// nrtotaxmapping: the taxon of every sequence of a non-redundant collection,
// from the accessions (or, failing them, the organism names) of all deflines
// of its header, as the lowest common ancestor of what was found.
#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef _OPENMP
#include <omp.h>
#endif

#include <ips4o.hpp>

#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "Dbtype.h"
#include "FileUtil.h"
#include "MemoryMapped.h"
#include "NcbiTaxonomy.h"
#include "ParallelEntries.h"
#include "Parameters.h"
#include "TaxonomyLines.h"
#include "io/GzReader.h"

// A name or accession with its taxon. Both lookup tables are vectors of these and must be sorted
// with sortByFirstString before they are searched.
typedef std::pair<std::string, int> NamedTaxon;

// Byte order, with the shorter string first when one is the start of the other: AB1 comes before
// AB12. The taxon is not compared, so entries with the same text have no fixed order among
// themselves.
bool sortByFirstString(const NamedTaxon &a, const NamedTaxon &b) {
    const size_t n = std::min(a.first.size(), b.first.size());
    const int c = memcmp(a.first.data(), b.first.data(), n);
    return c != 0 ? c < 0 : a.first.size() < b.first.size();
}

// Binary search for an exact match; 0 means not found. lower_bound alone would also return the
// next larger entry, hence the comparison: a search for AB12 in a table of AB1 and AB13 lands on
// AB13 and yields 0.
int lookupTaxID(const std::vector<NamedTaxon> &table, const std::string &text) {
    const NamedTaxon probe(text, 0);
    const auto it = std::lower_bound(table.begin(), table.end(), probe, sortByFirstString);
    return (it != table.end() && it->first == text) ? it->second : 0;
}

namespace {

// Appends the rows of one table without sorting them, so several tables can be collected before a
// single sort. A file that cannot be opened, or a row with fewer than four columns, ends the
// process.
void readAccessionTable(const std::string &name, std::vector<NamedTaxon> &table, Debug::Progress &progress) {
    GzReader reader(name);
    if (reader.failed) {
        Debug(Debug::ERROR) << "File " << name << " not found\n";
        EXIT(EXIT_FAILURE);
    }
    std::string line;
    const char *fields[TaxonomyLines::MAX_FIELDS];
    while (reader.getline(line)) {
        progress.updateProgress();
        if (TaxonomyLines::splitFields(line.c_str(), fields, TaxonomyLines::MAX_FIELDS) < 4) {
            Debug(Debug::ERROR) << "Invalid accession2taxid file " << name << "\n";
            EXIT(EXIT_FAILURE);
        }
        // Column 1 with the single separator of the NCBI layout dropped.
        const size_t accessionEnd = static_cast<size_t>(fields[1] - fields[0]) - 1;
        // For a row that starts with AB12, a tab and AB12.1 the second field begins 5 characters
        // after the first, so 4 characters are kept. The taxon is read from the third column.
        table.emplace_back(std::string(fields[0], accessionEnd),
                           static_cast<int>(TaxonomyLines::leadingKey(fields[2])));
    }
}

// Scientific names that belong to exactly one taxon, sorted by name.
std::vector<NamedTaxon> uniqueNames(const NcbiTaxonomy &taxonomy) {
    // Pointers to the nodes are sorted instead of copies of the names. Nodes without a name are
    // left out, since strcmp needs a string on both sides.
    std::vector<const TaxonNode *> named;
    for (size_t i = 0; i < taxonomy.nodeCount; i++) {
        if (taxonomy.getString(taxonomy.nodes[i].nameIndex) != nullptr) named.push_back(&taxonomy.nodes[i]);
    }
    auto nameOf = [&taxonomy](const TaxonNode *n) { return taxonomy.getString(n->nameIndex); };
    // strcmp orders these strings just as sortByFirstString does, so the result can be searched by
    // lookupTaxID without another sort.
    ips4o::parallel::sort(named.begin(), named.end(),
                          [&](const TaxonNode *a, const TaxonNode *b) { return strcmp(nameOf(a), nameOf(b)) < 0; });
    std::vector<NamedTaxon> names;
    for (size_t i = 0; i < named.size(); i++) {
        // After the sort equal names are neighbours, so a look at both sides finds the shared
        // ones. Of the names a, a, b just b is kept: a name with two taxa cannot tell which is
        // meant, so both go.
        const bool samePrevious = i > 0 && strcmp(nameOf(named[i]), nameOf(named[i - 1])) == 0;
        const bool sameNext = i + 1 < named.size() && strcmp(nameOf(named[i]), nameOf(named[i + 1])) == 0;
        if (!samePrevious && !sameNext) names.emplace_back(nameOf(named[i]), named[i]->taxonId);
    }
    return names;
}

// The taxa of one header's deflines (accession, or organism when the
// accession is not known).
void collectTaxa(const char *header, const std::vector<NamedTaxon> &accessions, const std::vector<NamedTaxon> &names,
                 std::vector<int> &taxa) {
    // One pass over the header, with deflines separated by the byte 0x01. In "AB12.1 kinase [Homo
    // sapiens]" the dot ends the accession AB12; if that is unknown, Homo sapiens is looked up
    // when the defline ends. Taxa are appended, so the caller has to empty the vector between
    // headers.
    const char *start = header;
    const char *defline = header;
    bool accessionDone = false, notFound = false;
    const char *nameStart = nullptr, *nameEnd = nullptr;
    // Falls back to the organism if the accession was looked up in vain, then resets the state so
    // that nothing carries over into the next defline. A second call right after the first
    // therefore adds nothing.
    auto endDefline = [&]() {
        if (notFound && nameStart != nullptr) {
            const std::string name = nameEnd != nullptr ? std::string(nameStart, nameEnd) : std::string();
            const int taxon = lookupTaxID(names, name);
            if (taxon != 0) taxa.push_back(taxon);
        }
        accessionDone = notFound = false;
        nameStart = nameEnd = nullptr;
    };
    const char *p = header;
    while (*p != '\0' && *p != '\n') {
        const char c = *p;
        if (c == '\x01') {
            endDefline();
            defline = p + 1;
            if (*defline == '\0' || *defline == '\n') break;
            // The first character of the new defline is skipped by the scan but still belongs to
            // the accession, which is cut out from defline on.
            p = defline + 1;
            continue;
        }
        // The accession ends at the first blank or dot, so a version suffix is not part of the
        // search. Later blanks and dots in the same defline are ignored through accessionDone.
        if (!accessionDone && (c == ' ' || c == '.')) {
            accessionDone = true;
            const int taxon = lookupTaxID(accessions, std::string(defline, p));
            if (taxon != 0) {
                taxa.push_back(taxon);
            } else {
                notFound = true;
            }
        }
        // A bracket opens a name only after a blank. Each such bracket starts over, so the last
        // one in the defline counts and earlier bracketed text is forgotten.
        if (c == '[' && p > start && p[-1] == ' ') {
            nameStart = p + 1;
            nameEnd = nullptr;
            if (p[1] == '\0' || p[1] == '\n') break;
            p += 2;
            continue;
        }
        // Moves on with each closing bracket, so a name that contains brackets runs up to the last
        // one.
        if (c == ']' && nameStart != nullptr) nameEnd = p;
        p++;
    }
    endDefline();
}

} // namespace

int nrtotaxmapping(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, ParseMode::VariadicInputs, 0);
    const std::vector<std::string> &names = par.positionalArgs;
    // The last argument is the output and the one before it the sequence database; all earlier
    // ones are accession tables. With four arguments the loop below reads the first two.
    const std::string output = names.back();
    const std::string seqDb = names[names.size() - 2];

    std::vector<NamedTaxon> accessions;
    {
        Debug::Progress progress;
        for (size_t i = 0; i + 2 < names.size(); i++)
            readAccessionTable(names[i], accessions, progress);
    }
    // Needed before the first lookup, which is a binary search.
    ips4o::parallel::sort(accessions.begin(), accessions.end(), sortByFirstString);
    NcbiTaxonomy *taxonomy = NcbiTaxonomy::openTaxonomy(seqDb);
    const std::vector<NamedTaxon> organisms = uniqueNames(*taxonomy);

    const std::string headerDb = seqDb + "_h";
    DBReader<unsigned int> headers(headerDb.c_str(), (headerDb + ".index").c_str(), par.threads,
                                   DBReader<unsigned int>::LoadData);
    // Key order, one contiguous block per thread joined in thread order: the
    // mapping lists the keys in order for any thread count.
    headers.open(DBReader<unsigned int>::OrderNatural);
    DBWriter writer(output.c_str(), (output + ".index").c_str(), par.threads, DBWriter::ModeFlat, Dbtype::Omit);
    writer.open();
    size_t written = 0;
    Debug::Progress progress(headers.getSize());
#pragma omp parallel
    {
        unsigned int thread = 0;
#ifdef _OPENMP
        thread = static_cast<unsigned int>(omp_get_thread_num());
#endif
        std::vector<int> taxa;
        taxa.reserve(64);
        size_t localWritten = 0;
        ParallelEntries::forEach(ParallelEntries::Schedule::Static, 0, 0, headers.getSize(), progress, [&](size_t i) {
            collectTaxa(headers.getData(i, thread), accessions, organisms, taxa);
            const TaxonNode *node = taxa.empty() ? nullptr : taxonomy->LCA(taxa);
            // A sequence without a taxon gets no line, so its key is simply absent from the
            // mapping.
            if (node != nullptr) {
                const unsigned int key = headers.getDbKey(i);
                const std::string line = std::to_string(key) + '\t' + std::to_string(node->taxonId) + '\n';
                // The lines must follow each other without NUL bytes, because the loop that reads
                // the file back stops at the first one.
                writer.writeData(line.c_str(), line.size(), key, thread, false);
                localWritten++;
            }
            taxa.clear();
        });
#pragma omp atomic
        written += localWritten;
    }
    // Has to come before the file is read back below, which needs the output of all threads in one
    // place.
    writer.close(true);
    headers.close();
    accessions.clear();
    delete taxonomy;

    std::vector<std::pair<unsigned int, int>> pairs;
    pairs.reserve(written);
    {
        MemoryMapped mapped(output, 0, MemoryMapped::HintSequential);
        if (!mapped.isValid()) {
            Debug(Debug::ERROR) << "Could not open mapping file " << output << "\n";
            EXIT(EXIT_FAILURE);
        }
        const char *data = reinterpret_cast<const char *>(mapped.getData());
        // Copied into a string because the line loop relies on a closing NUL, which a mapped file
        // does not provide.
        const std::string text(data, mapped.size());
        const char *fields[TaxonomyLines::MAX_FIELDS];
        for (const char *p = text.c_str(); *p != '\0'; p = TaxonomyLines::nextLine(p)) {
            if (TaxonomyLines::splitFields(p, fields, TaxonomyLines::MAX_FIELDS) < 2) {
                Debug(Debug::ERROR) << "Invalid mapping file " << output << "\n";
                EXIT(EXIT_FAILURE);
            }
            pairs.emplace_back(TaxonomyLines::leadingKey(fields[0]), TaxonomyLines::leadingInt(fields[1]));
        }
    }
    // Orders by key and, for equal keys, by taxon.
    ips4o::parallel::sort(pairs.begin(), pairs.end());
    // Opening with "w" empties the file that was just read. This works because the pairs are held
    // in memory and the block above has already released the mapping.
    FILE *out = FileUtil::openFileOrDie(output.c_str(), "w", true);
    for (const auto &pair : pairs) {
        const std::string line = std::to_string(pair.first) + '\t' + std::to_string(pair.second) + '\n';
        if (fwrite(line.data(), 1, line.size(), out) != line.size()) {
            // Saved first, since the logging calls may change errno before it is printed.
            const int error = errno;
            Debug(Debug::ERROR) << "Could not write to mapping file " << output << ": " << strerror(error) << "\n";
            EXIT(EXIT_FAILURE);
        }
    }
    // Buffered data may reach the disk only now, so a full disk can show up here even though each
    // fwrite succeeded.
    if (fclose(out) != 0) {
        const int error = errno;
        Debug(Debug::ERROR) << "Could not close mapping file " << output << ": " << strerror(error) << "\n";
        EXIT(EXIT_FAILURE);
    }
    return EXIT_SUCCESS;
}
