hv_bench(terrain_runtime DEPS hv::engine)
