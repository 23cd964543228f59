# Opening and loading a generated project of 1,000 files; goal under 0.5 s.
hv_bench(project_load DEPS hv::play)
