# The CPU time of one frame of the launcher's Friends tab over 500 friends
# and 500 conversations (each card looks its unread count up), and of the
# Create tab over 200 projects with their cards; goal under 2 ms each.
# Under Xvfb with Mesa's software OpenGL.
find_program(HV_BENCH_XVFB_RUN xvfb-run REQUIRED)
find_package(OpenGL REQUIRED)
if(NOT TARGET PkgConfig::SDL2)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET GLOBAL sdl2)
endif()
hv_bench(launcher_tabs DEPS hv::player PkgConfig::SDL2 OpenGL::GL
         LAUNCHER ${HV_BENCH_XVFB_RUN} -a -s "-screen 0 2048x1200x24")
