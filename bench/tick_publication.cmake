# The tick's publication of the frame for 10,000 entities on the simulation
# thread, with frames recycled as a window's main thread recycles them.
hv_bench(tick_publication DEPS hv::render)
