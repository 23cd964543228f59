# The 3d starter's frame on lavapipe under Xvfb at three sizes against
# vkcube's on the same driver and X server and Godot 3's drawing the same
# scene (godot3_starter/), per pass from GPU timestamps; the editor's frame
# against the game's, the Workshop's, and the splash's end. Goals: 0.8x
# Godot 3 as shipped, 0.5x with "gi": 0; the editor 0.7x the game, the
# Workshop 10 ms; the splash gone within 4 s.
if(NOT TARGET PkgConfig::SDL2)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET GLOBAL sdl2)
endif()
find_program(HV_BENCH_XVFB_RUN xvfb-run REQUIRED)
# Its smoke run starts the program a dozen times, about a minute on two
# cores: it starts among the long runs, not last.
hv_bench(cpu_device_frame DEPS hv::play hv::editor PkgConfig::SDL2 LAUNCHER ${HV_BENCH_XVFB_RUN} -a -s "-screen 0 2048x1200x24"
         COST 50)
target_compile_definitions(bench_cpu_device_frame PRIVATE HV_GODOT_STARTER="${CMAKE_CURRENT_SOURCE_DIR}/godot3_starter")
