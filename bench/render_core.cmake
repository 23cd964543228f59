find_program(HV_BENCH_XVFB_RUN xvfb-run REQUIRED)
hv_bench(render_core DEPS hv::render PkgConfig::SDL2 LAUNCHER ${HV_BENCH_XVFB_RUN} -a -s "-screen 0 1600x1200x24")
