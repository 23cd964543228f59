#pragma once
// Environment variables set for a test's length: each name gets back the
// value it had before (or its absence) when the object goes.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hv {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const std::string& name, const std::optional<std::string>& value) { set(name, value); }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) put(it->first, it->second);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // Sets (or, with nothing, unsets) `name` until this object goes.
  void set(const std::string& name, const std::optional<std::string>& value) {
    bool kept = false;
    for (const auto& [saved_name, saved_value] : saved_) kept = kept || saved_name == name;
    if (!kept) {
      const char* old = std::getenv(name.c_str());
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    put(name, value);
  }

 private:
  static void put(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace hv
