#pragma once
// The test mode's work: the suite over the folder, its results in the form
// the command line prints, and the JSON report when --json asks for it.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/result.h"
#include "play/entry/cli.h"
#include "play/playtest/suite.h"

namespace hv::play {

// One result as the text report prints it.
PlaytestSummary playtest_summary(const PlaytestResult& result);

Result<PlaytestOutput> run_playtests_for_cli(const std::filesystem::path& folder,
                                             const std::vector<std::string>& names, bool json,
                                             const RunOnePlaytest& run);

}  // namespace hv::play
