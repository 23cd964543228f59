# 1,000 entity scripts' update(dt) through the script host's hook call,
# against the same functions called inside the VM.
hv_bench(script_host DEPS hv::play)
