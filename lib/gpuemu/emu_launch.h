// Kernel launches of the emulation. Device code writes
//   QUELMO_LAUNCH(grid, block, sharedBytes, stream, kernel)(arguments...);
// which nvcc sees as kernel<<<grid, block, sharedBytes, stream>>>(arguments...).
// The arguments are copied at the launch, as CUDA does, and every lane gets its
// own copy of the parameters.
#pragma once

#include "emu_internal.h"

#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace cudaemu {

template <class... P> class Launch {
  public:
    Launch(dim3 grid, dim3 block, size_t sharedBytes, cudaStream_t stream, void (*kernel)(P...))
        : grid_(grid), block_(block), sharedBytes_(sharedBytes), stream_(stream), kernel_(kernel) {}

    template <class... A> void operator()(A &&...args) const {
        static_assert(sizeof...(A) == sizeof...(P), "kernel launched with a wrong argument count");
        if (detail::beginLaunch(reinterpret_cast<const void *>(kernel_), grid_, block_, sharedBytes_, stream_) !=
            cudaSuccess) {
            return;
        }
        auto params = std::make_shared<std::tuple<std::decay_t<P>...>>(std::forward<A>(args)...);
        void (*kernel)(P...) = kernel_;
        const int device = detail::currentDevice();
        const dim3 grid = grid_;
        const dim3 block = block_;
        const size_t sharedBytes = sharedBytes_;
        detail::enqueue(stream_, [=] {
            detail::runGrid(device, grid, block, sharedBytes, [&] {
                std::tuple<std::decay_t<P>...> mine = *params;
                std::apply(kernel, mine);
            });
        });
    }

  private:
    dim3 grid_;
    dim3 block_;
    size_t sharedBytes_;
    cudaStream_t stream_;
    void (*kernel_)(P...);
};

template <class... P>
Launch<P...> launcher(dim3 grid, dim3 block, size_t sharedBytes, cudaStream_t stream, void (*kernel)(P...)) {
    return Launch<P...>(grid, block, sharedBytes, stream, kernel);
}

} // namespace cudaemu

#define QUELMO_LAUNCH(grid, block, sharedBytes, stream, ...)                                                           \
    ::cudaemu::launcher((grid), (block), (sharedBytes), (stream), __VA_ARGS__)
