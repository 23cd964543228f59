# The Workshop's main-thread work of one frame with a 100,000-line Luau file
# open: one character typed a frame near the top and near the bottom, and
# an idle frame; goals under 16 ms on average and 33 ms at worst while
# typing, under 2 ms idle.
hv_bench(workshop_frame DEPS hv::editor)
