// The gpuserver's side of the shared-memory segment: it makes the segment,
// holds it (an exclusive flock on the descriptor marks a live server), serves
// one posted query at a time through a scan function, takes the claim back
// from clients that died holding it, and removes the segment at the end.
#ifndef QUELMO_GPUSERVERHOST_H
#define QUELMO_GPUSERVERHOST_H

#include "GpuServerSegment.h"
#include "pendra.h"

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace GpuServer {

// Scans one query (codes, length, profile of 21 rows of length bytes) into out
// and returns the number of records written (at most the server's R).
using ScanFunction = std::function<size_t(const char *query, size_t length, int8_t *profile, Pendra::Result *out)>;

class Host {
  public:
    // Creates the segment of name with capacities L and R for this user, mode
    // 0600, exclusively. An existing segment that no live server holds is
    // stale: it is removed and made anew. A segment of another user, or one a
    // live server holds, is refused. Throws Error with the text to print.
    Host(const std::string &name, uint32_t maxSeqLen, uint32_t maxResults);
    ~Host();
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    // Serves until keepRunning is 0; a query in hand is finished and answered
    // first. A query that does not fit, or whose scan throws, is answered with
    // the refusal and its reason; serving goes on.
    void serve(const ScanFunction &scan, const std::atomic<int> &keepRunning);
    // Unlinks the name, unmaps and lets the lock go (once; also done by the
    // destructor). Returns false when unmapping or unlinking failed, with the
    // failure printed at error level.
    bool remove();

    const Layout &layout() const { return shape; }

  private:
    int32_t *word(Word w) { return reinterpret_cast<int32_t *>(base) + w; }
    void createExclusive(const std::string &name);
    void writeHeader();
    void answer(const ScanFunction &scan, int32_t holder);
    void reapDeadHolder(int32_t claim, int32_t posted);

    std::string name;
    Layout shape;
    int fd = -1;
    char *base = nullptr;
    pid_t lastHolder = 0;
    // Results are collected here, not in the segment: its result region is
    // not aligned for the records.
    std::vector<Pendra::Result> results;
};

} // namespace GpuServer

#endif
