# Live code editing through the real halvern-collab on loopback: three
# stacks, each with its own client child, 10,000 random concurrent edits of
# one 64 KB script (goal: every text equal within 0.5 s of the last edit,
# else the run fails); one keystroke in a shared 512 KiB document (under
# 1 ms of a frame); matching 100,000 entities of one name (under 50 ms).
hv_bench(collab_converge DEPS hv::editor)
target_compile_definitions(bench_collab_converge PRIVATE HV_COLLAB_PROGRAM="$<TARGET_FILE:halvern-collab>")
add_dependencies(bench_collab_converge halvern-collab)
