#ifndef QUELMO_PARALLEL_ENTRIES_H
#define QUELMO_PARALLEL_ENTRIES_H
// The loop of every threaded handler over database entries: each OpenMP
// thread builds its own working state once (aligner, sequences, buffers),
// then takes entries from the shared range and counts each one on the
// progress bar. The thread number doubles as the writer slot.
#include <cstddef>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "Debug.h"

namespace ParallelEntries {

inline unsigned int threadId() {
#ifdef _OPENMP
    return static_cast<unsigned int>(omp_get_thread_num());
#else
    return 0;
#endif
}

// Static hands every thread one block of equal size, so which slot writes an
// entry depends only on the thread count; Dynamic hands out `chunk` entries
// at a time, for entries of very different cost.
enum class Schedule { Static, Dynamic };

// The work-shared loop alone, for a handler that opens its own parallel
// region and calls this from every thread of it: body(id) for every id in
// [first, first + count), each id counted on the progress bar.
template <typename Body>
void forEach(Schedule schedule, size_t chunk, size_t first, size_t count, Debug::Progress &progress, Body body) {
    const size_t end = first + count;
    if (schedule == Schedule::Static) {
#pragma omp for schedule(static)
        for (size_t id = first; id < end; ++id) {
            progress.updateProgress();
            body(id);
        }
    } else {
#pragma omp for schedule(dynamic, chunk)
        for (size_t id = first; id < end; ++id) {
            progress.updateProgress();
            body(id);
        }
    }
}

// Runs body(state, id, thread) for every id in [first, first + count) on
// `threads` threads; state = makeState(thread) is made once per thread (it
// may be a type that can neither be copied nor moved).
template <typename MakeState, typename Body>
void run(int threads, size_t first, size_t count, Debug::Progress &progress, Schedule schedule, size_t chunk,
         MakeState makeState, Body body) {
#pragma omp parallel num_threads(threads)
    {
        const unsigned int thread = threadId();
        auto state = makeState(thread);
        forEach(schedule, chunk, first, count, progress, [&](size_t id) { body(state, id, thread); });
    }
}

// Writer slots of an ordered run: one per thread that gets entries. A flat
// output (slots joined into one text) is written by an ordered run over a
// reader in key order (Schedule::Static), a database by any schedule.
inline unsigned int orderedSlots(int threads, size_t count) {
    const size_t wanted = threads < 1 ? 1 : static_cast<size_t>(threads);
    return static_cast<unsigned int>(count < wanted ? (count < 1 ? 1 : count) : wanted);
}

// Runs body over ids [0, count) on `slots` threads (from orderedSlots), each
// thread one contiguous block in thread order: a writer that joins its slots
// in slot order then keeps the id order, whatever the thread count or timing.
template <typename MakeState, typename Body>
void runOrdered(unsigned int slots, size_t count, Debug::Progress &progress, MakeState makeState, Body body) {
    run(static_cast<int>(slots), 0, count, progress, Schedule::Static, 0, makeState, body);
}

} // namespace ParallelEntries

#endif
