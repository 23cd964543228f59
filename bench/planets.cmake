hv_bench(planets DEPS hv::engine)
