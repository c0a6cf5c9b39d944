// The one way modules open a sequence, header or alignment database that the
// user may give either as a plain database or as a precomputed index
// <db>.idx: the requested database is served straight out of the index when
// it holds it, otherwise the plain database is opened with the suffix that
// the data kind implies.
#ifndef QUELMO_INDEXREADER_H
#define QUELMO_INDEXREADER_H

#include <string>

#include "DBReader.h"

class IndexReader {
  public:
    static const unsigned int SEQUENCE_DATA = 1;
    static const unsigned int HEADER_DATA = 2;
    static const unsigned int SOURCE_HEADER_DATA = 4;
    static const unsigned int SOURCE_SEQUENCE_DATA = 8;
    static const unsigned int ALIGNMENT_DATA = 16;
    static const unsigned int USER_ENTRY = 0x80000000u;

    static const int PRELOAD_DATA = 1;
    static const int PRELOAD_INDEX = 2;

    IndexReader(const std::string &name, int threads, unsigned int kinds = SEQUENCE_DATA, int preload = 0,
                int dataMode = DBReader<unsigned int>::LoadData, const std::string &suffix = "");
    ~IndexReader();
    IndexReader(const IndexReader &) = delete;
    IndexReader &operator=(const IndexReader &) = delete;

    int getDbtype() const { return seqType; }

    DBReader<unsigned int> *sequenceReader;
    DBReader<unsigned int> *index;
    int seqType;
};

#endif
