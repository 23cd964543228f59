# One frame of the inspector's entity tab with every section open, and one
# of the Profiler over full rings (240 frames, 240 ticks); goals under
# 0.3 ms each.
hv_bench(editor_panels DEPS hv::editor hv::shell)
