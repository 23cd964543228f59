#include "platform/helpers/helper_process.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/fs/files.h"
#include "platform/os/pipe_write.h"
#include "platform/text/utf8.h"
#include "platform/threads/detached.h"
#include "platform/threads/named.h"

namespace hv {

// The event queue with the count of readers still feeding it; the last
// reader to end closes it. `taker_gone` tells the readers nobody listens.
struct HelperProcess::WriterEnd {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
};

struct HelperProcess::Events {
  Channel<HelperEvent> queue;
  std::atomic<int> readers{2};
  std::atomic<bool> taker_gone{false};
  // A child that writes its reason to standard error and exits closes both
  // pipes at once; the end of its output waits this long for that reason.
  std::mutex stderr_mutex;
  std::condition_variable stderr_ended;
  bool stderr_done = false;

  void reader_ended() {
    if (readers.fetch_sub(1) == 1) queue.close();
  }
  void stderr_reader_ended() {
    {
      std::lock_guard lock(stderr_mutex);
      stderr_done = true;
    }
    stderr_ended.notify_all();
  }
  void wait_for_stderr(std::chrono::milliseconds bound) {
    std::unique_lock lock(stderr_mutex);
    stderr_ended.wait_for(lock, bound, [&] { return stderr_done; });
  }
};

namespace {

// How long the end of standard output waits for standard error to end.
constexpr std::chrono::milliseconds kStderrWait{250};

// Pipe threads block in reads and writes only; a small stack is plenty.
constexpr std::size_t kHelperThreadStack = std::size_t{256} << 10;

std::mutex& helper_note_mutex() {
  static std::mutex m;
  return m;
}
HelperNote& helper_note_slot() {
  static HelperNote note;
  return note;
}

void note_helper_event(std::string_view kind, std::string_view text) {
  HelperNote note;
  {
    std::lock_guard lock(helper_note_mutex());
    note = helper_note_slot();
  }
  if (note) note(kind, text);
}

void close_helper_fd(int fd) {
  if (fd >= 0) ::close(fd);
}

Status start_helper_thread(const char* name, std::function<void()> fn) {
  return spawn_detached(kHelperThreadStack, [name, fn = std::move(fn)] {
    set_thread_name(name);
    fn();
  });
}

void helper_stdin_writer(int fd, std::shared_ptr<Channel<std::string>> input) {
  while (auto text = input->recv()) {
    text->push_back('\n');
    std::string_view rest = *text;
    bool failed = false;
    while (!rest.empty()) {
      ssize_t n = write_without_sigpipe(fd, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed = true;
        break;
      }
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    if (failed) break;
  }
  // Later lines go nowhere: the queue refuses them once closed.
  input->close();
  ::close(fd);
}

// Strips every CR and LF at the end; those inside the line stay.
std::string helper_line_text(std::string& bytes) {
  std::size_t end = bytes.size();
  while (end > 0 && (bytes[end - 1] == '\n' || bytes[end - 1] == '\r')) --end;
  bytes.resize(end);
  return lossy_utf8(bytes);
}

// One line's event, with the owner's work on it done here.
HelperEvent helper_line_event(HelperEvent::Kind kind, std::string& bytes, const HelperLinePrep& prepare) {
  HelperEvent e{kind, helper_line_text(bytes)};
  if (prepare) e.work = prepare(e.line);
  return e;
}

void helper_line_reader(int fd, std::shared_ptr<HelperProcess::Events> events, HelperEvent::Kind kind,
                        std::size_t line_bytes, HelperLinePrep prepare) {
  char buf[8192];
  std::string line;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    bool at_end = n == 0 || (n < 0 && errno == EPIPE);
    if (n < 0 && !at_end) break;
    if (at_end) {
      if (!line.empty() && !events->taker_gone.load()) events->queue.send(helper_line_event(kind, line, prepare));
      break;
    }
    std::string_view chunk(buf, static_cast<std::size_t>(n));
    bool too_long = false;
    while (!chunk.empty()) {
      auto lf = chunk.find('\n');
      std::size_t take = lf == std::string_view::npos ? chunk.size() : lf + 1;
      // The limit counts the line without its line feed.
      if (line.size() + take > line_bytes + (lf == std::string_view::npos ? 0 : 1)) {
        too_long = true;
        break;
      }
      line.append(chunk.substr(0, take));
      chunk.remove_prefix(take);
      if (lf == std::string_view::npos) break;
      if (events->taker_gone.load()) {
        if (kind == HelperEvent::Kind::Stderr) events->stderr_reader_ended();
        events->reader_ended();
        close_helper_fd(fd);
        return;
      }
      events->queue.send(helper_line_event(kind, line, prepare));
      line.clear();
    }
    if (too_long) break;
  }
  if (kind == HelperEvent::Kind::Stdout && !events->taker_gone.load()) {
    // The last standard-error lines of a child that ended come first.
    events->wait_for_stderr(kStderrWait);
    events->queue.send({HelperEvent::Kind::StdoutClosed, {}});
  }
  close_helper_fd(fd);
  if (kind == HelperEvent::Kind::Stderr) events->stderr_reader_ended();
  events->reader_ended();
}

void reap_helper_child(std::unique_ptr<Process> child, std::chrono::milliseconds grace) {
  auto deadline = std::chrono::steady_clock::now() + grace;
  for (;;) {
    if (child->try_wait()) return;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  child->kill_group();
}

}  // namespace

void set_helper_note(HelperNote note) {
  std::lock_guard lock(helper_note_mutex());
  helper_note_slot() = std::move(note);
}

Result<HelperProcess> HelperProcess::spawn(const std::filesystem::path& program,
                                           const std::vector<std::string>& arguments, HelperLimits limits,
                                           HelperLinePrep prepare) {
  ProcessSpec spec;
  spec.program = program;
  spec.args = arguments;
  auto started = Process::spawn(spec);
  if (!started) {
    // The process layer names the program first; the caller words that part.
    std::string message = started.error().message;
    std::string prefix = program.string() + ": ";
    if (message.starts_with(prefix)) message.erase(0, prefix.size());
    return fail(std::move(message));
  }
  auto child = std::make_unique<Process>(std::move(*started));
  Process::Pipes pipes = child->take_pipes();
  if (pipes.in < 0 || pipes.out < 0 || pipes.err < 0) {
    close_helper_fd(pipes.in);
    close_helper_fd(pipes.out);
    close_helper_fd(pipes.err);
    child->kill_group();
    return fail("the helper's pipes did not open");
  }

  HelperProcess helper;
  helper.events_ = std::make_shared<Events>();
  // The writer holds the queue itself, not a sender: it must not keep the
  // child's input open.
  auto input = std::make_shared<Channel<std::string>>();
  helper.input_ = HelperInput(input);
  helper.grace_ = limits.grace;

  helper.writer_end_ = std::make_shared<WriterEnd>();
  if (auto s = start_helper_thread("agent-write",
                                   [fd = pipes.in, input, end = helper.writer_end_] {
                                     helper_stdin_writer(fd, input);
                                     {
                                       std::lock_guard lock(end->mutex);
                                       end->done = true;
                                     }
                                     end->changed.notify_all();
                                   });
      !s) {
    close_helper_fd(pipes.in);
    close_helper_fd(pipes.out);
    close_helper_fd(pipes.err);
    return std::unexpected(s.error());
  }
  auto events = helper.events_;
  std::size_t line_bytes = limits.line_bytes;
  if (auto s = start_helper_thread("agent-read", [fd = pipes.out, events, line_bytes, prepare = std::move(prepare)] {
        helper_line_reader(fd, events, HelperEvent::Kind::Stdout, line_bytes, prepare);
      });
      !s) {
    input->close();
    close_helper_fd(pipes.out);
    close_helper_fd(pipes.err);
    return std::unexpected(s.error());
  }
  if (auto s = start_helper_thread("agent-log", [fd = pipes.err, events, line_bytes] {
        helper_line_reader(fd, events, HelperEvent::Kind::Stderr, line_bytes, {});
      });
      !s) {
    input->close();
    helper.events_->taker_gone = true;
    close_helper_fd(pipes.err);
    return std::unexpected(s.error());
  }
  helper.child_ = std::move(child);
  return helper;
}

HelperProcess::HelperProcess(HelperProcess&& other) noexcept
    : events_(std::move(other.events_)),
      input_(std::move(other.input_)),
      child_(std::move(other.child_)),
      grace_(other.grace_),
      last_words_(std::move(other.last_words_)),
      writer_end_(std::move(other.writer_end_)) {}

HelperProcess& HelperProcess::operator=(HelperProcess&& other) noexcept {
  if (this != &other) {
    release();
    events_ = std::move(other.events_);
    input_ = std::move(other.input_);
    child_ = std::move(other.child_);
    grace_ = other.grace_;
    last_words_ = std::move(other.last_words_);
    writer_end_ = std::move(other.writer_end_);
  }
  return *this;
}

HelperProcess::~HelperProcess() { release(); }

void HelperProcess::release() {
  shutdown();
  if (events_) events_->taker_gone = true;
  events_.reset();
}

void HelperProcess::write_line(std::string text) { (void)input_.send(std::move(text)); }

HelperPoll HelperProcess::try_event(HelperEvent& out) {
  if (!events_) return HelperPoll::Disconnected;
  if (auto e = events_->queue.try_recv()) {
    out = std::move(*e);
    return HelperPoll::Event;
  }
  if (!events_->queue.closed()) return HelperPoll::Nothing;
  // An event sent just before the close is still queued.
  if (auto e = events_->queue.try_recv()) {
    out = std::move(*e);
    return HelperPoll::Event;
  }
  return HelperPoll::Disconnected;
}

void HelperProcess::shutdown() {
  const bool says_last_words = !last_words_.empty();
  if (says_last_words) write_line(std::exchange(last_words_, {}));
  input_ = HelperInput();
  if (says_last_words && writer_end_) {
    std::unique_lock lock(writer_end_->mutex);
    writer_end_->changed.wait_for(lock, std::chrono::milliseconds(500), [&] { return writer_end_->done; });
  }
  if (!child_) return;
  auto grace = grace_;
  // The thread takes the child only when it starts; a failed start leaves
  // it here to be let go without waiting.
  auto holder = std::make_shared<std::unique_ptr<Process>>(std::move(child_));
  auto started = start_helper_thread("agent-reap", [holder, grace] { reap_helper_child(std::move(*holder), grace); });
  if (!started) {
    note_helper_event("error", "could not wait for the agent helper: " + started.error().message);
    // Leave the child to end by itself: a Process destroyed here would end
    // its group and wait.
    (void)holder->release();
  }
}

}  // namespace hv
