// The engine's device algorithms: fill, sequence, inclusive scan, stable sort
// by descending float key, and sort and merge of (score, index) pairs under a
// comparator, each on a given stream without synchronising the host. Under
// nvcc they are thrust calls whose temporary storage comes from the
// stream-ordered thrust_async_allocator; in the emulated build they are the
// standard algorithms with the same stability, queued on the stream.
//
// A pair comparator is a functor usable on host and device:
//   bool operator()(float scoreA, int indexA, float scoreB, int indexB) const
// telling whether pair A precedes pair B.
#pragma once

#include "gpu_runtime.cuh"

#include <cstddef>
#include <stdexcept>
#include <system_error>
#include <utility>

#ifdef QUELMO_GPU_EMULATION
#include <algorithm>
#include <memory>
#include <numeric>
#include <tuple>
#include <vector>
#else
#include <thrust/execution_policy.h>
#include <thrust/fill.h>
#include <thrust/functional.h>
#include <thrust/iterator/zip_iterator.h>
#include <thrust/merge.h>
#include <thrust/scan.h>
#include <thrust/sequence.h>
#include <thrust/sort.h>
#include <thrust/transform_scan.h>
#include <thrust/system/cuda/execution_policy.h>
#include <thrust/tuple.h>
#endif

namespace trelvik {

// Stream-ordered temporary storage for the device algorithms.
template <class T> struct thrust_async_allocator {
    using value_type = T;

    explicit thrust_async_allocator(cudaStream_t s) : stream(s) {}

    T *allocate(size_t n) {
        void *p = nullptr;
        if (cudaMallocAsync(&p, n * sizeof(T), stream) != cudaSuccess) {
            cudaGetLastError();
            throw std::runtime_error("thrust_async_allocator error allocate");
        }
        return static_cast<T *>(p);
    }

    void deallocate(T *p, size_t) {
        if (cudaFreeAsync(p, stream) != cudaSuccess) {
            cudaGetLastError();
            throw std::runtime_error("thrust_async_allocator error deallocate");
        }
    }

    cudaStream_t stream;
};

namespace gpu {

#ifdef QUELMO_GPU_EMULATION

namespace detail {

// Queues host work on the stream; a refused queueing (or an injected launch
// failure) surfaces as the exception the device algorithm would throw.
template <class F> void onStream(cudaStream_t stream, F work) {
    cudaError_t status = cudaemu::detail::beginLaunch(nullptr, dim3(1), dim3(1), 0, stream);
    if (status == cudaSuccess) {
        status = cudaemu::detail::enqueue(stream, std::move(work));
    }
    if (status != cudaSuccess) {
        cudaGetLastError();
        throw std::system_error(status, std::generic_category(), "parallel_for failed");
    }
}

// Reorders array[0, n) so that element k is the old element order[k].
template <class T> void applyOrder(const std::vector<size_t> &order, T *array) {
    std::vector<T> copy(array, array + order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        array[k] = copy[order[k]];
    }
}

// The algorithms' temporary storage, as the device versions take it.
inline void withTemporaryStorage(size_t bytes, cudaStream_t stream) {
    thrust_async_allocator<char> allocator(stream);
    char *p = allocator.allocate(bytes == 0 ? 1 : bytes);
    allocator.deallocate(p, bytes);
}

} // namespace detail

template <class T> void fill(T *first, size_t n, T value, cudaStream_t stream) {
    detail::onStream(stream, [=] { std::fill(first, first + n, value); });
}

template <class T> void sequence(T *first, size_t n, T start, cudaStream_t stream) {
    detail::onStream(stream, [=] {
        for (size_t k = 0; k < n; ++k) {
            first[k] = static_cast<T>(start + static_cast<T>(k));
        }
    });
}

// out[k] = op(in[0]) + ... + op(in[k]).
template <class In, class Out, class Op>
void transformInclusiveScan(const In *in, size_t n, Out *out, Op op, cudaStream_t stream) {
    detail::withTemporaryStorage(n * sizeof(Out), stream);
    detail::onStream(stream, [=] {
        Out sum = Out();
        for (size_t k = 0; k < n; ++k) {
            sum = static_cast<Out>(sum + static_cast<Out>(op(in[k])));
            out[k] = sum;
        }
    });
}

template <class T> void inclusiveScan(const T *in, size_t n, T *out, cudaStream_t stream) {
    transformInclusiveScan(
        in, n, out, [](T v) { return v; }, stream);
}

// Stable sort of keys[0, n) by descending key; every values array moves along.
template <class... V> void stableSortByKeyDescending(float *keys, size_t n, cudaStream_t stream, V *...values) {
    detail::withTemporaryStorage(n * (sizeof(float) + (sizeof(V) + ... + 0)), stream);
    detail::onStream(stream, [=] {
        std::vector<size_t> order(n);
        std::iota(order.begin(), order.end(), size_t(0));
        std::stable_sort(order.begin(), order.end(), [keys](size_t a, size_t b) { return keys[a] > keys[b]; });
        detail::applyOrder(order, keys);
        (detail::applyOrder(order, values), ...);
    });
}

// Sort of the pairs (scores[k], indices[k]) under comp; extras move along.
template <class Compare, class... V>
void sortPairs(float *scores, int *indices, size_t n, Compare comp, cudaStream_t stream, V *...extras) {
    detail::withTemporaryStorage(n * (sizeof(float) + sizeof(int) + (sizeof(V) + ... + 0)), stream);
    detail::onStream(stream, [=] {
        std::vector<size_t> order(n);
        std::iota(order.begin(), order.end(), size_t(0));
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return comp(scores[a], indices[a], scores[b], indices[b]); });
        detail::applyOrder(order, scores);
        detail::applyOrder(order, indices);
        (detail::applyOrder(order, extras), ...);
    });
}

