hv_bench(cells DEPS hv::play)
