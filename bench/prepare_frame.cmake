# The scene renderer's per-frame CPU: preparing a frame of 10,000 instances
# in 200 batches with 64 lights (16 shadowed), sun shadows and GI on, and
# recording its shadow and main passes.
hv_bench(prepare_frame DEPS hv::render)
