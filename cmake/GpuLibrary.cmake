# The GPU library in lib/libpendra/src. Its .cpp files are plain host code and
# belong to the layer library like any folder's; its .cu files hold the device
# code and everything that calls the CUDA runtime. They are built twice:
#  - quelmo_gpu_cuda: nvcc objects for the architectures in
#    QUELMO_CUDA_ARCHITECTURES, linked below the layer library, so quelmo and
#    every test that links the layers get them (only with QUELMO_HAVE_CUDA);
#  - quelmo_pendra_emu: the same sources compiled by the host compiler against
#    the CPU emulation in lib/gpuemu (QUELMO_GPU_EMULATION), for the GPU tests
#    on machines without a GPU. It defines the same symbols as quelmo_gpu_cuda,
#    so a test links it as a whole archive ahead of the layers.
set(QUELMO_GPU_DIR ${CMAKE_SOURCE_DIR}/lib/libpendra/src)
set(QUELMO_GPU_LAYER quelmo_lib_libpendra_src)
list(FIND QUELMO_LAYERS lib/libpendra/src gpu_index)
math(EXPR gpu_below_index "${gpu_index} - 1")
list(GET QUELMO_LAYER_LIBS ${gpu_below_index} QUELMO_GPU_BELOW)
file(GLOB_RECURSE QUELMO_GPU_CU_SOURCES CONFIGURE_DEPENDS ${QUELMO_GPU_DIR}/*.cu)

if(QUELMO_HAVE_CUDA)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/anchor_gpu_cuda.cpp
       CONTENT "// keeps quelmo_gpu_cuda non-empty\n")
  add_library(quelmo_gpu_cuda STATIC ${QUELMO_GPU_CU_SOURCES}
              ${CMAKE_BINARY_DIR}/generated/anchor_gpu_cuda.cpp)
  set_target_properties(quelmo_gpu_cuda PROPERTIES CUDA_STANDARD 17 CUDA_STANDARD_REQUIRED ON)
  target_include_directories(quelmo_gpu_cuda PUBLIC ${QUELMO_GPU_DIR})
  # Device code keeps the host's strict arithmetic: no fused multiply-add
  # unless the source asks for one.
  string(REPLACE ";" "," gpu_host_flags "${QUELMO_ARCH_FLAGS}")
  target_compile_options(quelmo_gpu_cuda PRIVATE "$<$<COMPILE_LANGUAGE:CUDA>:--fmad=false;--extended-lambda;--expt-relaxed-constexpr;-Xcompiler=${gpu_host_flags},-ffp-contract=off,-fno-fast-math,-Wall,-Wextra>")
  target_link_libraries(quelmo_gpu_cuda PUBLIC ${QUELMO_GPU_BELOW} CUDA::cudart_static)
  target_link_libraries(${QUELMO_GPU_LAYER} PUBLIC quelmo_gpu_cuda)
  target_compile_definitions(${QUELMO_GPU_LAYER} PUBLIC QUELMO_HAVE_CUDA=1)
  include(${CMAKE_SOURCE_DIR}/cmake/GpuKernelChecks.cmake)
  # Smith-Waterman units of the configurations with the most registers per
  # thread (numRegs 40 and 44 single tile, 36 multi tile): ptxas's default
  # scheduling spills them at the 128 registers of a 512-thread block, its
  # -O1 keeps every column in registers.
  file(GLOB sw_wide_units CONFIGURE_DEPENDS ${QUELMO_GPU_DIR}/pssmkernels_smithwaterman_instantiation_*_wide.cu)
  set_property(SOURCE ${sw_wide_units} TARGET_DIRECTORY quelmo_gpu_cuda APPEND PROPERTY COMPILE_OPTIONS "-Xptxas=-O1")
endif()

if(QUELMO_BUILD_TESTS OR QUELMO_BUILD_BENCH)
  file(GLOB gpuemu_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/lib/gpuemu/*.cpp)
  add_library(quelmo_gpuemu STATIC ${gpuemu_sources})
  target_include_directories(quelmo_gpuemu PUBLIC ${CMAKE_SOURCE_DIR}/lib/gpuemu)
  target_link_libraries(quelmo_gpuemu PUBLIC Threads::Threads)

  set(emu_sources)
  foreach(cu ${QUELMO_GPU_CU_SOURCES})
    file(RELATIVE_PATH rel ${QUELMO_GPU_DIR} ${cu})
    set(wrapper ${CMAKE_BINARY_DIR}/generated/gpuemu/${rel}.cpp)
    file(CONFIGURE OUTPUT ${wrapper} CONTENT "#include \"${cu}\"\n")
    list(APPEND emu_sources ${wrapper})
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/anchor_pendra_emu.cpp
       CONTENT "// keeps quelmo_pendra_emu non-empty\n")
  add_library(quelmo_pendra_emu STATIC ${emu_sources} ${CMAKE_BINARY_DIR}/generated/anchor_pendra_emu.cpp)
  target_include_directories(quelmo_pendra_emu PUBLIC ${QUELMO_GPU_DIR})
  target_compile_definitions(quelmo_pendra_emu PUBLIC QUELMO_GPU_EMULATION=1)
  target_link_libraries(quelmo_pendra_emu PUBLIC quelmo_gpuemu ${QUELMO_GPU_BELOW})
endif()

# quelmo_link_emulated_gpu(<target> <dir>): links the emulated GPU library
# ahead of the layers up to <dir>, which must be lib/libpendra/src or above.
function(quelmo_link_emulated_gpu target dir)
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,quelmo_pendra_emu>")
  quelmo_link_layers(${target} ${dir})
endfunction()
