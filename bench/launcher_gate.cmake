# The sign-in gate's frame at 1280 × 1080 (the G mark read and flattened
# every frame), goal under 0.3 ms of CPU for the launcher's update; and the
# 49 built-in pictures decoded the launcher's way beside libpng and
# libjpeg-turbo decoding the same bytes directly, goal within 1.2x. Under
# Xvfb with Mesa's software OpenGL.
find_program(HV_BENCH_XVFB_RUN xvfb-run REQUIRED)
find_package(OpenGL REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
if(NOT TARGET PkgConfig::SDL2)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET GLOBAL sdl2)
endif()
hv_bench(launcher_gate DEPS hv::player PkgConfig::SDL2 OpenGL::GL PNG::PNG JPEG::JPEG
         LAUNCHER ${HV_BENCH_XVFB_RUN} -a -s "-screen 0 2048x1200x24")
