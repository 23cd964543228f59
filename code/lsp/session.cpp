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

bool write_all(int fd, std::string_view rest) {
  while (!rest.empty()) {
    const ssize_t n = write_without_sigpipe(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void write_frames(int fd, ChannelReceiver<LspOutFrame> outbox) {
  while (std::optional<LspOutFrame> frame = outbox.recv())
    if (!write_all(fd, frame->header) || !write_all(fd, frame->body)) break;
  ::close(fd);
}

void read_frames(int fd, ChannelSender<LspInboxBatch> inbox, std::shared_ptr<std::atomic<std::size_t>> waiting) {
  LspFrameReader reader;
  auto chunk = std::make_unique<char[]>(kLspReadBytes);
  LspInboxBatch batch;
  const auto collect = [&](std::string_view body) {
    batch.bytes += body;
    batch.ends.push_back(batch.bytes.size());
    return true;
  };
  for (;;) {
    const ssize_t n = ::read(fd, chunk.get(), kLspReadBytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    reader.feed_bodies(std::string_view(chunk.get(), static_cast<std::size_t>(n)), collect);
    if (batch.ends.empty()) continue;
    const std::size_t count = batch.ends.size();
    waiting->fetch_add(count);
    if (!inbox.send(std::exchange(batch, {}))) break;
  }
  ::close(fd);
}

}  // namespace

LspSession::LspSession(LspSession&& other) noexcept
    : queue(std::move(other.queue)),
      pending(std::move(other.pending)),
      last_id(other.last_id),
      initialized(other.initialized),
      language(other.language),
      child_(std::move(other.child_)),
      outbox_(std::move(other.outbox_)),
      inbox_(std::move(other.inbox_)),
      batch_(std::move(other.batch_)),
      taken_(std::exchange(other.taken_, 0)),
      waiting_(std::move(other.waiting_)) {
  other.batch_ = {};
  other.child_.reset();
  other.initialized = false;
}

LspSession& LspSession::operator=(LspSession&& other) noexcept {
  if (this != &other) {
    shutdown();
    queue = std::move(other.queue);
    pending = std::move(other.pending);
    last_id = other.last_id;
    initialized = other.initialized;
    language = other.language;
    child_ = std::move(other.child_);
    outbox_ = std::move(other.outbox_);
    inbox_ = std::move(other.inbox_);
    batch_ = std::exchange(other.batch_, {});
    taken_ = std::exchange(other.taken_, 0);
    waiting_ = std::move(other.waiting_);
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
  if (child.stdin_fd() < 0 || child.stdout_fd() < 0) {
    child.kill_group();
    return fail(std::string(program) + ": no pipes");
  }
  const Process::Pipes pipes = child.take_pipes();

  auto out_channel = std::make_shared<Channel<LspOutFrame>>();
  auto in_channel = std::make_shared<Channel<LspInboxBatch>>();
  auto waiting = std::make_shared<std::atomic<std::size_t>>(0);
  LspSession session;
  session.language = language;
  session.outbox_ = ChannelSender<LspOutFrame>(out_channel);
  session.inbox_ = ChannelReceiver<LspInboxBatch>(in_channel);
  session.waiting_ = waiting;
  session.child_.emplace(std::move(child));

  // The threads' own channel ends; held by pointer since a thread's
  // function is copied on its way.
  auto rx = std::make_shared<ChannelReceiver<LspOutFrame>>(out_channel);
  auto tx = std::make_shared<ChannelSender<LspInboxBatch>>(in_channel);
  const Status writer = spawn_detached(kPipeThreadStack, [fd = pipes.in, rx] { write_frames(fd, std::move(*rx)); });
  const Status reader = spawn_detached(kPipeThreadStack, [fd = pipes.out, tx, waiting] { read_frames(fd, std::move(*tx), waiting); });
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
  for (;;) {
    if (taken_ == batch_.ends.size()) {
      std::optional<LspInboxBatch> next = inbox_.try_recv();
      if (!next) return std::nullopt;
      batch_ = std::move(*next);
      taken_ = 0;
      continue;
    }
    const std::size_t from = taken_ ? batch_.ends[taken_ - 1] : 0, to = batch_.ends[taken_++];
    if (waiting_) waiting_->fetch_sub(1);
    auto value = json::parse(std::string_view(batch_.bytes).substr(from, to - from));
    if (value) return std::move(*value);
  }
}

void LspSession::send(const json::Value& message) {
  outbox_.send(lsp_out_frame(json::to_text(message, json::Style::Compact)));
}

void LspSession::send_or_queue(std::string body) {
  if (initialized)
    outbox_.send(lsp_out_frame(std::move(body)));
  else
    queue.push_back(std::move(body));
}

uint64_t LspSession::request(std::string_view method, std::optional<json::Value> params, PendingLspRequest waits_for) {
  const uint64_t id = next_id();
  pending[id] = waits_for;
  send_or_queue(json::to_text(lsp_request(id, method, std::move(params))));
  return id;
}

void LspSession::notify(std::string_view method, std::optional<json::Value> params) {
  send_or_queue(json::to_text(lsp_notification(method, std::move(params))));
}

void LspSession::notify_text(std::string message_json) { send_or_queue(std::move(message_json)); }

void LspSession::reply(const json::Value& id, LspOutcome outcome) { send(lsp_reply(id, std::move(outcome))); }

void LspSession::flush_queue() {
  for (std::string& body : queue) outbox_.send(lsp_out_frame(std::move(body)));
  queue.clear();
}

std::optional<ExitStatus> LspSession::shutdown() {
  if (!child_) return std::nullopt;
  Process& child = *child_;
  bool ended = false;
  if (initialized) {
    send(lsp_request(next_id(), "shutdown", std::nullopt));
    send(lsp_notification("exit", std::nullopt));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLspExitWaitMs);
    for (;;) {
      if (child.try_wait()) {
        ended = true;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(kLspExitPollMs));
    }
  }
  if (!ended) child.kill_group();
  const ExitStatus status = child.wait_status();
  child_.reset();
  initialized = false;
  queue.clear();
  pending.clear();
  outbox_ = {};
  inbox_ = {};
  batch_ = {};
  taken_ = 0;
  return status;
}

}  // namespace hv::code
