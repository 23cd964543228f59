# The frame's culling of 100,000 entities into the draw list, on the main
# worker pool and on one thread, with each step's share.
hv_bench(cull DEPS hv::render)
