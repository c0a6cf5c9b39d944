// Loaders of the NCBI taxonomy dump files (nodes, merged, names). Dumps come
// from outside: ids that are negative, zero, too large for the id index or not
// numbers at all, duplicate nodes and a missing root stop the run with the
// file and line, so that no later walk can loop or index out of bounds.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "Debug.h"
#include "NcbiTaxonomy.h"

namespace {
// Largest taxon id we accept: the id index has one int per id up to it.
const long MAX_TAXON_ID = (1L << 29) - 1;

// Reads a dump line by line and keeps the line number, so that fail can name the place. It owns
// the file handle and the line buffer, which getline allocates and enlarges as needed and which is
// reused for each line.
class DumpFile {
  public:
    explicit DumpFile(const std::string &path) : path(path), file(fopen(path.c_str(), "r")) {
        if (file == nullptr) {
            // Saved at once, since later library calls may overwrite errno.
            const int err = errno;
            if (err == ENOENT) {
                Debug(Debug::ERROR) << "File " << path << " not found!\n";
            } else {
                Debug(Debug::ERROR) << "File " << path << " cannot be read: " << strerror(err) << "\n";
            }
            EXIT(EXIT_FAILURE);
        }
    }
    ~DumpFile() {
        free(buffer);
        if (file != nullptr) fclose(file);
    }
    bool next(std::string &line) {
        const ssize_t n = getline(&buffer, &capacity, file);
        // End of file and a read error both end the loop of the caller. The line number then stays
        // at the last line read, which is what a fail after the loop reports.
        if (n < 0) return false;
        lineNumber++;
        size_t len = static_cast<size_t>(n);
        if (len > 0 && buffer[len - 1] == '\n') len--;
        line.assign(buffer, len);
        return true;
    }
    [[noreturn]] void fail(const std::string &what) const {
        Debug(Debug::ERROR) << path << " line " << lineNumber << ": " << what << "\n";
        EXIT(EXIT_FAILURE);
    }
    // A taxon id: decimal digits after optional blanks and sign, as in the
    // dumps; anything that is not a positive id we can index is refused.
    int taxonId(const std::string &field, const char *what) const {
        const char *start = field.c_str();
        char *end = nullptr;
        errno = 0;
        const long value = strtol(start, &end, 10);
        // Only a field without leading digits is refused here; text after the digits is accepted.
        // That is needed because the last field of a merged line keeps its closing tab and bar, as
        // in "74109\t|", which still reads as 74109.
        if (end == start) fail(std::string(what) + " '" + field + "' is not a number");
        if (errno == ERANGE || value <= 0 || value > MAX_TAXON_ID) {
            fail(std::string(what) + " " + field + " is out of range (1 to " + std::to_string(MAX_TAXON_ID) + ")");
        }
        return static_cast<int>(value);
    }

    std::string path;
    size_t lineNumber = 0;

  private:
    FILE *file;
    char *buffer = nullptr;
    size_t capacity = 0;
};

const std::string DELIMITER = "\t|\t";
} // namespace

// Stops after maxColumns fields and drops the rest of the text instead of joining it to the last
// field: "a\t|\tb\t|\tc" with 2 columns gives a and b. A delimiter at the very end adds no empty
// field, and empty text gives one empty field. With maxColumns of 0 or below there is no limit.
std::vector<std::string> NcbiTaxonomy::splitByDelimiter(const std::string &text, const std::string &delimiter,
                                                        int maxColumns) {
    std::vector<std::string> fields;
    size_t position = 0;
    while (true) {
        const size_t found = text.find(delimiter, position);
        fields.push_back(text.substr(position, found == std::string::npos ? std::string::npos : found - position));
        if (found == std::string::npos || static_cast<int>(fields.size()) == maxColumns) break;
        position = found + delimiter.size();
        if (position >= text.size()) break;
    }
    return fields;
}

