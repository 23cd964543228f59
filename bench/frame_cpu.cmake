# The main thread's CPU work of one frame for 10,000 entities: interpolating
# between two simulation frames and culling into the draw list; goal < 1 ms.
hv_bench(frame_cpu DEPS hv::shell)
