// Concatenation of two databases A and B into C under keys that keep the two
// sets apart (A keeps its keys, B's entries follow A's largest key unless its
// keys are preserved), with merged _mapping, .lookup and .source companions.
// The whole job runs in the constructor; afterwards the object answers which
// new key an old key of A or of B received.
#ifndef QUELMO_DBCONCAT_H
#define QUELMO_DBCONCAT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

class Parameters;

class DBConcat {
  public:
    DBConcat(const std::string &dataFileA, const std::string &indexFileA, const std::string &dataFileB,
             const std::string &indexFileB, const std::string &dataFileOut, const std::string &indexFileOut,
             unsigned int threads, bool write = true, bool preserveKeysA = false, bool preserveKeysB = false,
             bool takeLargerEntry = false, size_t trimBytes = 0);
    ~DBConcat();

    DBConcat(const DBConcat &) = delete;
    DBConcat &operator=(const DBConcat &) = delete;

    // New key of an old key of A (or B); 4294967295 for a key that is not in
    // that database.
    unsigned int dbAKeyMap(unsigned int key) const;
    unsigned int dbBKeyMap(unsigned int key) const;

    static bool compareFirstEntry(const std::pair<unsigned int, unsigned int> &a,
                                  const std::pair<unsigned int, unsigned int> &b) {
        return a.first < b.first;
    }

  private:
    typedef std::pair<unsigned int, unsigned int> KeyPair;

    void mergeMapping(const std::string &dataFileA, const std::string &dataFileB, const std::string &dataFileOut);
    unsigned int mergeLookup(const std::string &dataFileA, const std::string &indexFileA, const std::string &dataFileB,
                             const std::string &indexFileB, const std::string &dataFileOut);
    void mergeSource(const std::string &dataFileA, const std::string &dataFileB, const std::string &dataFileOut,
                     bool lookupMerged, unsigned int maxLookupFileNumberA);

    size_t entryCountA;
    size_t entryCountB;
    KeyPair *keyMapA;
    KeyPair *keyMapB;
    bool sameInput;
};

void setDbConcatDefault(Parameters *par);

#endif
