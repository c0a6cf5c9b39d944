// CPU emulation of the CUDA runtime and device language, so that the GPU
// library's .cu sources compile with the host compiler and run in tests on
// machines without a GPU. Device code sees the same names as under nvcc
// (kernels, indices, shared memory, cooperative-groups tiles, half precision,
// packed 16-bit operations, atomics); host code the same runtime calls.
// Tests control the emulated devices through cudaemu_control.h.
#pragma once

#include "emu_types.h"
#include "emu_api.h"
#include "emu_device.h"
#include "emu_half.h"
#include "emu_simd.h"
#include "emu_launch.h"
#include "emu_cooperative_groups.h"
#include "emu_thrust.h"
#include "cudaemu_control.h"
