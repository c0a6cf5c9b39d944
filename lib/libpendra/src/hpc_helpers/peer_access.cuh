// Peer access between the GPUs of a device list: which pairs can reach each
// other, switching access on or off (already on / already off is no error),
// probing the current state, and optionally restoring at destruction the
// state found at construction. Peer access is process-wide.
#ifndef PENDRA_PEER_ACCESS_CUH
#define PENDRA_PEER_ACCESS_CUH

#include "gpu_runtime.cuh"

#include <vector>

namespace helpers {

enum class PeerAccessDebugMode { Disabled = 0, Enabled = 1 };

template <PeerAccessDebugMode dbg> class PeerAccessBase {
  public:
    PeerAccessBase(std::vector<int> deviceIds, bool restoreAtEnd) : restoreAtEnd(restoreAtEnd), devices(deviceIds) {
        CUDACHECK(cudaGetDeviceCount(&deviceCount));
        canAccess.assign(static_cast<size_t>(deviceCount) * deviceCount, 0);
        for (int a : devices) {
            for (int b : devices) {
                CUDACHECK(cudaDeviceCanAccessPeer(&canAccess[index(a, b)], a, b));
            }
        }
        if (restoreAtEnd) {
            stateAtStart = getEnabledPeerAccesses();
        }
    }

    ~PeerAccessBase() {
        if (restoreAtEnd && stateAtStart.size() == static_cast<size_t>(deviceCount) * deviceCount) {
            for (int a = 0; a < deviceCount; a++) {
                for (int b = 0; b < deviceCount; b++) {
                    if (canAccess[index(a, b)] == 1) {
                        if (stateAtStart[index(a, b)] == 1) {
                            enablePeerAccess(a, b);
                        } else {
                            disablePeerAccess(a, b);
                        }
                    }
                }
            }
        }
    }

    PeerAccessBase(const PeerAccessBase &) = delete;
    PeerAccessBase &operator=(const PeerAccessBase &) = delete;

    void enableAllPeerAccesses() {
        for (int a = 0; a < deviceCount; a++) {
            for (int b = 0; b < deviceCount; b++) {
                enablePeerAccess(a, b);
            }
        }
    }

    void enablePeerAccess(int a, int b) const { switchPeerAccess(a, b, true); }
    void disablePeerAccess(int a, int b) const { switchPeerAccess(a, b, false); }

    // n x n matrix (n = current device count): entry a x n + b is 1 when access
    // from a to b is on. Probes by switching each possible access off and on again.
    std::vector<int> getEnabledPeerAccesses() const {
        int n = 0;
        CUDACHECK(cudaGetDeviceCount(&n));
        std::vector<int> enabled(static_cast<size_t>(n) * n, 0);
        int old;
        CUDACHECK(cudaGetDevice(&old));
        for (int a = 0; a < n; a++) {
            CUDACHECK(cudaSetDevice(a));
            for (int b = 0; b < n; b++) {
                if (a >= deviceCount || b >= deviceCount || canAccess[index(a, b)] != 1) {
                    continue;
                }
                cudaError_t status = cudaDeviceDisablePeerAccess(b);
                if (status == cudaSuccess) {
                    enabled[static_cast<size_t>(a) * n + b] = 1;
                    CUDACHECK(cudaDeviceEnablePeerAccess(b, 0));
                } else if (status == cudaErrorPeerAccessNotEnabled) {
                    cudaGetLastError();
                } else {
                    CUDACHECK(status);
                }
            }
        }
        CUDACHECK(cudaSetDevice(old));
        return enabled;
    }

    bool restoreAtEnd;
    int deviceCount = 0;
    std::vector<int> devices;
    std::vector<int> canAccess;
    std::vector<int> stateAtStart;

  private:
    size_t index(int a, int b) const { return static_cast<size_t>(a) * deviceCount + b; }

    // Access from a to b on or off, with a current; already in that state is no error.
    void switchPeerAccess(int a, int b, bool on) const {
        if (canAccess[index(a, b)] != 1) {
            return;
        }
        int old;
        CUDACHECK(cudaGetDevice(&old));
        CUDACHECK(cudaSetDevice(a));
        const cudaError_t status = on ? cudaDeviceEnablePeerAccess(b, 0) : cudaDeviceDisablePeerAccess(b);
        if (status == (on ? cudaErrorPeerAccessAlreadyEnabled : cudaErrorPeerAccessNotEnabled)) {
            cudaGetLastError();
        } else {
            CUDACHECK(status);
        }
        CUDACHECK(cudaSetDevice(old));
    }
};

using PeerAccess = PeerAccessBase<PeerAccessDebugMode::Enabled>;

} // namespace helpers

#endif
