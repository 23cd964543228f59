# The editor's input latency from a key tapped on the X server to the frame
# that shows its effect, with frames as they come and slowed to 250 ms;
# goal: one frame at most.
if(NOT TARGET PkgConfig::XTEST_BENCH)
  pkg_check_modules(XTEST_BENCH REQUIRED IMPORTED_TARGET xtst x11)
endif()
find_program(HV_BENCH_XVFB_RUN xvfb-run REQUIRED)
hv_bench(input_latency DEPS hv::play hv::editor PkgConfig::XTEST_BENCH
         LAUNCHER ${HV_BENCH_XVFB_RUN} -a -s "-screen 0 1600x1200x24")
target_sources(bench_input_latency PRIVATE ${CMAKE_SOURCE_DIR}/shell/tests/x_input.cpp)
