# The whole world tick over 10,000 entities with mixed components, per tick
# and per phase.
hv_bench(world_tick DEPS hv::engine)
