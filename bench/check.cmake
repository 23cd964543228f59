# The game check of a project holding the 3d starter's files, 120 frames;
# goal under 1 s.
hv_bench(check DEPS hv::play)
