hv_bench(terrain_build DEPS hv::engine)
