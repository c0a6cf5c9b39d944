// Reading a database's taxonomy tree: the binary <db>_taxonomy image, or the
// nodes and merged dump files; lineage tests walk parent links to the root.
#include "NcbiTaxonomy.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "Debug.h"
#include "FileUtil.h"

namespace {
template <typename T> T readAt(const char *data, size_t offset) {
    T value;
    memcpy(&value, data + offset, sizeof(T));
    return value;
}

// Fields of one dump line "a\t|\tb\t|\t...".
std::vector<std::string> dumpFields(const std::string &line) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (start <= line.size()) {
        size_t end = line.find("\t|", start);
        if (end == std::string::npos) end = line.size();
        std::string f = line.substr(start, end - start);
        while (!f.empty() && (f[0] == '\t' || f[0] == ' '))
            f.erase(0, 1);
        fields.push_back(f);
        start = end + 2;
    }
    return fields;
}

void ensureSize(std::vector<int> &v, size_t n) {
    if (v.size() < n) v.resize(n, -1);
}
} // namespace

bool NcbiTaxonomy::loadImage(const char *data, size_t size) {
    if (size < 16 || readAt<int32_t>(data, 0) != SERIALIZATION_VERSION) {
        return false;
    }
    const int64_t n = readAt<int64_t>(data, 4);
    const int32_t m = readAt<int32_t>(data, 12);
    const size_t nodesEnd = 16 + 32 * static_cast<size_t>(n);
    const size_t indexEnd = nodesEnd + 4 * (static_cast<size_t>(m) + 1);
    if (n < 0 || m < 0 || indexEnd > size) {
        return false;
    }
    parentOf.assign(static_cast<size_t>(m) + 1, -1);
    canonicalOf.assign(static_cast<size_t>(m) + 1, -1);
    std::vector<int> taxonOfNode(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; i++) {
        const size_t rec = 16 + 32 * static_cast<size_t>(i);
        const int32_t taxon = readAt<int32_t>(data, rec + 4);
        const int32_t parent = readAt<int32_t>(data, rec + 8);
        taxonOfNode[static_cast<size_t>(i)] = taxon;
        if (taxon >= 0 && taxon <= m) parentOf[static_cast<size_t>(taxon)] = parent;
    }
    for (int32_t t = 0; t <= m; t++) {
        const int32_t node = readAt<int32_t>(data, nodesEnd + 4 * static_cast<size_t>(t));
        if (node >= 0 && node < n) canonicalOf[static_cast<size_t>(t)] = taxonOfNode[static_cast<size_t>(node)];
    }
    return true;
}

NcbiTaxonomy::NcbiTaxonomy(const std::string &namesFile, const std::string &nodesFile, const std::string &mergedFile) {
    (void)namesFile;
    std::ifstream nodes(nodesFile);
    std::string line;
    while (std::getline(nodes, line)) {
        if (line.empty()) continue;
        const std::vector<std::string> f = dumpFields(line);
        if (f.size() < 2) {
            Debug(Debug::ERROR) << "Invalid line in " << nodesFile << ": " << line << "\n";
            EXIT(EXIT_FAILURE);
        }
        const int taxon = atoi(f[0].c_str());
        const int parent = atoi(f[1].c_str());
        if (taxon < 0) continue;
        ensureSize(parentOf, static_cast<size_t>(taxon) + 1);
        ensureSize(canonicalOf, static_cast<size_t>(taxon) + 1);
        parentOf[static_cast<size_t>(taxon)] = parent;
        canonicalOf[static_cast<size_t>(taxon)] = taxon;
    }
    std::ifstream merged(mergedFile);
    while (std::getline(merged, line)) {
        if (line.empty()) continue;
        const std::vector<std::string> f = dumpFields(line);
        if (f.size() < 2) continue;
        const int oldId = atoi(f[0].c_str());
        const int newId = atoi(f[1].c_str());
        if (oldId < 0 || newId < 0 || static_cast<size_t>(newId) >= canonicalOf.size()) continue;
        ensureSize(parentOf, static_cast<size_t>(oldId) + 1);
        ensureSize(canonicalOf, static_cast<size_t>(oldId) + 1);
        canonicalOf[static_cast<size_t>(oldId)] = canonicalOf[static_cast<size_t>(newId)];
    }
}

NcbiTaxonomy *NcbiTaxonomy::openTaxonomy(const std::string &database) {
    const std::string path = database + "_taxonomy";
    if (FileUtil::fileExists(path.c_str())) {
        FILE *file = fopen(path.c_str(), "rb");
        struct stat st;
        if (file == nullptr || fstat(fileno(file), &st) != 0) {
            Debug(Debug::ERROR) << "Failed to fstat file " << path << "\n";
            EXIT(EXIT_FAILURE);
        }
        void *image = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fileno(file), 0);
        if (st.st_size == 0 || image == MAP_FAILED) {
            Debug(Debug::ERROR) << "Failed to mmap file " << path << " with error " << errno << "\n";
            EXIT(EXIT_FAILURE);
        }
        fclose(file);
        NcbiTaxonomy *tree = new NcbiTaxonomy();
        const bool ok = tree->loadImage(static_cast<const char *>(image), static_cast<size_t>(st.st_size));
        munmap(image, static_cast<size_t>(st.st_size));
        if (ok) {
            return tree;
        }
        delete tree;
        Debug(Debug::WARNING) << "Outdated taxonomy information, please recreate with createtaxdb.\n";
    }
    Debug(Debug::INFO) << "Loading NCBI taxonomy\n";
    std::string nodes = database + "_nodes.dmp", names = database + "_names.dmp", merged = database + "_merged.dmp";
    if (!FileUtil::fileExists(nodes.c_str()) || !FileUtil::fileExists(names.c_str()) ||
        !FileUtil::fileExists(merged.c_str())) {
        if (FileUtil::fileExists("nodes.dmp") && FileUtil::fileExists("names.dmp") &&
            FileUtil::fileExists("merged.dmp")) {
            nodes = "nodes.dmp";
            names = "names.dmp";
            merged = "merged.dmp";
        } else {
            Debug(Debug::ERROR) << "names.dmp, nodes.dmp, merged.dmp from NCBI taxdump could not be found!\n";
            EXIT(EXIT_FAILURE);
        }
    }
    return new NcbiTaxonomy(names, nodes, merged);
}

int NcbiTaxonomy::canonical(int taxonId) const {
    if (taxonId <= 0 || static_cast<size_t>(taxonId) >= canonicalOf.size()) {
        return 0;
    }
    const int c = canonicalOf[static_cast<size_t>(taxonId)];
    return c > 0 ? c : 0;
}

bool NcbiTaxonomy::nodeExists(int taxonId) const {
    return canonical(taxonId) != 0;
}

bool NcbiTaxonomy::IsAncestor(int ancestor, int child) const {
    const int a = canonical(ancestor);
    int t = canonical(child);
    if (a == 0 || t == 0) {
        return false;
    }
    // Lineages are short; the step bound only guards against cyclic input.
    for (size_t steps = 0; steps < parentOf.size() + 1; steps++) {
        if (t == a) {
            return true;
        }
        const int parent = canonical(parentOf[static_cast<size_t>(t)]);
        if (parent == 0 || parent == t) {
            return false;
        }
        t = parent;
    }
    return false;
}
