#pragma once
// A chat session's log: one file of JSON lines per conversation in the
// agent-logs folder, from the first user message to the next reset. Every
// failure is silent and turns logging off for the session; no key ever
// reaches a log.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "json/value/value.h"
#include "editor/chat/chat_clock.h"

namespace hv::editor {

// Older files are deleted while more than this many remain, or more bytes.
inline constexpr std::size_t kChatLogFiles = 300;
inline constexpr std::uint64_t kChatLogBytes = std::uint64_t{300} << 20;

class ChatLog {
 public:
  ChatLog(std::optional<std::filesystem::path> folder, std::shared_ptr<const ChatClock> clock);
  ChatLog(ChatLog&&) noexcept;
  ChatLog& operator=(ChatLog&&) noexcept;
  ~ChatLog();

  // Mirrors one outgoing message: user, config, cancel, tool_results and
  // reset leave their records; every other type none.
  void log_outgoing(const json::Value& message);
  // One record when a file is open.
  void write_record(std::string_view kind, const json::Value& fields);
  void flush_pending();
  // Writes what is buffered and closes the file; the next record opens a new one.
  void end_file();
  // Streamed text of one kind ("text" or "thinking") is collected and
  // written as one record when anything else comes.
  void append_streamed(std::string_view kind, std::string_view text);

  const std::optional<std::filesystem::path>& folder() const { return folder_; }
  const std::optional<std::filesystem::path>& current_path() const { return current_path_; }

 private:
  void open_file();
  void close_file();
  void turn_off();
  std::uint64_t elapsed_ms() const;

  std::optional<std::filesystem::path> folder_;
  std::optional<std::filesystem::path> current_path_;
  int fd_ = -1;
  std::string pending_kind_;
  std::optional<std::string> pending_text_;
  ChatInstant clock_start_;
  std::optional<json::Value> start_fields_;
  std::shared_ptr<const ChatClock> clock_;
};

// The log file name for a time: 2025-03-02_09-05-03.jsonl, or with "-{n}"
// before the extension for n from 2 up.
std::string chat_log_file_name(std::int64_t unix_seconds, unsigned suffix);

}  // namespace hv::editor
