#pragma once
// A play-test file, tests/<name>.json in a game folder, and its steps: send
// a command, let ticks pass, hold a key, or check a command's answer once or
// until it holds. Every step is parsed before the game loads, so a malformed
// test never touches the game.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/read/form.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::play {

// Ten minutes of game time at the play-test rate.
inline constexpr std::uint64_t kDefaultMaxTicks = 36000;
// Play-tests run at this rate whatever the windowed runs use.
inline constexpr std::uint32_t kPlaytestTickRate = 60;

struct TestFile {
  std::optional<std::string> about;
  std::optional<std::string> scene;
  std::optional<std::uint64_t> max_ticks;
  bool allow_errors = false;
  std::vector<json::Value> steps;
};
json::Form<TestFile> json_form(json::Tag<TestFile>);

// "tests/<name>.json", the way messages and reports name a test's file.
std::string playtest_file_label(std::string_view name);

// Reads and decodes the test's file; errors begin with its label.
Result<TestFile> read_test_file(const std::filesystem::path& folder, std::string_view name);

// A name kept by `as`, and the path of the answer's value it keeps.
using KeepMap = std::map<std::string, std::string>;

struct DoStep {
  json::Value command;
  std::optional<std::string> fails;
  KeepMap keep;
};
struct TicksStep {
  std::uint64_t count = 0;
};
struct HoldStep {
  std::string key;
  std::uint64_t ticks = 0;
};
struct ExpectStep {
  json::Value command;
  json::Value check;  // a non-empty object from path to expected value
  KeepMap keep;
};
struct UntilStep {
  json::Value command;
  json::Value check;
  std::uint64_t within = 0;
  KeepMap keep;
};
using PlaytestStep = std::variant<DoStep, TicksStep, HoldStep, ExpectStep, UntilStep>;

// One element of `steps`. Its message has no place in it; see below.
Result<PlaytestStep> parse_playtest_step(const json::Value& step);

// Every step of the file in order; the first that does not parse gives
// "tests/<name>.json: step <n>: <message>", n counted from 1.
Result<std::vector<PlaytestStep>> parse_playtest_steps(const TestFile& file, std::string_view name);

// Seconds at the play-test rate, halves rounded away from zero; nothing for
// a value that is not a number of 0 or more.
std::optional<std::uint64_t> seconds_to_ticks(const json::Value& seconds);

}  // namespace hv::play
