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
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hv::code {

inline constexpr std::size_t kLspInboxMessages = 1024;
inline constexpr std::size_t kLspInboxBytes = std::size_t{8} << 20;

// The document a message's diagnostics are for: its "params"."uri" as
// written, when it is a "textDocument/publishDiagnostics" notification
// (a method and no id); none for any other message. Reads the top level
// of the body without making a value of it.
std::optional<std::string_view> diagnostics_document(std::string_view body);

// The bodies of one read from the server, back to back, and where each
// ends: the reader hands them on together, in one piece of memory.
struct LspBodies {
  std::string bytes;
  std::vector<std::size_t> ends;
};

// One message's body as the session takes it, in the memory it shares with
// the other bodies of its read.
struct LspBody {
  std::shared_ptr<const std::string> storage;
  std::string_view text;
};

class LspInbox {
 public:
  // The reader's side: the bodies of one read, waiting while the inbox is
  // full. False once the session let go; what is left is then dropped.
  bool put(LspBodies bodies);
  bool put(std::string_view body);
  // The server's output ended: what waits can still be taken.
  void end();

  // The session's side: the next body, without waiting.
  std::optional<LspBody> take();
  // Ended, and nothing waits.
  bool ended() const;
  std::size_t waiting() const;
  // Diagnostics that a newer message of their document replaced.
  uint64_t replaced() const;
  // The session lets go: a waiting reader stops, and so does the next put.
  void release();

 private:
  struct Entry {
    LspBody body;
    std::string document;  // of a diagnostics message; empty otherwise
  };
  // Waits, with the lock held, until a body of `size` bytes fits; false
  // when the session let go meanwhile.
  bool room_for(std::unique_lock<std::mutex>& lock, std::size_t size);
  mutable std::mutex mutex_;
  std::condition_variable room_;
  std::deque<Entry> entries_;
  uint64_t first_ = 0;                          // the number of entries_.front()
  std::map<std::string, uint64_t, std::less<>> diagnostics_;  // a document's waiting entry
  std::size_t bytes_ = 0;
  uint64_t replaced_ = 0;
  int waiting_ = 0;  // readers waiting for room
  bool ended_ = false, released_ = false;
};

}  // namespace hv::code
