/*
 * Writes a chat as JSON lines, one record per line. log_outgoing turns each message type into
 * records and opens the file at a user message when none is open; append_streamed gathers reply
 * pieces in memory until flush_pending writes them as one record. log_outgoing flushes that text
 * before each record of its own, so lines keep the order of events. A file that cannot be created
 * or written turns logging off without an error to the caller.
 */
#include "editor/chat/chat_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "json/text/writer.h"
#include "platform/os/clock.h"
#include "editor/chat/chat_text.h"

namespace hv::editor {

namespace fs = std::filesystem;

// The date and time fields are zero-padded, so names sort by time down to the second. Suffixes 0
// and 1 add nothing; suffix 2 gives a name ending in "-2.jsonl".
std::string chat_log_file_name(std::int64_t unix_seconds, unsigned suffix) {
  UtcTime t = utc_from_unix(unix_seconds);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d_%02d-%02d-%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  std::string name = buf;
  if (suffix >= 2) name += "-" + std::to_string(suffix);
  return name + ".jsonl";
}

namespace {

// Deletes the oldest logs while too many remain or they take too much room.
void clean_up_chat_logs(const fs::path& folder) {
  struct Entry {
    fs::path path;
    std::uint64_t size;
  };
  std::vector<Entry> logs;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (const auto& entry : it) {
    std::string name = entry.path().filename().string();
    if (name.size() <= 6 || !name.ends_with(".jsonl")) continue;
    std::error_code size_ec;
    auto size = entry.file_size(size_ec);
    logs.push_back({entry.path(), size_ec ? 0 : size});
  }
  std::sort(logs.begin(), logs.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
  std::size_t remaining = logs.size();
  std::uint64_t bytes = 0;
  for (const auto& e : logs) bytes += e.size;
  for (const auto& e : logs) {
    // Stops only below the file limit, not at it, which leaves room for the log about to be
    // opened. A file that could not be removed still counts, so the loop goes on to the next
    // oldest.
    if (remaining < kChatLogFiles && bytes <= kChatLogBytes) break;
    std::error_code rm;
    if (fs::remove(e.path, rm) && !rm) {
      --remaining;
      bytes -= e.size;
    }
  }
}

}  // namespace

// clock_start_ reads the parameter before clock_ is moved from it, so clock_start_ must stay
// declared ahead of clock_ in the class.
ChatLog::ChatLog(std::optional<fs::path> folder, std::shared_ptr<const ChatClock> clock)
    : folder_(std::move(folder)), clock_start_(clock->now()), clock_(std::move(clock)) {}

ChatLog::ChatLog(ChatLog&& o) noexcept
    : folder_(std::move(o.folder_)),
      current_path_(std::move(o.current_path_)),
      fd_(o.fd_),
      pending_kind_(std::move(o.pending_kind_)),
      pending_text_(std::move(o.pending_text_)),
      clock_start_(o.clock_start_),
      start_fields_(std::move(o.start_fields_)),
      clock_(std::move(o.clock_)) {
  // The old object's destructor still runs and would otherwise close the descriptor now owned
  // here. With -1, write_record also returns before it touches the moved-from clock_.
  o.fd_ = -1;
}

ChatLog& ChatLog::operator=(ChatLog&& o) noexcept {
  if (this != &o) {
    close_file();
    folder_ = std::move(o.folder_);
    current_path_ = std::move(o.current_path_);
    fd_ = o.fd_;
    o.fd_ = -1;
    pending_kind_ = std::move(o.pending_kind_);
    pending_text_ = std::move(o.pending_text_);
    clock_start_ = o.clock_start_;
    start_fields_ = std::move(o.start_fields_);
    clock_ = std::move(o.clock_);
  }
  return *this;
}

// A reply still streaming when the session ends is written as far as it came.
ChatLog::~ChatLog() {
  flush_pending();
  close_file();
}

void ChatLog::close_file() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void ChatLog::end_file() {
  flush_pending();
  close_file();
  current_path_.reset();
}

// Dropping the folder is what keeps logging off: log_outgoing opens a file only while folder_ is
// set.
void ChatLog::turn_off() {
  close_file();
  folder_.reset();
}

std::uint64_t ChatLog::elapsed_ms() const {
  auto d = clock_->now() - clock_start_;
  // A clock that went back gives 0; cast to unsigned, a negative span would become a huge number.
  if (d.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

void ChatLog::open_file() {
  std::error_code ec;
  fs::create_directories(*folder_, ec);
  if (ec) return turn_off();
  clean_up_chat_logs(*folder_);
  std::int64_t ms = std::max<std::int64_t>(clock_->unix_ms(), 0);
  for (unsigned suffix = 1; suffix <= 99; ++suffix) {
    fs::path path = *folder_ / chat_log_file_name(ms / 1000, suffix);
    // O_EXCL makes creation fail on a name already in use, so further files of the same second get
    // -2, -3 and so on up to -99. Any other error ends the search.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      fd_ = fd;
      current_path_ = path;
      // The `t` of each record counts from the file's opening, so the start time is set before the
      // first record is written.
      clock_start_ = clock_->now();
      json::Value start = start_fields_.value_or(json::Value::object());
      start.set("at", ms);
      start.set("engine", "0.1.0");
      write_record("start", start);
      return;
    }
    if (errno != EEXIST) break;
  }
  turn_off();
}

void ChatLog::write_record(std::string_view kind, const json::Value& fields) {
  if (fd_ < 0) return;
  json::Value record = fields.is_object() ? fields : json::Value::object();
  record.set("t", elapsed_ms());
  record.set("kind", kind);
  std::string line = json::to_text(record);
  line.push_back('\n');
  std::string_view rest = line;
  while (!rest.empty()) {
    ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return turn_off();
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

void ChatLog::flush_pending() {
  if (!pending_text_) return;
  json::Value fields = json::Value::object();
  fields.set("text", *pending_text_);
  pending_text_.reset();
  write_record(pending_kind_, fields);
}

void ChatLog::append_streamed(std::string_view kind, std::string_view text) {
  // Pieces "Hel" and "lo" of one kind become one record "Hello"; a piece of another kind has the
  // gathered text written first.
  if (pending_text_ && pending_kind_ == kind) {
    *pending_text_ += text;
    return;
  }
  flush_pending();
  pending_kind_ = std::string(kind);
  pending_text_ = std::string(text);
}

void ChatLog::log_outgoing(const json::Value& message) {
  if (!message.is_object()) return;
  const json::Value* type_value = message.find("type");
  if (!type_value || !type_value->is_string()) return;
  std::string_view type = type_value->as_string();
  if (type == "user") {
    // The file opens before the flush because write_record drops records while none is open, and
    // text still pending would be lost the other way round.
    if (fd_ < 0 && folder_) open_file();
    flush_pending();
    json::Value fields = json::Value::object();
    if (const json::Value* id = message.find("id")) fields.set("id", *id);
    if (const json::Value* text = message.find("text")) fields.set("text", *text);
    write_record("user", fields);
  } else if (type == "config") {
    json::Value fields = json::Value::object();
    for (const char* key : {"model", "effort", "system"}) {
      const json::Value* v = message.find(key);
      fields.set(key, v ? *v : json::Value());
    }
    json::Value names = json::Value::array();
    if (const json::Value* tools = message.find("tools"); tools && tools->is_array()) {
      for (const auto& tool : tools->items()) {
        const json::Value* name = tool.is_object() ? tool.find("name") : nullptr;
        names.push_back(name ? *name : json::Value());
      }
    }
    fields.set("tools", std::move(names));
    if (fd_ >= 0) {
      flush_pending();
      write_record("config", fields);
    }
    // Kept for the start record of every later file; a config that arrives while no file is open
    // reaches the log only that way.
    start_fields_ = std::move(fields);
  } else if (type == "cancel") {
    flush_pending();
    write_record("stop", json::Value::object());
  } else if (type == "tool_results") {
    const json::Value* results = message.find("results");
    if (!results || !results->is_array()) return;
    for (const auto& r : results->items()) {
      flush_pending();
      json::Value fields = json::Value::object();
      if (const json::Value* id = r.is_object() ? r.find("id") : nullptr) fields.set("id", *id);
      fields.set("text", cut_log_text(json::string_member(r, "text")));
      if (const json::Value* err = r.is_object() ? r.find("is_error") : nullptr; err && err->as_bool()) {
        fields.set("is_error", true);
      }
      // Only the presence of a picture is noted, not its data.
      if (r.is_object() && r.contains("image_png")) fields.set("image", true);
      write_record("tool_result", fields);
    }
  } else if (type == "reset") {
    // folder_ stays set, so the next user message starts a new file.
    flush_pending();
    close_file();
    current_path_.reset();
  }
}

}  // namespace hv::editor
