# One frame of the launcher's sample Home at 1920 × 1080 in each start
# state once its pictures are loaded (goal: the page's own CPU time under
# 1 ms), and the first Default frame with its pictures' decoding (goal
# under 200 ms). Under Xvfb with Mesa's software OpenGL.
find_program(HV_BENCH_XVFB_RUN xvfb-run REQUIRED)
find_package(OpenGL REQUIRED)
if(NOT TARGET PkgConfig::SDL2)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET GLOBAL sdl2)
endif()
hv_bench(sample_home DEPS hv::player PkgConfig::SDL2 OpenGL::GL
         LAUNCHER ${HV_BENCH_XVFB_RUN} -a -s "-screen 0 2048x1200x24")
