# Register report of the scan kernels: every kernel unit of the GPU library
# (lib/libpendra/src/pssmkernels_*.cu) is compiled with ptxas -v through
# cmake/ptxas_report.sh, which keeps the report next to the object
# (<object>.ptxas) and fails the compile when a kernel spills registers on
# one of QUELMO_SPILL_CHECK_ARCHITECTURES (by default the first architecture
# built, the one CI compiles).
list(GET QUELMO_CUDA_ARCHITECTURES 0 first_cuda_architecture)
string(REGEX REPLACE "[^0-9]" "" first_cuda_architecture "${first_cuda_architecture}")
set(QUELMO_SPILL_CHECK_ARCHITECTURES ${first_cuda_architecture} CACHE STRING
    "Architectures on which a register spill of a scan kernel fails the build")
file(GLOB kernel_units CONFIGURE_DEPENDS ${QUELMO_GPU_DIR}/pssmkernels_*.cu)
set_property(SOURCE ${kernel_units} TARGET_DIRECTORY quelmo_gpu_cuda APPEND PROPERTY COMPILE_OPTIONS
             "--ptxas-options=-v")
string(REPLACE ";" " " spill_archs "${QUELMO_SPILL_CHECK_ARCHITECTURES}")
set(kernel_launcher ${CMAKE_SOURCE_DIR}/cmake/ptxas_report.sh "${spill_archs}" --)
if(CMAKE_CUDA_COMPILER_LAUNCHER)
  list(APPEND kernel_launcher ${CMAKE_CUDA_COMPILER_LAUNCHER})
endif()
set_target_properties(quelmo_gpu_cuda PROPERTIES CUDA_COMPILER_LAUNCHER "${kernel_launcher}")
