# A real click through the X server on the 3d starter's editor, paced to 60
# frames a second, to the frame that draws the clicked entity selected (the
# values' round trip to the game included); goal at most 2 frames. Under
# Xvfb with lavapipe.
find_program(HV_BENCH_XVFB_RUN xvfb-run REQUIRED)
if(NOT TARGET PkgConfig::SDL2)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET GLOBAL sdl2)
endif()
if(NOT TARGET PkgConfig::XTEST)
  pkg_check_modules(XTEST REQUIRED IMPORTED_TARGET GLOBAL xtst x11)
endif()
hv_bench(scene_pick DEPS hv::play hv::editor PkgConfig::XTEST PkgConfig::SDL2
         LAUNCHER ${HV_BENCH_XVFB_RUN} -a -s "-screen 0 1600x1200x24")
target_sources(bench_scene_pick PRIVATE ${CMAKE_SOURCE_DIR}/shell/tests/x_input.cpp)
