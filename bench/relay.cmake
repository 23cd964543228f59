# Broadcast load through the relay server: lines delivered per second and
# p99 delay at 64 clients (beside the starter's Go relay) and 256; goals:
# the Go relay's rate at 64, 500,000 lines/s at 256.
hv_bench(relay DEPS hv::play)
