# One frame of a game HUD screen of 500 widgets (texts, bars, buttons and a
# 100-item list) drawn by the UI root; goal < 1 ms.
hv_bench(game_ui DEPS hv::shell)
