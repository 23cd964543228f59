# `get` round trips through the agent channel to a real simulation thread,
# one connection each, from 1 and 8 clients; goal 20,000 commands/s with 8.
hv_bench(agent_channel DEPS hv::play)
