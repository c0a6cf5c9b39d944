// Writer and readers of the compressed A3M hit record; see the header for
// the byte layout.
#include "CompressedA3M.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "DBReader.h"
#include "Debug.h"

// Builds the value byte by byte, so the result depends neither on the host's byte order nor on the
// pointer's alignment, then moves the caller's pointer past the two bytes. The caller must make
// sure they exist.
void readU16(const char **ptr, uint16_t &result) {
    // The unsigned view keeps bytes of 0x80 and above from being sign-extended into the high bits.
    const unsigned char *p = (const unsigned char *)*ptr;
    result = (uint16_t)(p[0] | (p[1] << 8));
    *ptr += 2;
}

void readU32(const char **ptr, uint32_t &result) {
    const unsigned char *p = (const unsigned char *)*ptr;
    // Each byte is widened first, because shifting a promoted int left by 24 could run into its
    // sign bit.
    result = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
    *ptr += 4;
}

namespace {
void appendU16(std::string &out, uint16_t v) {
    out.push_back((char)(v & 0xff));
    out.push_back((char)(v >> 8));
}

// Skips the optional comment line and the head; returns the offset of the
// first hit record (after ';'), or dataSize when there is no separator.
// Appends the skipped text to copy when given and counts the query columns.
size_t skipHead(const char *data, size_t dataSize, std::string *copy, size_t &columns) {
    size_t i = 0;
    columns = 0;
    if (dataSize > 0 && data[0] == '#') {
        while (i < dataSize && data[i] != '\n')
            ++i;
        if (copy) {
            // The copied comment gets a line break even when the data ended before one.
            copy->append(data, i);
            copy->push_back('\n');
        }
        if (i < dataSize) ++i;
    }
    int newlines = 0;
    const size_t headStart = i;
    // a comment line directly followed by ';' leaves the head empty
    if (headStart < dataSize && data[headStart] == ';') {
        return headStart + 1;
    }
    for (; i < dataSize; ++i) {
        const char c = data[i];
        if (c == '\n') {
            ++newlines;
            // A ';' separates only at the start of a line, so one inside a header stays text. The
            // copy keeps the line break and leaves out the ';'.
            if (i + 1 < dataSize && data[i + 1] == ';') {
                ++i;
                if (copy) copy->append(data + headStart, i - headStart);
                return i + 1;
            }
        } else if (newlines == 1) {
            // Only the second line of the head is counted: ">q", "MKV", ";" on three lines gives 3
            // columns.
            ++columns;
        }
    }
    // Returning dataSize makes the record loops of both readers end at once.
    if (copy) copy->append(data + headStart, dataSize - headStart);
    return dataSize;
}
} // namespace

// Appends one record to buffer without clearing it, so calls can be chained after a head. The
// query's start has no field of its own and is carried by leading pairs without matches.
void CompressedA3M::hitToBuffer(unsigned int targetId, const Matcher::result_t &hit, std::string &buffer) {
    buffer.push_back((char)(targetId & 0xff));
    buffer.push_back((char)((targetId >> 8) & 0xff));
    buffer.push_back((char)((targetId >> 16) & 0xff));
    buffer.push_back((char)((targetId >> 24) & 0xff));
    // Starts and run counts are 16-bit fields: a longer target cannot be stored.
    if (hit.dbStartPos < 0 || hit.dbStartPos + 1 > 65535 || hit.backtrace.size() + hit.qStartPos / 127 > 65535) {
        Debug(Debug::ERROR) << "Alignment with target " << hit.dbKey
                            << " does not fit a compressed A3M record (positions above 65535)\n";
        EXIT(EXIT_FAILURE);
    }
    appendU16(buffer, (uint16_t)(hit.dbStartPos + 1));
    const size_t countPos = buffer.size();
    // The pair count is known only after the runs are written, so two bytes are held here and
    // patched at the end through countPos.
    appendU16(buffer, 0);
    uint16_t n = 0;
    // Unaligned query residues before the hit become pairs of zero matches and a negative gap. A
    // gap must fit an int8, so a start of 300 is written as -127, -127, -46 and adds three to n.
    for (int r = hit.qStartPos; r > 0;) {
        const int step = std::min(r, 127);
        buffer.push_back(0);
        buffer.push_back((char)(int8_t)(-step));
        r -= step;
        ++n;
    }
    const std::string &bt = hit.backtrace;
    size_t i = 0;
    while (i < bt.size()) {
        int matches = 0;
        // A match run must fit one byte: 300 matches become the pairs (255, 0) and (45, gap).
        while (i < bt.size() && bt[i] == 'M' && matches < 255) {
            ++matches;
            ++i;
        }
        buffer.push_back((char)(uint8_t)matches);
        int8_t gap = 0;
        if (i < bt.size() && bt[i] != 'M') {
            const char c = bt[i];
            int count = 0;
            // A longer gap goes on in the next pair with zero matches, so 200 'I' after 3 'M' give
            // (3, -127) and (0, -73).
            while (i < bt.size() && bt[i] == c && count < 127) {
                ++count;
                ++i;
            }
            gap = (int8_t)(c == 'I' ? -count : count);
        }
        buffer.push_back((char)gap);
        ++n;
    }
    buffer[countPos] = (char)(n & 0xff);
    buffer[countPos + 1] = (char)(n >> 8);
}

