# Five play-tests of the 3d starter, 60 to 600 ticks each, from a fresh load;
# seconds per test and per 1,000 ticks; goal under 1 s per test.
hv_bench(playtest DEPS hv::play)
