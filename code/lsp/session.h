#pragma once
// One running language server: a child on two pipes, each served by a
// detached thread of its own (the writer drains the outbox into the child's
// input, the reader hands each message's body to the bounded inbox), and
// what the main thread keeps of the conversation: the messages held back
// until the server is initialized, the requests waiting for replies, the
// request counter and what the server's initialize answer offered. The
// outbox, the inbox and two counters of what the writer has yet to write
// are the only links between the threads.

#include <sys/types.h>

#include <atomic>
#include <compare>
#include <memory>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "code/lsp/inbox.h"
#include "code/lsp/positions.h"
#include "code/lsp/server_key.h"
#include "code/lsp/wire.h"
#include "code/text/language.h"
#include "json/value/value.h"
#include "platform/core/result.h"
#include "platform/os/process.h"
#include "platform/threads/channel_ends.h"

namespace hv::code {

// What a request id waits for.
struct PendingLspRequest {
  enum class Kind : uint8_t { Initialize, Completion };
  Kind kind = Kind::Initialize;
  uint64_t completion_sequence = 0;  // of a completion request
  bool operator==(const PendingLspRequest&) const = default;
};

// How long a stopping server has to leave after "exit", and how often it is
// looked at meanwhile.
inline constexpr int kLspExitWaitMs = 100;
inline constexpr int kLspExitPollMs = 10;

// What the writer has yet to write, counted by the main thread as it hands
// frames on and by the writer as it writes them.
struct LspOutboxLoad {
  std::atomic<std::size_t> bytes{0};
  std::atomic<std::size_t> replies{0};
};

// Answers to the server's requests that may wait for the writer at once;
// a request that finds this many waiting is dropped unanswered.
inline constexpr std::size_t kLspRepliesInFlight = 64;
// A server that leaves this many of its requests unanswered, or this many
// bytes unread, is stopped.
inline constexpr std::size_t kLspDroppedRequests = 256;
inline constexpr std::size_t kLspOutboxBytes = std::size_t{32} << 20;

class LspSession {
 public:
  // Starts the language's server in `root` with the editor's environment
  // (and GOTMPDIR for gopls when go's own names a missing folder). The
  // program is looked up on PATH's absolute entries and started by its full
  // path. A failure's message is the one the user is shown.
  static Result<LspSession> start(CodeLanguage language, const std::filesystem::path& root);

  LspSession(LspSession&& other) noexcept;
  LspSession& operator=(LspSession&& other) noexcept;
  LspSession(const LspSession&) = delete;
  LspSession& operator=(const LspSession&) = delete;
  ~LspSession() { shutdown(); }

  // Frames one message and hands it to the writer at once; dropped without
  // a word once the writer stopped.
  void send(const json::Value& message);
  // A request with the next id, recorded as waiting for `waits_for`; sent at
  // once when initialized, queued otherwise. The id.
  uint64_t request(std::string_view method, std::optional<json::Value> params, PendingLspRequest waits_for);
  // A notification, sent at once when initialized, queued otherwise.
  void notify(std::string_view method, std::optional<json::Value> params);
  // The same for a notification already written as compact JSON text.
  void notify_text(std::string message_json);
  // Answers a server's request at once, initialized or not, with its id as
  // it came; while kLspRepliesInFlight answers wait for the writer the
  // request is dropped instead. False when dropped.
  bool reply(const json::Value& id, LspOutcome outcome);
  // Sends the queue in order and empties it.
  void flush_queue();
  // Stops the server: an initialized one is asked to ("shutdown", "exit")
  // and has 100 ms to leave; one that was never initialized, or stays, is
  // killed. How the child ended; none when it was stopped before.
  std::optional<ExitStatus> shutdown();

  // The next message from the server without waiting; none when there is
  // none yet. A body that is not JSON (cut, or nested too deeply) is
  // dropped without a word.
  std::optional<json::Value> try_receive();
  // The reader ended (the server closed its output) and every message it
  // passed on was taken.
  bool inbox_ended() const { return !inbox_ || inbox_->ended(); }
  // Messages that arrived and wait to be taken.
  std::size_t inbox_waiting() const { return inbox_ ? inbox_->waiting() : 0; }
  // Why the server is to be stopped, when it went past what the editor
  // holds for it: it leaves its answers, or what is sent to it, unread.
  std::optional<std::string> overwhelmed() const;
  std::size_t outbox_bytes() const { return load_ ? load_->bytes.load() : 0; }
  std::size_t dropped_requests() const { return dropped_; }

  // The next request id: one more than the last.
  uint64_t next_id() { return ++last_id; }
  pid_t pid() const { return child_ ? child_->pid() : -1; }

  std::vector<std::string> queue;  // messages as compact JSON text
  std::map<uint64_t, PendingLspRequest> pending;
  uint64_t last_id = 1;
  bool initialized = false;
  CodeLanguage language = CodeLanguage::PlainText;
  // From the initialize answer: the server takes changes of documents as
  // ranges ("textDocument/didChange" with "range"), and how it counts.
  bool incremental = false;
  PositionEncoding encoding = PositionEncoding::Utf16;

 private:
  LspSession() = default;
  void send_or_queue(std::string body);
  void hand_on(LspOutFrame frame);

  std::optional<Process> child_;
  ChannelSender<LspOutFrame> outbox_;
  std::shared_ptr<LspOutboxLoad> load_;
  std::shared_ptr<LspInbox> inbox_;
  std::size_t dropped_ = 0;  // requests of the server left unanswered
};

}  // namespace hv::code
