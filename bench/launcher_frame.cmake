# The launcher window's first frame (window, context, fonts, first update,
# swap) beside a bare SDL2 and OpenGL window's in the same run, goal under
# 0.5 s; and the CPU time of one Engine tab frame over 200 projects, goal
# under 1 ms. Under Xvfb with Mesa's software OpenGL.
find_program(HV_BENCH_XVFB_RUN xvfb-run REQUIRED)
find_package(OpenGL REQUIRED)
if(NOT TARGET PkgConfig::SDL2)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET GLOBAL sdl2)
endif()
hv_bench(launcher_frame DEPS hv::player PkgConfig::SDL2 OpenGL::GL
         LAUNCHER ${HV_BENCH_XVFB_RUN} -a -s "-screen 0 2048x1200x24")
