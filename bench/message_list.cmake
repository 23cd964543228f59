# A headless frame of the Agent panel's message list, 384 x 800 points,
# scrolled to the end of a 2,000-entry transcript, with rows far out of view
# passed over and with every row drawn; and a 40 KB reply growing by 40
# characters a frame. Goals: under 1 ms and at least 10x the unskipped
# frame; streaming under 1 ms.
hv_bench(message_list DEPS hv::editor)
