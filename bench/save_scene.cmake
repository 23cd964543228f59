# save_scene of a 100,000-entity scene with a sculpted 2049 x 2049 terrain
# and 8 painted layers: the whole command and each of its parts. Goal: under
# 1.5 s in all, the two image jobs overlapping.
hv_bench(save_scene DEPS hv::play)
