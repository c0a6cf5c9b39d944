// Interface between the parts of the emulation (runtime, kernel execution,
// host versions of the library's algorithm wrappers). Not for device code.
#pragma once

#include "emu_types.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace cudaemu {
namespace detail {

int currentDevice();
cudaError_t recordError(cudaError_t error);
// Queues work on a stream of the current device (0: its legacy default stream).
cudaError_t enqueue(cudaStream_t stream, std::function<void()> work);
// Checks a launch (configuration, shared memory, stream, injected faults).
cudaError_t beginLaunch(const void *func, dim3 grid, dim3 block, size_t sharedBytes, cudaStream_t stream);
// Runs a grid on the calling thread: every block's threads as lanes.
void runGrid(int device, dim3 grid, dim3 block, size_t sharedBytes, const std::function<void()> &body);
void installSymbols(int device);
void checkAllGuards();
size_t sharedLimit();
bool raceCheckEnabled();
bool randomLaneOrder(uint64_t *seed);

} // namespace detail
} // namespace cudaemu
