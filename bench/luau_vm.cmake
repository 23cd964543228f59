# The Luau layer against Debian's Lua 5.4 (the lua5.4 program) on the same
# workloads; the workload scripts live in bench/luau_vm/.
hv_bench(luau_vm DEPS hv::luau hv::platform)
target_compile_definitions(bench_luau_vm PRIVATE HV_LUAU_BENCH_DIR="${CMAKE_CURRENT_SOURCE_DIR}/luau_vm")
