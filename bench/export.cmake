hv_bench(export DEPS hv::play)
# The export copies the real engine program, as `halvern-play export` does.
target_compile_definitions(bench_export PRIVATE HV_PLAY_PROGRAM="$<TARGET_FILE:halvern-play>")
add_dependencies(bench_export halvern-play)
