// Test-side control of the CUDA emulation: the emulated devices, the order in
// which streams run their work, fault injection and allocation statistics.
//
// The environment sets the defaults before main:
//   QUELMO_GPUEMU_DEVICES=N           number of devices (default 1)
//   QUELMO_GPUEMU_DEVICE_MEMORY=BYTES memory of each device (default 1 GiB)
//   QUELMO_GPUEMU_SCHEDULE=deferred[:SEED]  deferred streams and random lane order
#pragma once

#include "emu_types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cudaemu {

struct DeviceSpec {
    int major = 8;
    int minor = 0;
    int multiProcessorCount = 108;
    size_t memoryBytes = size_t(1) << 30;
    size_t sharedMemPerBlockOptin = 166912;
    // false: cudaDeviceCanAccessPeer reports no access from or to this device.
    bool peerAccess = true;
    std::string name = "Emulated GPU";
};

// Replaces the devices and resets the runtime: allocations, streams, events,
// peer access, symbol images, faults and last errors are gone, the current
// device of the calling thread is 0; raised kernel shared-memory limits
// (per kernel and device) stay, as the launchers keep them in statics.
// Queued work runs first.
void configureDevices(const std::vector<DeviceSpec> &devices);
void configureDevices(int count, size_t memoryBytes = size_t(1) << 30);
int deviceCount();

// Immediate: every queued operation runs at once, in order. Deferred: queued
// work runs late, at a synchronisation or at random moments, in a seeded
// random order that keeps only what streams, events and the legacy default
// stream guarantee; block lanes also run in a seeded random order. A missing
// wait or event then shows as a wrong result.
enum class Schedule { Immediate, Deferred };
void setSchedule(Schedule schedule, uint64_t seed = 1);
Schedule schedule();
// Back to the schedule the environment chose.
void useDefaultSchedule();

// The next allocation (or launch) of the kind after `skip` successful ones
// fails with `error`; one fault per kind is pending at a time.
enum class Fault { DeviceAllocation, PinnedAllocation, Launch };
void injectFault(Fault kind, int skip = 0, cudaError_t error = cudaSuccess);
void clearFaults();

// Emulated calls that use a stream, an event or a device pointer of one device
// while another is current fail with cudaErrorInvalidResourceHandle and say so
// on standard error (on by default): the library must switch devices itself.
void setStrictDevice(bool strict);

// Dynamic shared memory race check (on by default; first and last block of a
// grid, a pass over the shared memory per lane switch): a lane reads the words that
// other lanes wrote since the last block barrier with their old values, and two
// lanes writing one word between barriers is reported.
void setSharedRaceCheck(bool on);

// Event timestamps from a clock the test advances instead of the host clock,
// so that measured device times are exact.
void useVirtualClock(bool on);
void advanceVirtualClock(double milliseconds);

size_t deviceBytesInUse(int device);
size_t liveAllocationCount();
uint64_t launchCount();
// Seconds spent running queued stream work (kernels, copies, fills, sorts,
// host functions) in this process: the time a real device would take over.
double streamWorkSeconds();
// cudaFuncSetAttribute calls so far (every attribute, every device).
uint64_t funcAttributeCallCount();
// While log is set, every released allocation (device, pinned or stream-ordered,
// when the release runs) and every destroyed stream and event appends its
// pointer or handle to *log, in release order; nullptr stops the log.
void setReleaseLog(std::vector<const void *> *log);
// Every operation queued on any stream has run.
void drainAll();

} // namespace cudaemu
