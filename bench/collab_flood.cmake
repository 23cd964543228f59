# The collaboration host under a stranger's load, the real halvern-collab on
# loopback: 500 connections that never say who they are, idle and slow ones
# from one address and heavy ones from 32. Reports the host's memory at its
# highest (goal: strangers hold under 64 MiB) and a session request's time
# meanwhile (95th percentile).
hv_bench(collab_flood DEPS hv::net)
target_compile_definitions(bench_collab_flood PRIVATE HV_COLLAB_PROGRAM="$<TARGET_FILE:halvern-collab>")
add_dependencies(bench_collab_flood halvern-collab)
