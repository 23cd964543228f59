#pragma once
// What one language server sent and the editor has not taken yet, between
// the server's reader thread and the main thread. It holds at most a number
// of messages and of bytes: the reader waits while it is full, so a server
// that writes faster than the editor reads is slowed by its own pipe. A
// document's diagnostics replace those of the same document still waiting,
// the newest kept, so a flood of them holds one message a document.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace hv::code {

inline constexpr std::size_t kLspInboxMessages = 1024;
inline constexpr std::size_t kLspInboxBytes = std::size_t{8} << 20;

// The document a message's diagnostics are for: its "params"."uri" as
// written, when it is a "textDocument/publishDiagnostics" notification
// (a method and no id); none for any other message. Reads the top level
// of the body without making a value of it.
std::optional<std::string_view> diagnostics_document(std::string_view body);

class LspInbox {
 public:
  // The reader's side: one body, waiting while the inbox is full. False
  // once the session let go; the body is then dropped.
  bool put(std::string_view body);
  // The server's output ended: what waits can still be taken.
  void end();

  // The session's side: the next body, without waiting.
  std::optional<std::string> take();
  // Ended, and nothing waits.
  bool ended() const;
  std::size_t waiting() const;
  // Diagnostics that a newer message of their document replaced.
  uint64_t replaced() const;
  // The session lets go: a waiting reader stops, and so does the next put.
  void release();

 private:
  struct Entry {
    std::string body;
    std::string document;  // of a diagnostics message; empty otherwise
  };
  mutable std::mutex mutex_;
  std::condition_variable room_;
  std::deque<Entry> entries_;
  uint64_t first_ = 0;                          // the number of entries_.front()
  std::map<std::string, uint64_t, std::less<>> diagnostics_;  // a document's waiting entry
  std::size_t bytes_ = 0;
  uint64_t replaced_ = 0;
  bool ended_ = false, released_ = false;
};

}  // namespace hv::code
