# The mip chain of a 4096 x 4096 colour texture on the worker pool and on one
# thread.
hv_bench(mips DEPS hv::engine)
