# One pass of the window's UI with the performance window open.
hv_bench(ui_pass DEPS hv::shell)
