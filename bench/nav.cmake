hv_bench(nav DEPS hv::engine)
