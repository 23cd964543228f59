# 50,000 live particles aged, moved, born and gathered into draw records per
# tick, on the worker pool and on one thread.
hv_bench(particles DEPS hv::engine)
