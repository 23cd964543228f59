/*
 * Runs a language server as a child process and moves framed JSON messages to and from it on two
 * detached threads. Outgoing messages pass through hand_on into the outbox, which write_frames
 * drains into the child's input; read_frames cuts the child's output into bodies for the inbox,
 * where try_receive parses them. Requests and notifications made before `initialized` is set wait
 * in `queue` until flush_queue. The threads own the pipe ends and share the load and the inbox by
 * pointer, so they can outlast the session that started them.
 */
#include "code/lsp/session.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

#include "code/lsp/frame_reader.h"
#include "code/lsp/server_program.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/fs/files.h"
#include "platform/os/pipe_write.h"
#include "platform/os/program_search.h"
#include "platform/threads/detached.h"

namespace hv::code {

namespace {

constexpr std::size_t kPipeThreadStack = std::size_t{512} << 10;

// A pipe may take part of the data, so the written prefix is cut off and the rest tried again. An
// interrupted call is repeated; any other error, or a write of nothing, gives false.
bool write_all(int fd, std::string_view rest) {
  while (!rest.empty()) {
    const ssize_t n = write_without_sigpipe(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void write_frames(int fd, ChannelReceiver<LspOutFrame> outbox, std::shared_ptr<LspOutboxLoad> load) {
  while (std::optional<LspOutFrame> frame = outbox.recv()) {
    const bool written = write_all(fd, frame->header) && write_all(fd, frame->body);
    // Counted down even when the write failed, since the frame has left the outbox either way.
    load->bytes -= frame->header.size() + frame->body.size();
    if (frame->reply) --load->replies;
    if (!written) break;
  }
  ::close(fd);
}

// Owns `fd` and closes it at the end. It stops when the child's output ends, a read fails, or the
// inbox refuses a batch.
void read_frames(int fd, std::shared_ptr<LspInbox> inbox) {
  LspFrameReader reader;
  auto chunk = std::make_unique<char[]>(kLspReadBytes);
  LspBodies bodies;
  // Bodies are packed end to end in one string with their end offsets beside it: bodies of 5 and 7
  // bytes give ends 5 and 12.
  const auto collect = [&](std::string_view body) {
    bodies.bytes += body;
    bodies.ends.push_back(bodies.bytes.size());
    return true;
  };
  for (;;) {
    const ssize_t n = ::read(fd, chunk.get(), kLspReadBytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    reader.feed_bodies(std::string_view(chunk.get(), static_cast<std::size_t>(n)), collect);
    // A chunk may hold no more than a piece of a message; then there is nothing to hand on yet.
    if (bodies.ends.empty()) continue;
    // The inbox waits while it is full: the reader stops reading, and the
    // server's pipe fills.
    if (!inbox->put(std::exchange(bodies, {}))) break;
  }
  // Each way out of the loop comes through here, which is what lets inbox_ended turn true for the
  // main thread.
  inbox->end();
  ::close(fd);
}

}  // namespace

LspSession::LspSession(LspSession&& other) noexcept
    : queue(std::move(other.queue)),
      pending(std::move(other.pending)),
      last_id(other.last_id),
      initialized(other.initialized),
      language(other.language),
      incremental(other.incremental),
      encoding(other.encoding),
      child_(std::move(other.child_)),
      outbox_(std::move(other.outbox_)),
      load_(std::move(other.load_)),
      inbox_(std::move(other.inbox_)),
      dropped_(other.dropped_) {
  // A moved-from std::optional still holds a value. Without the reset the other session's
  // destructor would run shutdown on a Process that has been moved away.
  other.child_.reset();
  other.initialized = false;
}

LspSession& LspSession::operator=(LspSession&& other) noexcept {
  if (this != &other) {
    // The server this session runs has to be stopped before its members are overwritten. The
    // self-assignment test above keeps a session from stopping its own server here.
    shutdown();
    queue = std::move(other.queue);
    pending = std::move(other.pending);
    last_id = other.last_id;
    initialized = other.initialized;
    language = other.language;
    incremental = other.incremental;
    encoding = other.encoding;
    child_ = std::move(other.child_);
    outbox_ = std::move(other.outbox_);
    load_ = std::move(other.load_);
    inbox_ = std::move(other.inbox_);
    dropped_ = other.dropped_;
    other.child_.reset();
    other.initialized = false;
  }
  return *this;
}

Result<LspSession> LspSession::start(CodeLanguage language, const std::filesystem::path& root) {
  const std::string_view program = lsp_program(language);
  if (program.empty()) return fail(std::string(language_name(language)) + " has no language server");
  const std::optional<std::filesystem::path> found = find_program(program);
  if (!found) return fail(lsp_not_found_message(language));

  ProcessSpec spec{.program = *found, .cwd = root};
  spec.pipe_stderr = false;
  spec.null_streams = true;
  if (language == CodeLanguage::Go)
    if (const std::optional<std::filesystem::path> tmp = gotmpdir_fallback())
      spec.env.emplace_back("GOTMPDIR", tmp->string());
  auto started = Process::start(spec);
  if (!started) {
    // The program was found above: whatever fails now is no missing program.
    return fail(std::string(program) + " failed to start: " + system_error_text(started.error()));
  }
  Process child = std::move(*started);
  // No session holds the child yet, so no destructor would stop it: it is killed by hand.
  if (child.stdin_fd() < 0 || child.stdout_fd() < 0) {
    child.kill_group();
    return fail(std::string(program) + ": no pipes");
  }
  const Process::Pipes pipes = child.take_pipes();

  auto out_channel = std::make_shared<Channel<LspOutFrame>>();
  LspSession session;
  session.language = language;
  session.outbox_ = ChannelSender<LspOutFrame>(out_channel);
  session.load_ = std::make_shared<LspOutboxLoad>();
  session.inbox_ = std::make_shared<LspInbox>();
  // The child and the inbox are in the session before the threads start. If one fails to start,
  // the return below destroys the session, and its shutdown waits for the killed child and
  // releases a reader that did start.
  session.child_.emplace(std::move(child));

  // The writer's own channel end; held by pointer since a thread's
  // function is copied on its way.
  auto rx = std::make_shared<ChannelReceiver<LspOutFrame>>(out_channel);
  const Status writer = spawn_detached(
      kPipeThreadStack, [fd = pipes.in, rx, load = session.load_] { write_frames(fd, std::move(*rx), load); });
  const Status reader =
      spawn_detached(kPipeThreadStack, [fd = pipes.out, inbox = session.inbox_] { read_frames(fd, inbox); });
  if (!writer || !reader) {
    // A thread that did not start never closes its pipe end.
    if (!writer) ::close(pipes.in);
    if (!reader) ::close(pipes.out);
    session.child_->kill_group();
    return fail(std::string(program) + " failed to start: " + (!writer ? writer.error().message : reader.error().message));
  }
  return session;
}

std::optional<json::Value> LspSession::try_receive() {
  if (!inbox_) return std::nullopt;
  // Bodies that do not parse are passed over until one does or nothing is waiting, so one bad body
  // does not hide the good one behind it.
  while (std::optional<LspBody> body = inbox_->take())
    if (auto value = json::parse(body->text)) return std::move(*value);
  return std::nullopt;
}

void LspSession::hand_on(LspOutFrame frame) {
  if (!load_) return;
  const std::size_t bytes = frame.header.size() + frame.body.size();
  const bool reply = frame.reply;
  // Counted before the send, since the writer may take the frame and count it down at once;
  // counting afterwards could wrap the unsigned counters below zero. The size and the flag are
  // read first because the frame is moved away.
  load_->bytes += bytes;
  if (reply) ++load_->replies;
  if (!outbox_.send(std::move(frame))) {
    // A refused send means no writer will count this frame down, so it is taken back here.
    load_->bytes -= bytes;
    if (reply) --load_->replies;
  }
}

void LspSession::send(const json::Value& message) { hand_on(lsp_out_frame(json::to_text(message, json::Style::Compact))); }

void LspSession::send_or_queue(std::string body) {
  if (initialized)
    hand_on(lsp_out_frame(std::move(body)));
  else
    queue.push_back(std::move(body));
}

uint64_t LspSession::request(std::string_view method, std::optional<json::Value> params, PendingLspRequest waits_for) {
  const uint64_t id = next_id();
  // Recorded even when the message is merely queued. As last_id starts at 1 and next_id adds
  // before it returns, the first request has id 2.
  pending[id] = waits_for;
  send_or_queue(json::to_text(lsp_request(id, method, std::move(params))));
  return id;
}

void LspSession::notify(std::string_view method, std::optional<json::Value> params) {
  send_or_queue(json::to_text(lsp_notification(method, std::move(params))));
}

void LspSession::notify_text(std::string message_json) { send_or_queue(std::move(message_json)); }

bool LspSession::reply(const json::Value& id, LspOutcome outcome) {
  // The writer may lower the count at the same time, but it is raised on the main thread alone, so
  // the limit is not passed between this test and hand_on.
  if (!load_ || load_->replies >= kLspRepliesInFlight) {
    ++dropped_;
    return false;
  }
  LspOutFrame frame = lsp_out_frame(json::to_text(lsp_reply(id, std::move(outcome)), json::Style::Compact));
  frame.reply = true;
  hand_on(std::move(frame));
  return true;
}

void LspSession::flush_queue() {
  // Goes straight to hand_on: send_or_queue would append to the vector being walked while
  // `initialized` is still false.
  for (std::string& body : queue) hand_on(lsp_out_frame(std::move(body)));
  queue.clear();
}

std::optional<std::string> LspSession::overwhelmed() const {
  // dropped_ is not lowered when the server catches up, so this limit covers the session's whole
  // life, while the byte limit looks at the present load.
  if (dropped_ >= kLspDroppedRequests) return "it sends requests and does not read the answers";
  if (outbox_bytes() > kLspOutboxBytes) return "it does not read what the editor sends";
  return std::nullopt;
}

std::optional<ExitStatus> LspSession::shutdown() {
  // A second call, such as the destructor's after an explicit shutdown, ends here.
  if (!child_) return std::nullopt;
  Process& child = *child_;
  bool ended = false;
  if (initialized) {
    // Both messages go out back to back, without waiting for the answer to "shutdown", whose id is
    // not put in `pending`.
    send(lsp_request(next_id(), "shutdown", std::nullopt));
    send(lsp_notification("exit", std::nullopt));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLspExitWaitMs);
    for (;;) {
      // Looked at before the deadline and the sleep, so a child that has already left costs no
      // wait.
      if (child.try_wait()) {
        ended = true;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(kLspExitPollMs));
    }
  }
  // Without the kill, wait_status could block on a server that ignores "exit".
  if (!ended) child.kill_group();
  const ExitStatus status = child.wait_status();
  child_.reset();
  initialized = false;
  queue.clear();
  pending.clear();
  // Giving up the sending end lets the writer's recv run out, after which that thread closes the
  // child's input.
  outbox_ = {};
  // A reader that waits for room in the inbox stops.
  if (inbox_) inbox_->release();
  inbox_.reset();
  return status;
}

}  // namespace hv::code
