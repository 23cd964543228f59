# Rays through the raycast global from Luau against the engine's raycast
# command, the same rays over 10,000 entities with mixed colliders on a
# terrain.
hv_bench(script_raycast DEPS hv::play)
