// The CUDA runtime calls of the emulation, with the real signatures. Every
// failing call returns its error and records it as the last error (except
// cudaErrorNotReady from the query calls), as the CUDA runtime does.
#pragma once

#include "emu_types.h"

#include <cstddef>

const char *cudaGetErrorString(cudaError_t error);
const char *cudaGetErrorName(cudaError_t error);
// Returns the last error and resets it to cudaSuccess, so a second call in a row reports success.
// cudaPeekAtLastError leaves it in place.
cudaError_t cudaGetLastError();
cudaError_t cudaPeekAtLastError();

cudaError_t cudaGetDeviceCount(int *count);
cudaError_t cudaGetDevice(int *device);
// Changes the current device of the calling thread only. With the strict device check on, using a
// stream, event or device pointer of another device then fails.
cudaError_t cudaSetDevice(int device);
cudaError_t cudaGetDeviceProperties(cudaDeviceProp *prop, int device);
cudaError_t cudaDeviceGetAttribute(int *value, cudaDeviceAttr attr, int device);
cudaError_t cudaDeviceSynchronize();
cudaError_t cudaDeviceReset();
cudaError_t cudaSetDeviceFlags(unsigned int flags);
cudaError_t cudaDeviceSetCacheConfig(cudaFuncCache config);
cudaError_t cudaMemGetInfo(size_t *freeBytes, size_t *totalBytes);

// Sets *canAccess to 0 if either device has peerAccess switched off in its DeviceSpec.
cudaError_t cudaDeviceCanAccessPeer(int *canAccess, int device, int peerDevice);
// Works in one direction: the current device gains access to peerDevice. Access both ways takes a
// second call with the devices exchanged.
cudaError_t cudaDeviceEnablePeerAccess(int peerDevice, unsigned int flags);
cudaError_t cudaDeviceDisablePeerAccess(int peerDevice);

cudaError_t cudaMalloc(void **ptr, size_t size);
cudaError_t cudaFree(void *ptr);
// Pinned memory from this call or cudaMallocHost goes back through cudaFreeHost, not cudaFree.
cudaError_t cudaHostAlloc(void **ptr, size_t size, unsigned int flags);
cudaError_t cudaMallocHost(void **ptr, size_t size);
cudaError_t cudaFreeHost(void *ptr);
// Allocation and release take their place in the stream's order, so work on another stream must be
// synchronised with this one before it touches the memory.
cudaError_t cudaMallocAsync(void **ptr, size_t size, cudaStream_t stream);
cudaError_t cudaFreeAsync(void *ptr, cudaStream_t stream);
cudaError_t cudaDeviceGetDefaultMemPool(cudaMemPool_t *pool, int device);
cudaError_t cudaMemPoolSetAttribute(cudaMemPool_t pool, cudaMemPoolAttr attr, void *value);
cudaError_t cudaMemPoolTrimTo(cudaMemPool_t pool, size_t minBytesToKeep);

cudaError_t cudaMemcpy(void *dst, const void *src, size_t count, cudaMemcpyKind kind);
// Both buffers must stay valid until the copy has run, which under the deferred schedule can be
// long after the call returns. Stream 0 is the default stream.
cudaError_t cudaMemcpyAsync(void *dst, const void *src, size_t count, cudaMemcpyKind kind, cudaStream_t stream = 0);
// Width and pitches are in bytes. A width of 12, pitches of 16 and a height of 3 copy 36 bytes and
// leave the 4 bytes at the end of each row alone.
cudaError_t cudaMemcpy2DAsync(void *dst, size_t dpitch, const void *src, size_t spitch, size_t width, size_t height,
                              cudaMemcpyKind kind, cudaStream_t stream = 0);
cudaError_t cudaMemcpyPeer(void *dst, int dstDevice, const void *src, int srcDevice, size_t count);
cudaError_t cudaMemcpyPeerAsync(void *dst, int dstDevice, const void *src, int srcDevice, size_t count,
                                cudaStream_t stream = 0);
// Sets bytes, not elements: value 1 over an int array makes each element 0x01010101.
cudaError_t cudaMemset(void *ptr, int value, size_t count);
cudaError_t cudaMemsetAsync(void *ptr, int value, size_t count, cudaStream_t stream = 0);