size_t NcbiTaxonomy::loadNodes(std::vector<TaxonNode> &nodeList, const std::string &path) {
    Debug(Debug::INFO) << "Loading nodes file ...";
    DumpFile dump(path);
    maxTaxonId = 0;
    std::unordered_map<int, int> index;
    std::string line;
    while (dump.next(line)) {
        const std::vector<std::string> f = splitByDelimiter(line, DELIMITER, 3);
        if (f.size() < 3) dump.fail("expected taxon, parent and rank fields");
        const int taxon = dump.taxonId(f[0], "taxon id");
        const int parent = dump.taxonId(f[1], "parent taxon id");
        // Puts the root at node index 0, which lcaHelper, IsAncestor and getCladeCounts rely on.
        if (nodeList.empty() && (taxon != 1 || parent != 1)) {
            dump.fail("the first node must be the root, taxon 1 with parent 1");
        }
        const int nodeIndex = static_cast<int>(nodeList.size());
        if (!index.emplace(taxon, nodeIndex).second) dump.fail("taxon " + f[0] + " is listed twice");
        maxTaxonId = std::max(maxTaxonId, taxon);
        const size_t rank = strings->append(f[2].c_str(), f[2].size());
        nodeList.emplace_back(nodeIndex, taxon, parent, rank, SIZE_MAX);
    }
    if (nodeList.empty()) dump.fail("no nodes");
    // One slot per id from 0 to the largest, with -1 for ids that name no node. Taxa 1, 2 and 10
    // in that order need 11 slots, and slot 10 holds node index 2.
    taxonIndex = static_cast<int *>(malloc((static_cast<size_t>(maxTaxonId) + 1) * sizeof(int)));
    std::fill(taxonIndex, taxonIndex + maxTaxonId + 1, -1);
    for (const auto &entry : index) {
        taxonIndex[entry.first] = entry.second;
    }
    // Must be set before the check below, because indexOf treats an index at or above nodeCount as
    // damage. The check waits for the whole file since a parent may be listed after its child.
    nodeCount = nodeList.size();
    for (const TaxonNode &node : nodeList) {
        if (indexOf(node.parentTaxonId) == -1) {
            Debug(Debug::ERROR) << "Inconsistent nodes.dmp taxonomy file! Cannot find parent taxon with ID "
                                << node.parentTaxonId << "!\n";
            EXIT(EXIT_FAILURE);
        }
    }
    Debug(Debug::INFO) << " Done, got " << nodeList.size() << " nodes\n";
    return nodeList.size();
}

// Makes retired ids point to the node of their replacement, without adding nodes. Entries count
// only if the old id is not a node and the new one is; others are skipped silently. Aliases are
// written after the whole file is read, so these tests see just the ids from the nodes file, and
// an entry leading to another merged id is skipped too.
size_t NcbiTaxonomy::loadMerged(const std::string &path) {
    Debug(Debug::INFO) << "Loading merged file ...";
    DumpFile dump(path);
    int newMax = maxTaxonId;
    std::unordered_map<int, int> merged;
    std::vector<int> order;
    std::string line;
    while (dump.next(line)) {
        const std::vector<std::string> f = splitByDelimiter(line, DELIMITER, 2);
        if (f.size() != 2) {
            Debug(Debug::ERROR) << "Invalid name entry!\n";
            dump.fail("expected an old and a new taxon id");
        }
        const int oldId = dump.taxonId(f[0], "merged taxon id");
        const int newId = dump.taxonId(f[1], "taxon id");
        if (!nodeExists(oldId) && nodeExists(newId)) {
            newMax = std::max(newMax, std::max(oldId, newId));
            // A repeated old id is queued once, and its last accepted target wins.
            if (merged.find(oldId) == merged.end()) order.push_back(oldId);
            merged[oldId] = newId;
        }
    }
    if (newMax > maxTaxonId) {
        taxonIndex = static_cast<int *>(realloc(taxonIndex, (static_cast<size_t>(newMax) + 1) * sizeof(int)));
        // Fills just the added tail, keeping the existing entries. Growing from a largest id of 10
        // for the merge 12 to 2 sets slots 11 and 12 to -1, and slot 12 then receives the value of
        // slot 2.
        std::fill(taxonIndex + maxTaxonId + 1, taxonIndex + newMax + 1, -1);
        maxTaxonId = newMax;
    }
    for (int oldId : order) {
        taxonIndex[oldId] = taxonIndex[merged[oldId]];
    }
    Debug(Debug::INFO) << " Done, added " << merged.size() << " merged nodes.\n";
    return merged.size();
}

void NcbiTaxonomy::loadNames(std::vector<TaxonNode> &nodeList, const std::string &path) {
    Debug(Debug::INFO) << "Loading names file ...";
    DumpFile dump(path);
    std::string line;
    size_t scientific = 0;
    while (dump.next(line)) {
        // every line is a name of a taxon, so that a file that is no names
        // dump (or a link to one) is refused instead of leaving taxa unnamed
        if (line.empty()) continue;
        const bool isScientific = line.find("scientific name") != std::string::npos;
        const std::vector<std::string> f = splitByDelimiter(line, DELIMITER, 2);
        if (f.size() != 2) {
            Debug(Debug::ERROR) << "Invalid name entry!\n";
            dump.fail("expected a taxon id and a name");
        }
        const int taxon = dump.taxonId(f[0], "taxon id");
        if (!isScientific) continue;
        scientific++;
        // Merged ids resolve here as well, so a name listed under one lands on the current node.
        // If a node gets several scientific names, the last one stays.
        const int n = indexOf(taxon);
        if (n == -1) {
            Debug(Debug::ERROR) << "loadNames: Taxon " << taxon << " not present in nodes file!\n";
            EXIT(EXIT_FAILURE);
        }
        nodeList[n].nameIndex = strings->append(f[1].c_str(), f[1].size());
    }
    if (scientific == 0) dump.fail("no scientific name");
    Debug(Debug::INFO) << " Done\n";
}
