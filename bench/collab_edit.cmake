# A member's scene edit on the other member's screen, through the real
# halvern-collab on loopback with three editors at 60 Hz each: the 95th
# percentile from the edit to the frame that shows it (goal: at most
# 100 ms plus one frame).
hv_bench(collab_edit DEPS hv::editor)
target_compile_definitions(bench_collab_edit PRIVATE HV_COLLAB_PROGRAM="$<TARGET_FILE:halvern-collab>")
add_dependencies(bench_collab_edit halvern-collab)
