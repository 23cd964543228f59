# glTF import (buffer data per second), image import against stb_image
# decoding the same images, and the vertex bake (time per 100,000
# vertices); the real-world set comes from Debian's assimp-testmodels,
# which `make bench` installs.
hv_bench(gltf_import DEPS hv::asset)
find_path(STB_BENCH_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
target_sources(bench_gltf_import PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/gltf_import_stb.cpp)
target_include_directories(bench_gltf_import PRIVATE ${STB_BENCH_INCLUDE_DIR})
# Outside code: its own warnings are not ours to fix.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/gltf_import_stb.cpp PROPERTIES COMPILE_OPTIONS -w)
