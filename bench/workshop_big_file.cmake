# The Workshop in its window with a Luau script of 100,000 lines and one of
# 1,000, keys through the X server: open time, frames while typing beside
# the empty Workshop's, key to drawn and resident memory. Under Xvfb with
# lavapipe; the goals are in the source.
find_program(HV_BENCH_XVFB_RUN xvfb-run REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_XTEST REQUIRED IMPORTED_TARGET xtst x11)
hv_bench(workshop_big_file DEPS hv::play hv::editor PkgConfig::BENCH_XTEST
         LAUNCHER ${HV_BENCH_XVFB_RUN} -a -s "-screen 0 1600x1200x24")
target_sources(bench_workshop_big_file PRIVATE ${CMAKE_SOURCE_DIR}/shell/tests/x_input.cpp)
