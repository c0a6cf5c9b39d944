// The prefilter's side of the gpuserver segment: it waits for the segment of
// its target database, checks it (this user's, held by a live server, a header
// that fits the segment's real size), and then hands over one query at a time.
// It trusts no word of the segment beyond what it checked: the region offsets
// are the ones checked at connection, every count is bounded, and a server that
// stops or dies ends a wait with an error instead of hanging it.
#ifndef QUELMO_GPUSERVERCLIENT_H
#define QUELMO_GPUSERVERCLIENT_H

#include "GpuServerSegment.h"
#include "pendra.h"

#include <sys/types.h>

#include <string>

namespace GpuServer {

static_assert(sizeof(Pendra::Result) == ResultBytes, "the segment holds results of 16 bytes");

class Client {
  public:
    // Connects to the server of the segment (segmentName of the database).
    // timeoutSeconds 0 fails at once when no
    // server is there, a negative value waits without end, a positive one
    // waits so long with a line of dots. displayName names the database in
    // messages. Throws Error with the text to print.
    Client(const std::string &segment, const std::string &displayName, int timeoutSeconds);
    ~Client();
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // Scans one query through the server: length codes and profileBytes
    // bytes of profile (letter-major rows of length bytes). Copies at most
    // capacity records into out and returns how many it copied. A query the
    // server refused throws Error with the server's reason.
    size_t scan(const char *codes, size_t length, const int8_t *profile, size_t profileBytes, Pendra::Result *out,
                size_t capacity);

    const Layout &layout() const { return shape; }

  private:
    int32_t *word(Word w) { return reinterpret_cast<int32_t *>(base) + w; }
    // Opens and checks the segment; false while it is absent, stale or not
    // ready yet. Throws on a segment that must not be used.
    bool tryOpen();
    void claim();
    void awaitResults();
    void release();
    void checkServer(const char *waitingFor);

    std::string name;
    std::string displayName;
    Layout shape;
    int fd = -1;
    char *base = nullptr;
    pid_t self = 0;
};

} // namespace GpuServer

#endif
