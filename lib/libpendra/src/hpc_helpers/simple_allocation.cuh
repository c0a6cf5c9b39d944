// Typed buffers in page-locked host memory or device memory with a grow-only
// resize: the engine's working sets and staging areas hold all their memory
// in these. Growth frees the old block first and allocates exactly the new
// count, so resizing to the same or a smaller size costs nothing.
#pragma once

#include "gpu_runtime.cuh"

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <new>
#include <string>
#include <utility>

namespace helpers {

enum class DataLocation { PinnedHost = 1, Device = 2 };

namespace allocation_detail {

// n * elementSize in decimal, also when the product does not fit in size_t.
inline std::string byteCount(size_t n, size_t elementSize) {
    unsigned __int128 bytes = static_cast<unsigned __int128>(n) * elementSize;
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(bytes % 10)));
        bytes /= 10;
    } while (bytes != 0);
    return digits;
}

[[noreturn]] inline void allocationFailed(size_t n, size_t elementSize, DataLocation location) {
    // The failed call left its error as the last error: it is reported here,
    // not by the next check.
    cudaGetLastError();
    std::cerr << "SimpleAllocator: Failed to allocate " << n << " * " << elementSize << " = "
              << byteCount(n, elementSize) << " bytes using "
              << (location == DataLocation::PinnedHost ? "cudaMallocHost" : "cudaMalloc") << "!\n";
    throw std::bad_alloc();
}

} // namespace allocation_detail

template <DataLocation location, class T> struct SimpleAllocator {
    T *allocate(size_t n) const {
        if (n > SIZE_MAX / sizeof(T)) {
            allocation_detail::allocationFailed(n, sizeof(T), location);
        }
        void *p = nullptr;
        const cudaError_t status = location == DataLocation::PinnedHost
                                       ? cudaHostAlloc(&p, n * sizeof(T), cudaHostAllocDefault)
                                       : cudaMalloc(&p, n * sizeof(T));
        if (status != cudaSuccess) {
            allocation_detail::allocationFailed(n, sizeof(T), location);
        }
        return static_cast<T *>(p);
    }

    void deallocate(T *p) const {
        if (p == nullptr) {
            return;
        }
        if (location == DataLocation::PinnedHost) {
            CUDACHECK(cudaFreeHost(p));
        } else {
            CUDACHECK(cudaFree(p));
        }
    }
};

// One owned buffer: data, the elements in use (size) and allocated (capacity).
template <DataLocation location, class T> struct SimpleAllocation {
    using value_type = T;

    T *data = nullptr;
    size_t size = 0;
    size_t capacity = 0;

    SimpleAllocation() = default;
    explicit SimpleAllocation(size_t n) { resize(n); }
    SimpleAllocation(const SimpleAllocation &) = delete;
    SimpleAllocation &operator=(const SimpleAllocation &) = delete;
    SimpleAllocation(SimpleAllocation &&other) noexcept
        : data(std::exchange(other.data, nullptr)), size(std::exchange(other.size, 0)),
          capacity(std::exchange(other.capacity, 0)) {}
    SimpleAllocation &operator=(SimpleAllocation &&other) noexcept {
        if (this != &other) {
            SimpleAllocator<location, T>().deallocate(data);
            data = std::exchange(other.data, nullptr);
            size = std::exchange(other.size, 0);
            capacity = std::exchange(other.capacity, 0);
        }
        return *this;
    }
    ~SimpleAllocation() { SimpleAllocator<location, T>().deallocate(data); }

    // Returns true when a new buffer was allocated; its contents are then
    // undefined (nothing is carried over). If the allocation fails, the old
    // buffer is already gone: the object is left empty and the error thrown.
    bool resize(size_t n) {
        size = n;
        if (n <= capacity) {
            return false;
        }
        SimpleAllocator<location, T> allocator;
        T *old = std::exchange(data, nullptr);
        size = 0;
        capacity = 0;
        allocator.deallocate(old);
        data = allocator.allocate(n);
        size = n;
        capacity = n;
        return true;
    }

    T *get() { return data; }
    const T *get() const { return data; }
    T &operator[](size_t i) { return data[i]; }
    const T &operator[](size_t i) const { return data[i]; }
    size_t sizeInBytes() const { return size * sizeof(T); }
    size_t capacityInBytes() const { return capacity * sizeof(T); }
};

template <class T> using PinnedAllocation = SimpleAllocation<DataLocation::PinnedHost, T>;
template <class T> using DeviceAllocation = SimpleAllocation<DataLocation::Device, T>;

} // namespace helpers