// Merge of two comp-ordered pair lists into out; of two equivalent pairs the
// one from list A comes first. Extras are given as (a, b, out) triples.
template <class Compare, class... E>
void mergePairs(const float *aScores, const int *aIndices, size_t na, const float *bScores, const int *bIndices,
                size_t nb, float *outScores, int *outIndices, Compare comp, cudaStream_t stream,
                std::tuple<const E *, const E *, E *>... extras) {
    detail::withTemporaryStorage((na + nb) * (sizeof(float) + sizeof(int)), stream);
    detail::onStream(stream, [=] {
        size_t i = 0;
        size_t j = 0;
        for (size_t k = 0; k < na + nb; ++k) {
            const bool fromB = i == na || (j < nb && comp(bScores[j], bIndices[j], aScores[i], aIndices[i]));
            const size_t from = fromB ? j++ : i++;
            outScores[k] = fromB ? bScores[from] : aScores[from];
            outIndices[k] = fromB ? bIndices[from] : aIndices[from];
            ((std::get<2>(extras)[k] = fromB ? std::get<1>(extras)[from] : std::get<0>(extras)[from]), ...);
        }
    });
}

#else

namespace detail {

inline auto policy(thrust_async_allocator<char> &allocator, cudaStream_t stream) {
    return thrust::cuda::par_nosync(allocator).on(stream);
}

template <class Compare> struct PairCompare {
    Compare comp;
    template <class A, class B> __host__ __device__ bool operator()(const A &a, const B &b) const {
        return comp(thrust::get<0>(a), thrust::get<1>(a), thrust::get<0>(b), thrust::get<1>(b));
    }
};

template <class Op, class Out> struct Converting {
    Op op;
    template <class In> __host__ __device__ Out operator()(const In &v) const { return static_cast<Out>(op(v)); }
};

template <class T> struct Identity {
    __host__ __device__ T operator()(const T &v) const { return v; }
};

} // namespace detail

template <class T> void fill(T *first, size_t n, T value, cudaStream_t stream) {
    thrust_async_allocator<char> allocator(stream);
    thrust::fill(detail::policy(allocator, stream), first, first + n, value);
}

template <class T> void sequence(T *first, size_t n, T start, cudaStream_t stream) {
    thrust_async_allocator<char> allocator(stream);
    thrust::sequence(detail::policy(allocator, stream), first, first + n, start);
}

template <class In, class Out, class Op>
void transformInclusiveScan(const In *in, size_t n, Out *out, Op op, cudaStream_t stream) {
    thrust_async_allocator<char> allocator(stream);
    thrust::transform_inclusive_scan(detail::policy(allocator, stream), in, in + n, out,
                                     detail::Converting<Op, Out>{op}, thrust::plus<Out>());
}

template <class T> void inclusiveScan(const T *in, size_t n, T *out, cudaStream_t stream) {
    transformInclusiveScan(in, n, out, detail::Identity<T>{}, stream);
}

template <class... V> void stableSortByKeyDescending(float *keys, size_t n, cudaStream_t stream, V *...values) {
    thrust_async_allocator<char> allocator(stream);
    if constexpr (sizeof...(V) == 0) {
        thrust::stable_sort(detail::policy(allocator, stream), keys, keys + n, thrust::greater<float>());
    } else {
        thrust::stable_sort_by_key(detail::policy(allocator, stream), keys, keys + n,
                                   thrust::make_zip_iterator(thrust::make_tuple(values...)), thrust::greater<float>());
    }
}

template <class Compare, class... V>
void sortPairs(float *scores, int *indices, size_t n, Compare comp, cudaStream_t stream, V *...extras) {
    thrust_async_allocator<char> allocator(stream);
    auto keys = thrust::make_zip_iterator(thrust::make_tuple(scores, indices));
    if constexpr (sizeof...(V) == 0) {
        thrust::sort(detail::policy(allocator, stream), keys, keys + n, detail::PairCompare<Compare>{comp});
    } else {
        thrust::sort_by_key(detail::policy(allocator, stream), keys, keys + n,
                            thrust::make_zip_iterator(thrust::make_tuple(extras...)),
                            detail::PairCompare<Compare>{comp});
    }
}

template <class Compare, class... E>
void mergePairs(const float *aScores, const int *aIndices, size_t na, const float *bScores, const int *bIndices,
                size_t nb, float *outScores, int *outIndices, Compare comp, cudaStream_t stream,
                std::tuple<const E *, const E *, E *>... extras) {
    thrust_async_allocator<char> allocator(stream);
    auto a = thrust::make_zip_iterator(thrust::make_tuple(aScores, aIndices));
    auto b = thrust::make_zip_iterator(thrust::make_tuple(bScores, bIndices));
    auto out = thrust::make_zip_iterator(thrust::make_tuple(outScores, outIndices));
    if constexpr (sizeof...(E) == 0) {
        thrust::merge(detail::policy(allocator, stream), a, a + na, b, b + nb, out, detail::PairCompare<Compare>{comp});
    } else {
        thrust::merge_by_key(detail::policy(allocator, stream), a, a + na, b, b + nb,
                             thrust::make_zip_iterator(thrust::make_tuple(std::get<0>(extras)...)),
                             thrust::make_zip_iterator(thrust::make_tuple(std::get<1>(extras)...)), out,
                             thrust::make_zip_iterator(thrust::make_tuple(std::get<2>(extras)...)),
                             detail::PairCompare<Compare>{comp});
    }
}

#endif

} // namespace gpu
} // namespace trelvik
