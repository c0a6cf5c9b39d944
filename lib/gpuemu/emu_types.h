// Types and constants of the emulated CUDA runtime: error codes and their
// numbers, copy kinds, flags, handles, launch dimensions and vector types with
// the alignment the device compiler gives them.
#pragma once

#include <cstddef>
#include <cstdint>

#define __host__
#define __device__
#define __global__
#define __forceinline__ inline __attribute__((always_inline))
#define __launch_bounds__(...)
#define __constant__
// Block scope: thread_local implies static, and one OS thread runs a whole
// block at a time, so this is the block's copy.
#define __shared__ thread_local

enum cudaError_t {
    cudaSuccess = 0,
    cudaErrorInvalidValue = 1,
    cudaErrorMemoryAllocation = 2,
    cudaErrorInitializationError = 3,
    cudaErrorInvalidConfiguration = 9,
    cudaErrorInvalidSymbol = 13,
    cudaErrorInvalidDevicePointer = 17,
    cudaErrorInvalidMemcpyDirection = 21,
    cudaErrorInsufficientDriver = 35,
    cudaErrorInvalidDeviceFunction = 98,
    cudaErrorNoDevice = 100,
    cudaErrorInvalidDevice = 101,
    cudaErrorInvalidResourceHandle = 400,
    cudaErrorNotReady = 600,
    cudaErrorIllegalAddress = 700,
    cudaErrorLaunchOutOfResources = 701,
    cudaErrorPeerAccessAlreadyEnabled = 704,
    cudaErrorPeerAccessNotEnabled = 705,
    cudaErrorLaunchFailure = 719,
    cudaErrorNotSupported = 801,
    cudaErrorUnknown = 999
};

enum cudaMemcpyKind {
    cudaMemcpyHostToHost = 0,
    cudaMemcpyHostToDevice = 1,
    cudaMemcpyDeviceToHost = 2,
    cudaMemcpyDeviceToDevice = 3,
    cudaMemcpyDefault = 4
};

enum cudaFuncAttribute {
    cudaFuncAttributeMaxDynamicSharedMemorySize = 8,
    cudaFuncAttributePreferredSharedMemoryCarveout = 9
};

enum cudaFuncCache {
    cudaFuncCachePreferNone = 0,
    cudaFuncCachePreferShared = 1,
    cudaFuncCachePreferL1 = 2,
    cudaFuncCachePreferEqual = 3
};

enum cudaDeviceAttr {
    cudaDevAttrMaxThreadsPerBlock = 1,
    cudaDevAttrMaxSharedMemoryPerBlock = 8,
    cudaDevAttrWarpSize = 10,
    cudaDevAttrMultiProcessorCount = 16,
    cudaDevAttrComputeCapabilityMajor = 75,
    cudaDevAttrComputeCapabilityMinor = 76,
    cudaDevAttrMaxSharedMemoryPerBlockOptin = 97,
    cudaDevAttrMemoryPoolsSupported = 115
};

enum cudaMemPoolAttr {
    cudaMemPoolReuseFollowEventDependencies = 1,
    cudaMemPoolReuseAllowOpportunistic = 2,
    cudaMemPoolReuseAllowInternalDependencies = 3,
    cudaMemPoolAttrReleaseThreshold = 4
};

constexpr unsigned int cudaHostAllocDefault = 0;
constexpr unsigned int cudaHostAllocPortable = 1;
constexpr unsigned int cudaHostAllocMapped = 2;
constexpr unsigned int cudaEventDefault = 0;
constexpr unsigned int cudaEventBlockingSync = 1;
constexpr unsigned int cudaEventDisableTiming = 2;
constexpr unsigned int cudaEventInterprocess = 4;
constexpr unsigned int cudaStreamDefault = 0;
constexpr unsigned int cudaStreamNonBlocking = 1;
constexpr unsigned int cudaIpcMemLazyEnablePeerAccess = 1;
constexpr unsigned int cudaDeviceScheduleAuto = 0;
constexpr unsigned int cudaDeviceScheduleSpin = 1;
constexpr unsigned int cudaDeviceScheduleYield = 2;
constexpr unsigned int cudaDeviceScheduleBlockingSync = 4;

struct CUstream_st;
struct CUevent_st;
struct CUmemPoolHandle_st;
typedef CUstream_st *cudaStream_t;
typedef CUevent_st *cudaEvent_t;
typedef CUmemPoolHandle_st *cudaMemPool_t;
typedef void (*cudaHostFn_t)(void *userData);

#define CUDA_IPC_HANDLE_SIZE 64
struct cudaIpcMemHandle_t {
    char reserved[CUDA_IPC_HANDLE_SIZE];
};

struct cudaDeviceProp {
    char name[256];
    size_t totalGlobalMem;
    size_t sharedMemPerBlock;
    size_t sharedMemPerBlockOptin;
    int warpSize;
    int maxThreadsPerBlock;
    int major;
    int minor;
    int multiProcessorCount;
    int pciBusID;
    int pciDeviceID;
};

struct dim3 {
    unsigned int x, y, z;
    constexpr dim3(unsigned int vx = 1, unsigned int vy = 1, unsigned int vz = 1) : x(vx), y(vy), z(vz) {}
};
struct uint3 {
    unsigned int x, y, z;
};

// Vector types: same members, sizes and alignments as the CUDA headers'.
#define QUELMO_EMU_VEC2(name, T, align)                                                                                \
    struct alignas(align) name {                                                                                       \
        T x, y;                                                                                                        \
    };                                                                                                                 \
    inline name make_##name(T x, T y) {                                                                                \
        return name{x, y};                                                                                             \
    }
#define QUELMO_EMU_VEC4(name, T, align)                                                                                \
    struct alignas(align) name {                                                                                       \
        T x, y, z, w;                                                                                                  \
    };                                                                                                                 \
    inline name make_##name(T x, T y, T z, T w) {                                                                      \
        return name{x, y, z, w};                                                                                       \
    }
QUELMO_EMU_VEC2(char2, signed char, 2)
QUELMO_EMU_VEC4(char4, signed char, 4)
QUELMO_EMU_VEC2(uchar2, unsigned char, 2)
QUELMO_EMU_VEC4(uchar4, unsigned char, 4)
QUELMO_EMU_VEC2(short2, short, 4)
QUELMO_EMU_VEC4(short4, short, 8)
QUELMO_EMU_VEC2(ushort2, unsigned short, 4)
QUELMO_EMU_VEC2(int2, int, 8)
QUELMO_EMU_VEC4(int4, int, 16)
QUELMO_EMU_VEC2(uint2, unsigned int, 8)
QUELMO_EMU_VEC4(uint4, unsigned int, 16)
QUELMO_EMU_VEC2(float2, float, 8)
QUELMO_EMU_VEC4(float4, float, 16)
QUELMO_EMU_VEC2(longlong2, long long, 16)
QUELMO_EMU_VEC2(double2, double, 16)
#undef QUELMO_EMU_VEC2
#undef QUELMO_EMU_VEC4
