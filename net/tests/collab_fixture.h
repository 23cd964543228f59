#pragma once
// The real halvern-collab children on 127.0.0.1, driven as the editor
// drives them: JSON lines in, JSON lines out, each wait bounded.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/helpers/helper_process.h"
#include "net/tests/free_ports.h"

namespace hv::net::testing {

namespace fs = std::filesystem;

// A child whose output lines are read as JSON objects.
class CollabChild {
 public:
  CollabChild(const fs::path& program, const std::vector<std::string>& args) {
    auto p = HelperProcess::spawn(program, args);
    EXPECT_TRUE(p) << (p ? "" : p.error().message);
    if (p) process_.emplace(std::move(*p));
  }
  // A child ends with its object: its input closes, and the wait is for
  // the end of its output, so that a server started again on the same
  // ports finds them free.
  ~CollabChild() {
    if (!process_) return;
    close_input();
    wait_end();
  }
  CollabChild(const CollabChild&) = delete;
  CollabChild& operator=(const CollabChild&) = delete;

  void op(const json::Value& value) { process_->write_line(json::to_text(value)); }
  void line(std::string text) { process_->write_line(std::move(text)); }
  HelperInput input() const { return process_->input(); }
  void close_input() { process_->shutdown(); }

  // The next standard-output line; nothing when the child ended or the
  // time ran out (which fails the test unless `may_end`).
  std::optional<json::Value> next(std::chrono::milliseconds wait = std::chrono::seconds(20), bool may_end = false) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
      HelperEvent e;
      const HelperPoll p = process_->try_event(e);
      if (p == HelperPoll::Disconnected) break;
      if (p == HelperPoll::Nothing) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      if (e.kind == HelperEvent::Kind::Stderr) {
        errors.push_back(e.line);
        continue;
      }
      if (e.kind == HelperEvent::Kind::StdoutClosed) {
        // Standard error may still have lines; they end with the child.
        ended = true;
        continue;
      }
      auto v = json::parse(e.line);
      EXPECT_TRUE(v) << e.line;
      if (v) return std::move(*v);
    }
    if (!may_end) {
      std::string said;
      for (const std::string& e : errors) said += "\n  " + e;
      ADD_FAILURE() << (ended ? "the child's output ended" : "no line in time") << said;
    }
    return std::nullopt;
  }

  // The next line of `type`, failing on any other in between.
  json::Value expect(std::string_view type) {
    auto v = next();
    if (!v) return json::Value::object();
    EXPECT_EQ(json::string_member(*v, "type"), type) << json::to_text(*v);
    return std::move(*v);
  }

  // The next "live" line's inner line, which must be of `type`.
  json::Value expect_live(std::string_view type) {
    json::Value v = expect("live");
    const json::Value* line = v.find("line");
    if (!line) return json::Value::object();
    EXPECT_EQ(json::string_member(*line, "type"), type) << json::to_text(v);
    return *line;
  }

  // The next line of `type`, passing over live-room lines before it.
  json::Value after_live(std::string_view type) {
    for (;;) {
      auto v = next();
      if (!v) return json::Value::object();
      const std::string t = json::string_member(*v, "type");
      if (t == type) return std::move(*v);
      if (t != "live") {
        ADD_FAILURE() << "expected " << type << ", got " << json::to_text(*v);
        return json::Value::object();
      }
    }
  }

  // Waits for the end of the output; false when it did not come in time.
  bool wait_end(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
    while (!ended) {
      if (!next(wait, true)) break;
    }
    return ended;
  }

  std::vector<std::string> errors;
  bool ended = false;

 private:
  std::optional<HelperProcess> process_;
};

// The value at `keys` inside a child's line, or null (failing the test)
// when it is not there: a line that never came fails the test rather than
// ending the whole program.
inline const json::Value& at(const json::Value& v, std::initializer_list<std::string_view> keys) {
  static const json::Value none;
  const json::Value* here = &v;
  for (std::string_view key : keys) {
    here = here->find(key);
    if (!here) {
      ADD_FAILURE() << "no " << key << " in " << json::to_text(v);
      return none;
    }
  }
  return *here;
}

inline json::Value object(std::initializer_list<std::pair<const char*, json::Value>> members) {
  json::Value v = json::Value::object();
  for (const auto& [k, m] : members) v.set(k, m);
  return v;
}

}  // namespace hv::net::testing
