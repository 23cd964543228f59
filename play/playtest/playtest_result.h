#pragma once
// The outcome of one play-test, as the suite reports it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/value/value.h"

namespace hv::play {

struct PlaytestFailure {
  // The failing step, counted from 0; nothing while loading.
  std::optional<std::uint64_t> step;
  // The failing step as written in the file; {"scene": <scene>} when the
  // test's scene did not load; null for every other loading failure.
  json::Value what;
  std::string message;
};

struct PlaytestResult {
  std::string name;
  std::string file;  // "tests/<name>.json"
  std::optional<PlaytestFailure> failure;  // nothing exactly when it passed
  std::vector<std::string> errors;         // the run's errors, also when it passed
  std::uint64_t ticks = 0;
  std::uint64_t steps = 0;  // steps completed
  std::uint64_t total_steps = 0;
  bool passed = false;
};

}  // namespace hv::play
