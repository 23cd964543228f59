# The agent channel's command path on a loaded starter project: get, a missing
# get and spawn with remove, from request text to reply text.
hv_bench(commands DEPS hv::play)
