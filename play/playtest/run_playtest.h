#pragma once
// One play-test from a fresh load of the game: read and parse the file,
// open the game without a window with its saves in a folder of the run's
// own, check the load, load the test's scene, run the steps, tear down.
// Every problem becomes the result's failure; nothing is thrown.

#include <filesystem>
#include <string>

#include "play/playtest/headless_sim.h"
#include "play/playtest/playtest_result.h"

namespace hv::play {

// `open` opens the game for the run; `save_parent` is where the run's save
// folder goes (the system's temporary folder when empty).
PlaytestResult run_playtest(const std::filesystem::path& folder, const std::string& name,
                            const OpenHeadlessGame& open, const std::filesystem::path& save_parent = {});

}  // namespace hv::play
