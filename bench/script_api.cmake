# The script API from Luau through the whole call frame: V3 add, scale and
# dot and an entity's position read and write, against the same maths and
# field access on plain {x, y, z} tables in the same run.
hv_bench(script_api DEPS hv::play)
