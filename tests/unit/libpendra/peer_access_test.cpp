// Peer access between emulated devices: enabling what is already on and
// disabling what is off are no errors, the probe sees the real state, and the
// restoring variant puts back what it found.
#include "hpc_helpers/peer_access.cuh"

#include "GpuTest.h"

#include <gtest/gtest.h>

using helpers::PeerAccess;

namespace {
void configureThreeDevicesWithoutPeerOnTheLast() {
    std::vector<cudaemu::DeviceSpec> specs(3);
    specs[2].peerAccess = false;
    cudaemu::configureDevices(specs);
}

int entry(const std::vector<int> &m, int a, int b) {
    return m[static_cast<size_t>(a) * 3 + b];
}
} // namespace

class GpuPeerAccess : public GpuTest {};

TEST_F(GpuPeerAccess, EnableAllTwiceAndProbe) {
    configureThreeDevicesWithoutPeerOnTheLast();
    expectKeepsCurrentDevice([&] {
        PeerAccess peers({0, 1, 2}, false);
        EXPECT_EQ(3, peers.deviceCount);
        EXPECT_EQ(1, entry(peers.canAccess, 0, 1));
        EXPECT_EQ(1, entry(peers.canAccess, 1, 0));
        EXPECT_EQ(0, entry(peers.canAccess, 0, 2));
        EXPECT_EQ(0, entry(peers.canAccess, 2, 1));
        peers.enableAllPeerAccesses();
        peers.enableAllPeerAccesses(); // already on: no error
        std::vector<int> on = peers.getEnabledPeerAccesses();
        EXPECT_EQ(1, entry(on, 0, 1));
        EXPECT_EQ(1, entry(on, 1, 0));
        EXPECT_EQ(0, entry(on, 0, 2));
        EXPECT_EQ(0, entry(on, 2, 0));
        peers.disablePeerAccess(0, 1);
        peers.disablePeerAccess(0, 1); // already off: no error
        std::vector<int> after = peers.getEnabledPeerAccesses();
        EXPECT_EQ(0, entry(after, 0, 1));
        EXPECT_EQ(1, entry(after, 1, 0));
        peers.disablePeerAccess(1, 0);
        EXPECT_EQ(cudaSuccess, cudaGetLastError());
    });
}

TEST_F(GpuPeerAccess, RestoringObjectPutsBackTheStartState) {
    configureThreeDevicesWithoutPeerOnTheLast();
    PeerAccess keeper({0, 1, 2}, false);
    keeper.enablePeerAccess(1, 0);
    {
        PeerAccess restoring({0, 1, 2}, true);
        EXPECT_EQ(1, entry(restoring.stateAtStart, 1, 0));
        EXPECT_EQ(0, entry(restoring.stateAtStart, 0, 1));
        restoring.enableAllPeerAccesses();
        restoring.disablePeerAccess(1, 0);
    }
    std::vector<int> now = keeper.getEnabledPeerAccesses();
    EXPECT_EQ(1, entry(now, 1, 0));
    EXPECT_EQ(0, entry(now, 0, 1));
    {
        // Without restoring, the accesses stay on after the object is gone (as the facade relies on).
        PeerAccess leaving({0, 1}, false);
        leaving.enableAllPeerAccesses();
    }
    now = keeper.getEnabledPeerAccesses();
    EXPECT_EQ(1, entry(now, 0, 1));
    keeper.disablePeerAccess(0, 1);
    keeper.disablePeerAccess(1, 0);
}
