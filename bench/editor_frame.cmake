# The editor's main-thread work of one frame (the reply pump, the UI pass of
# its layout, the actions step) with the 3d starter and with 10,000
# entities, the list answer of 1,000 arriving in the timed frame; goals
# under 0.5 ms and 2 ms.
hv_bench(editor_frame DEPS hv::play hv::editor)
