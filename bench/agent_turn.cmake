# One turn of halvern-agent, from the editor's `user` line to `done`,
# against a loopback provider that answers at once, for replies of 1 and
# 1,000 pieces, beside the same stream fetched by a bare libcurl request.
# Goal: under 2 ms added per turn and 10 µs per piece.
find_package(CURL REQUIRED)
hv_bench(agent_turn DEPS hv::agent hv::net CURL::libcurl)
target_compile_definitions(bench_agent_turn PRIVATE HV_AGENT="$<TARGET_FILE:halvern-agent>")
add_dependencies(bench_agent_turn halvern-agent)
