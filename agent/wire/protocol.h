#pragma once
// The line protocol between the editor and the agent program: one JSON
// object per line each way, version 5. `In` is what the editor sends, `Out`
// what the program answers; every `Out` leaves through one Writer.

#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"

namespace hv::agent {

inline constexpr int kProtocolVersion = 5;

struct Tool {
  std::string name;
  std::string description;
  std::string input_schema;  // raw JSON as received; empty when absent
};

struct ToolResult {
  std::string id;
  std::string text;
  bool is_error = false;
  std::string image_png;
};

struct ToolCall {
  std::string id;
  std::string name;
  std::string input = "{}";  // raw JSON object
};

struct Model {
  std::string id;
  std::string name;
};

struct In {
  std::string type;
  std::string model;
  std::string effort;
  std::string system;
  std::vector<Tool> tools;
  bool web = false;
  std::string text;
  std::vector<ToolResult> results;
  std::string key;
  std::int64_t id = 0;
  std::string provider;
  // Numbered by the input reader for `user` messages; never on the wire.
  std::uint64_t seq = 0;
};

struct Out {
  std::string type;
  std::int64_t version = 0;
  std::string key;
  std::string cursor_key;
  std::vector<Model> models;
  std::string text;
  std::vector<ToolCall> calls;
  std::string model;
  std::int64_t input = 0;
  std::int64_t output = 0;
  std::int64_t cache_read = 0;
  std::int64_t cache_write = 0;
  std::string stop;
  std::string detail;
  std::string message;
  std::int64_t id = 0;
  std::vector<std::int64_t> unsent;
  std::string login;
  std::string provider;
  std::string stage;
  std::string url;
};

// One line from the editor. Keys match fields in any letter case; a key
// that names no field is an error, as is a value of the wrong kind.
Result<In> decode_in(std::string_view line);

// The JSON object of `out`, members in field order, empty ones left out,
// `<`, `>` and `&` as they are; no line feed.
std::string encode_out(const Out& out);

// Go's %q: the text in double quotes with backslash escapes.
std::string go_quote(std::string_view text);

// The one writer of Out lines: a whole line per lock, so lines of several
// threads never interleave.
class Writer {
 public:
  explicit Writer(std::function<void(std::string_view)> sink) : sink_(std::move(sink)) {}
  void send(const Out& out);

  // While one lives, the lines its thread sends are held and leave in one
  // write when it ends: a piece of a provider's stream carries many events,
  // and a write each would wake the reader once per event. A line another
  // thread sends meanwhile goes after the held ones, so no line overtakes
  // one sent before it.
  class Batch {
   public:
    explicit Batch(Writer& writer);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    Writer& writer_;
    bool holding_ = false;
  };

 private:
  void release_held();

  std::mutex mutex_;
  std::function<void(std::string_view)> sink_;
  std::thread::id holder_;  // the thread whose lines are held, if any
  std::string held_;
};

}  // namespace hv::agent
