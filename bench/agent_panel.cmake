# Headless frames of the whole Agent tab (400 x 900 points) as the dock
# draws it: a 2,000-entry conversation with 4 working subagents; the same
# with the settings menu's Model page of 200 models open; and a character
# typed into a 50,000-character message. Goals: under 1.5 ms CPU each.
hv_bench(agent_panel DEPS hv::editor hv::shell)
