# The 3d starter's frame on lavapipe under Xvfb at three sizes against
# vkcube's on the same driver and X server, per pass from GPU timestamps,
# and the splash's end; goals 33x vkcube as shipped, 16x with "gi": 0, the
# splash gone within 4 s.
if(NOT TARGET PkgConfig::SDL2)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET GLOBAL sdl2)
endif()
find_program(HV_BENCH_XVFB_RUN xvfb-run REQUIRED)
hv_bench(cpu_device_frame DEPS hv::play PkgConfig::SDL2 LAUNCHER ${HV_BENCH_XVFB_RUN} -a -s "-screen 0 2048x1200x24")