cudaError_t cudaStreamCreate(cudaStream_t *stream);
cudaError_t cudaStreamCreateWithFlags(cudaStream_t *stream, unsigned int flags);
cudaError_t cudaStreamDestroy(cudaStream_t stream);
cudaError_t cudaStreamSynchronize(cudaStream_t stream);
cudaError_t cudaStreamQuery(cudaStream_t stream);
// Waits for the most recent record of the event at the time of this call, so the record must be
// issued first; an event never recorded holds nothing back.
cudaError_t cudaStreamWaitEvent(cudaStream_t stream, cudaEvent_t event, unsigned int flags = 0);
// The function runs in stream order, so userData has to outlive the call until then.
cudaError_t cudaLaunchHostFunc(cudaStream_t stream, cudaHostFn_t fn, void *userData);

cudaError_t cudaEventCreate(cudaEvent_t *event);
cudaError_t cudaEventCreateWithFlags(cudaEvent_t *event, unsigned int flags);
cudaError_t cudaEventDestroy(cudaEvent_t event);
cudaError_t cudaEventRecord(cudaEvent_t event, cudaStream_t stream = 0);
cudaError_t cudaEventSynchronize(cudaEvent_t event);
cudaError_t cudaEventQuery(cudaEvent_t event);
// Both events must have been recorded and completed. Under the virtual clock the result depends
// only on how far the test advanced it.
cudaError_t cudaEventElapsedTime(float *ms, cudaEvent_t start, cudaEvent_t end);

cudaError_t cudaIpcGetMemHandle(cudaIpcMemHandle_t *handle, void *ptr);
// The mapped pointer is given back with cudaIpcCloseMemHandle; cudaFree is for the process that
// allocated the memory.
cudaError_t cudaIpcOpenMemHandle(void **ptr, cudaIpcMemHandle_t handle, unsigned int flags);
cudaError_t cudaIpcCloseMemHandle(void *ptr);

namespace cudaemu {
// Symbols: __constant__ variables are plain host objects; each device keeps its
// own image of a symbol, installed while that device runs a kernel.
cudaError_t memcpyToSymbol(const void *symbol, size_t symbolSize, const void *src, size_t count, size_t offset,
                           cudaMemcpyKind kind, cudaStream_t stream, bool async);
cudaError_t memcpyFromSymbol(void *dst, const void *symbol, size_t symbolSize, size_t count, size_t offset,
                             cudaMemcpyKind kind, cudaStream_t stream, bool async);
cudaError_t funcSetAttribute(const void *func, cudaFuncAttribute attr, int value);
} // namespace cudaemu

// Taking the symbol by reference keeps its full type, so sizeof(T) is the size of a whole array.
// For an int table[8], offset 8 and count 24 reach exactly its end at byte 32.
template <class T>
cudaError_t cudaMemcpyToSymbol(const T &symbol, const void *src, size_t count, size_t offset = 0,
                               cudaMemcpyKind kind = cudaMemcpyHostToDevice) {
    return cudaemu::memcpyToSymbol(&symbol, sizeof(T), src, count, offset, kind, nullptr, false);
}
template <class T>
cudaError_t cudaMemcpyToSymbolAsync(const T &symbol, const void *src, size_t count, size_t offset = 0,
                                    cudaMemcpyKind kind = cudaMemcpyHostToDevice, cudaStream_t stream = 0) {
    return cudaemu::memcpyToSymbol(&symbol, sizeof(T), src, count, offset, kind, stream, true);
}
template <class T>
cudaError_t cudaMemcpyFromSymbol(void *dst, const T &symbol, size_t count, size_t offset = 0,
                                 cudaMemcpyKind kind = cudaMemcpyDeviceToHost) {
    return cudaemu::memcpyFromSymbol(dst, &symbol, sizeof(T), count, offset, kind, nullptr, false);
}
// The kernel is identified by its address, so each instantiation of a kernel template is set
// separately.
template <class... P> cudaError_t cudaFuncSetAttribute(void (*func)(P...), cudaFuncAttribute attr, int value) {
    return cudaemu::funcSetAttribute(reinterpret_cast<const void *>(func), attr, value);
}