// Rebuilds A3M text: the head is copied as it stands, then each record yields a header line and a
// row. The row is made from the stored target sequence and the run pairs, so both readers must use
// the ids the records were written with.
std::string CompressedA3M::extractA3M(const char *data, size_t dataSize, DBReader<unsigned int> &sequenceReader,
                                      DBReader<unsigned int> &headerReader, int thread, bool *valid) {
    std::string out;
    size_t L = 0;
    size_t offset = skipHead(data, dataSize, &out, L);
    if (valid != nullptr) {
        *valid = true;
    }
    // One byte left over ends the loop quietly, while two to seven cannot hold a record's fixed
    // part and are handled as invalid.
    while (dataSize > 0 && offset + 1 < dataSize) {
        const char *p = data + offset;
        uint32_t id = 0;
        uint16_t start = 0, n = 0;
        // A record must lie inside the entry and name a stored member.
        bool fits = offset + 8 <= dataSize;
        if (fits) {
            readU32(&p, id);
            readU16(&p, start);
            readU16(&p, n);
            // The size test reads n only after the fixed eight bytes are known to exist, and the
            // id is tested before getData uses it.
            fits =
                offset + 8 + 2 * (size_t)n <= dataSize && id < sequenceReader.getSize() && id < headerReader.getSize();
        }
        if (!fits) {
            if (valid == nullptr) {
                Debug(Debug::ERROR) << "Invalid compressed A3M record at byte " << offset << "\n";
                EXIT(EXIT_FAILURE);
            }
            *valid = false;
            return out;
        }
        const char *seq = sequenceReader.getData(id, thread);
        const size_t seqLen = strlen(seq);
        const char *header = headerReader.getData(id, thread);
        const size_t headerLen = strlen(header);
        if (headerLen == 0 || header[0] != '>') out.push_back('>');
        // The header's last character is left out, being taken as its line break, which is pushed
        // separately. An empty header gives a bare '>'.
        out.append(header, headerLen > 0 ? headerLen - 1 : 0);
        out.push_back('\n');
        // The stored start is 1-based. From here t walks the target while c counts the query
        // columns written.
        size_t t = (size_t)start - 1;
        size_t c = 0;
        for (uint16_t k = 0; k < n; ++k) {
            const uint8_t m = (uint8_t)*p++;
            const int8_t g = (int8_t)*p++;
            // runs past the end of the stored sequence stop at its end
            for (uint8_t x = 0; x < m; ++x, ++t) {
                out.push_back(t < seqLen ? seq[t] : '-');
            }
            c += m;
            if (g > 0) {
                // Target insertions are written in lower case and are not added to c, since they
                // take up no query column.
                for (int x = 0; x < g; ++x, ++t) {
                    if (t < seqLen) out.push_back((char)std::tolower((unsigned char)seq[t]));
                }
            } else if (g < 0) {
                out.append((size_t)(-g), '-');
                c += (size_t)(-g);
            }
        }
        // Rows are filled up to the query's length: with L = 10, a row of 7 columns gets 3
        // trailing '-'.
        if (c < L) out.append(L - c, '-');
        out.push_back('\n');
        offset = (size_t)(p - data);
    }
    return out;
}

// Turns records back into alignment results with expanded backtraces, appending to results. An
// entry without records leaves key and results untouched.
void CompressedA3M::extractMatcherResults(unsigned int &key, std::vector<Matcher::result_t> &results, const char *data,
                                          size_t dataSize, DBReader<unsigned int> &sequenceReader, bool skipFirst) {
    size_t L = 0;
    size_t offset = skipHead(data, dataSize, nullptr, L);
    if (dataSize == 0 || offset + 1 >= dataSize) {
        return;
    }
    std::string backtrace;
    backtrace.reserve(L);
    bool first = true;
    int queryLen = 0;
    while (offset + 1 < dataSize) {
        const char *p = data + offset;
        uint32_t id;
        uint16_t start, n;
        readU32(&p, id);
        readU16(&p, start);
        readU16(&p, n);
        const unsigned int dbKey = sequenceReader.getDbKey(id);
        // The first record stands for the query: its key and length are taken even when skipFirst
        // drops it from the results, as later records need the length.
        if (first) {
            key = dbKey;
            queryLen = (int)sequenceReader.getSeqLen(id);
            first = false;
            if (skipFirst) {
                // The pointer is already past the eight fixed bytes, so only the two-byte pairs
                // remain to be skipped.
                p += 2 * (size_t)n;
                offset = (size_t)(p - data);
                continue;
            }
        }
        Matcher::result_t r(dbKey, 0, 0, 0, 0, 0, 0, 0, 0, queryLen, (int)start - 1, 0,
                            (int)sequenceReader.getSeqLen(id), "");
        int q = 0, t = 0;
        bool started = false;
        backtrace.clear();
        for (uint16_t k = 0; k < n; ++k) {
            const uint8_t m = (uint8_t)*p++;
            const int8_t g = (int8_t)*p++;
            backtrace.append(m, 'M');
            q += m;
            t += m;
            // Pairs without matches before the first match run hold the query offset, so -127,
            // -127, -46 add up to 300 again. Once started is set, such a pair continues a long gap
            // instead.
            if (m == 0 && !started) {
                r.qStartPos += -g;
                continue;
            }
            started = true;
            if (g > 0) {
                backtrace.append((size_t)g, 'D');
                t += g;
            } else if (g < 0) {
                backtrace.append((size_t)(-g), 'I');
                q += -g;
            }
        }
        // End positions are inclusive. With a query start of 10, a target start of 4 and the runs
        // 5M 2I 3M, q is 10 and t is 8, so the ends are 19 and 11.
        r.qEndPos = r.qStartPos + q - 1;
        r.dbEndPos = r.dbStartPos + t - 1;
        r.backtrace = backtrace;
        results.push_back(r);
        offset = (size_t)(p - data);
    }
}
