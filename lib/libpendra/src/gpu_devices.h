// Host-only entry points of the GPU library that code outside it may call
// (only in builds with QUELMO_HAVE_CUDA).
#pragma once

namespace helpers {

// The number of CUDA devices this process sees; a CUDA failure (no driver, no
// device) ends the process with the CUDA error report.
int visibleDeviceCount();

} // namespace helpers
