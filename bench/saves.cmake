hv_bench(saves DEPS hv::play)
