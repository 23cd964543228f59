# The program from its start to the first presented frame showing the 3d
# starter's world, loading screen off, under Xvfb with lavapipe; goal < 1 s.
find_program(HV_BENCH_XVFB_RUN xvfb-run REQUIRED)
hv_bench(shell_start DEPS hv::play LAUNCHER ${HV_BENCH_XVFB_RUN} -a -s "-screen 0 1600x1200x24")
target_compile_definitions(bench_shell_start PRIVATE HV_PLAY_PROGRAM="$<TARGET_FILE:halvern-play>")
add_dependencies(bench_shell_start halvern-play)
