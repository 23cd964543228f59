# Project file sync through the real halvern-collab on loopback: a 100 MB
# project copied to a joiner (goal: within 1.05x of the 100 s its pace
# allows, the joiner's frames under 2 ms of collaboration work), resuming
# that copy unchanged (under 3 s), a walk of 20,000 files (under 50 ms),
# and strict base64 decoding against libsodium's decoder (at most 1.5x).
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
hv_bench(collab_sync DEPS hv::editor PkgConfig::SODIUM)
target_compile_definitions(bench_collab_sync PRIVATE HV_COLLAB_PROGRAM="$<TARGET_FILE:halvern-collab>")
add_dependencies(bench_collab_sync halvern-collab)
