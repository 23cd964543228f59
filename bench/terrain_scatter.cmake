hv_bench(terrain_scatter DEPS hv::engine)
