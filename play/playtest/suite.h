#pragma once
// A game's play-tests as a suite: the names in its tests folder, the names
// a caller asked for, one run after another, and the JSON report. The
// `playtest` game command runs the same suite on a thread of its own.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/sim/agent_request.h"
#include "json/value/value.h"
#include "platform/core/result.h"
#include "play/playtest/playtest_result.h"

namespace hv::play {

// One test of the game in `folder`, from a fresh load.
using RunOnePlaytest = std::function<PlaytestResult(const std::filesystem::path& folder, const std::string& name)>;

// The test name of a file in the tests folder: the file name without its
// extension, which must be exactly "json"; both parts UTF-8.
std::optional<std::string> entry_test_name(std::string_view file_name);

// The folder's test names in byte order; none when it has no tests folder.
std::vector<std::string> list_playtest_names(const std::filesystem::path& folder);

// Runs the named tests (all when `names` is empty) in name order, each once.
// Fails without running anything when the game has no tests or a name is
// not one of them.
Result<std::vector<PlaytestResult>> run_playtest_suite(const std::filesystem::path& folder,
                                                       const std::vector<std::string>& names,
                                                       const RunOnePlaytest& run);

// {"passed", "failed", "tests": [...]}, one entry per result in order.
json::Value format_playtest_report(const std::vector<PlaytestResult>& results);

// What the `playtest` command hands its thread. Exactly one message goes
// back on `reply`: the report, or the suite's error text.
struct PlaytestTask {
  std::filesystem::path folder;
  std::vector<std::string> names;  // empty: every test
  engine::OneShotSender<Result<json::Value>> reply;
};

// The body of the "halvern-playtest" thread.
void playtest_thread_main(PlaytestTask task, const RunOnePlaytest& run);

// Starts that thread, detached: the game keeps running and learns the end
// from the reply.
Status start_playtest_thread(PlaytestTask task, RunOnePlaytest run);

}  // namespace hv::play
