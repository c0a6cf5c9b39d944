// The start-up check that the CPU runs the instruction set the executable
// was built for (see CpuCheck.cpp).
#ifndef QUELMO_CPUCHECK_H
#define QUELMO_CPUCHECK_H

namespace CpuCheck {
// The first x86-64-v3 feature that has(feature) denies, or null when the CPU
// has them all.
const char *firstMissingFeature(bool (*has)(const char *feature));
} // namespace CpuCheck

#endif
