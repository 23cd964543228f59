/*
 * Runs the MCP session: one thread reads JSON lines, and the replies leave through a shared
 * ReplyWriter. A single tool call that sends a command becomes a CommandJob on its own thread,
 * with WorkerGate limiting how many run; the rest is answered in place by handle_message. Worker
 * replies can therefore overtake one another, and clients match them by id. Workers borrow the
 * writer and the gate from run_mcp_server, which joins them before it returns.
 */
#include "play/mcp/server.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "json/files/text_file.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/fs/files.h"
#include "platform/os/pipe_write.h"
#include "platform/text/utf8.h"
#include "platform/threads/named.h"
#include "play/mcp/catalogue.h"
#include "play/mcp/game_channel.h"
#include "play/mcp/game_tools.h"
#include "play/mcp/mcp_tools.h"
#include "play/mcp/methods.h"
#include "play/mcp/request_id.h"

namespace hv::play {
namespace {

// Standard output under one lock: each reply is one whole line.
class ReplyWriter {
 public:
  explicit ReplyWriter(int fd) : fd_(fd) {}
  Status write(const json::Value& message) { return write_line(json::to_text(message)); }
  // A message already in its compact text.
  Status write_line(std::string line) {
    line += '\n';
    // Held for the whole line, because a write may take part of it and another thread's reply
    // could otherwise land in the middle.
    std::lock_guard lock(mutex_);
    std::string_view rest = line;
    while (!rest.empty()) {
      ssize_t n = write_without_sigpipe(fd_, rest.data(), rest.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(system_error_text(errno));
      }
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }

 private:
  int fd_;
  std::mutex mutex_;
};

// A zero timeout makes this a look without waiting. Hang-up and error events count too, so closing
// the other end of a stop pipe also reads as a stop.
bool readable_now(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && p.revents != 0;
}

// Bounds the command calls in flight; the reading thread waits here, and so
// reads nothing more, while the gate is full.
struct WorkerGate {
  std::mutex mutex;
  std::condition_variable cv;
  std::size_t running = 0;
  std::size_t limit = 4;

  // False when the stop descriptor became readable while the gate was full:
  // the call is not to go out. The stop is looked at every 50 ms.
  bool pass(int stop_fd) {
    std::unique_lock lock(mutex);
    // Wakes can be spurious, so the count is tested again. A free place lets the call through
    // without a look at the stop descriptor.
    while (running >= limit) {
      if (stop_fd < 0) {
        cv.wait(lock);
      } else if (!cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return running < limit; }) &&
                 readable_now(stop_fd)) {
        return false;
      }
    }
    ++running;
    return true;
  }
  void leave() {
    std::lock_guard lock(mutex);
    --running;
    cv.notify_one();
  }
};

// Owns its data, so the worker does not depend on the message, which is gone by the next loop
// turn.
struct CommandJob {
  json::Value id;
  std::optional<std::string> id_text;  // the id as written, when it needs that
  std::string cmd;
  json::Value args;
  std::uint16_t port = 0;
};

// The flag is shared with the thread, which sets it as its last step, so a join after it is set
// hardly waits.
struct Worker {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done;
};

// Reads lines of any length up to the limit; longer ones are skipped.
class LineReader {
 public:
  LineReader(int fd, std::size_t limit, int stop_fd) : fd_(fd), limit_(limit), stop_fd_(stop_fd) {}

  // Stopped: the stop descriptor became readable, before or while waiting.
  enum class Got { Line, TooLong, End, Stopped };

  // The returned line keeps its line ending, which does not count towards the limit. The stop is
  // checked first, so it wins over lines already in the buffer.
  Result<Got> next(std::string& line) {
    line.clear();
    bool too_long = false;
    if (stop_fd_ >= 0 && readable_now(stop_fd_)) return Got::Stopped;
    for (;;) {
      // scanned_ marks the part already searched, so a long line arriving in pieces is not
      // searched from its start again.
      std::size_t lf = buffer_.find('\n', scanned_);
      if (lf != std::string::npos) {
        const std::size_t content = lf - (lf > 0 && buffer_[lf - 1] == '\r' ? 1 : 0);
        too_long = too_long || content > limit_;
        if (!too_long) line.assign(buffer_, 0, lf + 1);
        buffer_.erase(0, lf + 1);
        scanned_ = 0;
        return too_long ? Got::TooLong : Got::Line;
      }
      scanned_ = buffer_.size();
      // One byte over the limit is allowed because it may be a '\r' whose '\n' has yet to arrive:
      // with a limit of 10, 11 bytes can still be a valid line. too_long outlives the cleared
      // buffer until the line ends.
      if (buffer_.size() > limit_ + 1) {
        // Nothing of an overlong line is kept; the rest of it is skipped.
        too_long = true;
        buffer_.clear();
        scanned_ = 0;
      }
      // A last line without a line ending is still delivered; the next call then finds the buffer
      // empty and reports End.
      if (eof_) {
        if (too_long) return Got::TooLong;
        if (buffer_.empty()) return Got::End;
        if (buffer_.size() > limit_) {
          buffer_.clear();
          return Got::TooLong;
        }
        line = std::move(buffer_);
        buffer_.clear();
        scanned_ = 0;
        return Got::Line;
      }
      if (stop_fd_ >= 0) {
        // Waits for input or the stop, whichever comes first.
        pollfd p[2] = {{fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
          if (errno == EINTR) continue;
          return fail(system_error_text(errno));
        }
        // Looked at before reading, so the stop wins when both descriptors are ready.
        if (p[1].revents) return Got::Stopped;
      }
      char chunk[65536];
      ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(system_error_text(errno));
      }
      if (n == 0) eof_ = true;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_;
  std::size_t limit_;
  int stop_fd_;
  std::string buffer_;
  std::size_t scanned_ = 0;
  bool eof_ = false;
};

// Byte order marks and zero-width spaces are not in the list and stay in the text.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The end is trimmed by stepping back over continuation bytes to a lead byte: for C2 A0, a
// no-break space, it moves from A0 to C2 and drops both. JSON itself allows just space, tab, CR
// and LF around a value.
std::string_view trim_unicode(std::string_view s) {
  while (!s.empty()) {
    char32_t cp = 0;
    std::size_t len = hv::decode_utf8(s, 0, cp);
    if (len == 0 || !is_unicode_space(cp)) break;
    s.remove_prefix(len);
  }
  while (!s.empty()) {
    std::size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    char32_t cp = 0;
    std::size_t len = hv::decode_utf8(s, start, cp);
    if (len == 0 || start + len != s.size() || !is_unicode_space(cp)) break;
    s.remove_suffix(len);
  }
  return s;
}

// A single tools/call of an engine or game command, or of a tool of the
// server's own that sends one, goes to a worker thread.
std::optional<CommandJob> worker_job(const McpServer& server, const json::Value& message) {
  // Whatever does not qualify goes on to handle_message, so malformed calls get their error text
  // from tools_call and no errors are made here.
  if (!message.is_object()) return std::nullopt;
  const json::Value* method = message.find("method");
  const json::Value* id = message.find("id");
  if (!method || !method->is_string() || method->as_string() != "tools/call" || !id) return std::nullopt;
  const json::Value* params = message.find("params");
  if (!params || !params->is_object() || params->empty()) return std::nullopt;
  const json::Value* name = params->find("name");
  if (!name || !name->is_string()) return std::nullopt;
  json::Value arguments = json::Value::object();
  if (const json::Value* a = params->find("arguments"); a && !a->is_null()) {
    if (!a->is_object()) return std::nullopt;
    arguments = *a;
  }
  CommandJob job;
  job.id = *id;
  job.port = server.port;
  if (const McpTool* tool = find_mcp_tool(name->as_string())) {
    // A tool may have no sends function, or one that yields nothing for these arguments; either
    // way it runs on the reading thread.
    std::optional<engine::CommandCall> sent = tool->sends ? tool->sends(arguments) : std::nullopt;
    if (!sent) return std::nullopt;
    job.cmd = std::move(sent->command);
    job.args = std::move(sent->args);
    return job;
  }
  if (!find_builtin_command(name->as_string(), *server.commands)) return std::nullopt;
  job.cmd = std::string(name->as_string());
  job.args = std::move(arguments);
  return job;
}

json::Value result_reply(const json::Value& id, json::Value result) {
  json::Value reply = json::Value::object();
  reply.set("jsonrpc", "2.0");
  reply.set("id", id);
  reply.set("result", std::move(result));
  return reply;
}

}  // namespace

// Two cores give 4, six give 6 and 32 give 8; an unknown count gives 4.
std::size_t default_worker_limit() {
  unsigned n = std::thread::hardware_concurrency();
  if (n == 0) return 4;
  return std::clamp<std::size_t>(n, 4, 8);
}

json::Value error_reply(const json::Value& id, int code, std::string_view message) {
  json::Value error = json::Value::object();
  error.set("code", code);
  error.set("message", message);
  json::Value reply = json::Value::object();
  reply.set("jsonrpc", "2.0");
  reply.set("id", id);
  reply.set("error", std::move(error));
  return reply;
}

// Nothing is returned where no reply is due: a notification without id, a message that is itself a
// reply, or something that is no object. An id of null still counts as present.
std::optional<json::Value> handle_message(McpServer& server, const json::Value& message) {
  if (!message.is_object()) return std::nullopt;
  const json::Value* method = message.find("method");
  const json::Value* id = message.find("id");
  if (method && method->is_string()) {
    if (!id) return std::nullopt;
    const json::Value* params = message.find("params");
    auto answer = handle_method(server, method->as_string(), params ? *params : json::Value::object());
    if (!answer) return error_reply(*id, answer.error().code, answer.error().message);
    return result_reply(*id, std::move(*answer));
  }
  if (!id || message.contains("result") || message.contains("error")) return std::nullopt;
  return error_reply(*id, kInvalidRequest, "invalid request: no method");
}

Status run_mcp_server(int input_fd, int output_fd, const McpOptions& options) {
  McpServer server;
  server.program = options.program;
  server.port = options.port;
  server.commands = options.commands;
  server.program_usage = options.program_usage;
  server.stop_fd = options.stop_fd;
  ReplyWriter writer(output_fd);
  WorkerGate gate;
  gate.limit = options.worker_limit ? options.worker_limit : default_worker_limit();
  std::list<Worker> workers;

  // Called when a new command call arrives, so finished threads do not pile up over a long
  // session; the last ones are joined at the end.
  auto reap_finished = [&] {
    for (auto it = workers.begin(); it != workers.end();) {
      if (it->done->load()) {
        it->thread.join();
        it = workers.erase(it);
      } else {
        ++it;
      }
    }
  };

  LineReader reader(input_fd, options.line_limit, options.stop_fd);
  Status outcome;
  std::string raw;
  for (;;) {
    auto got = reader.next(raw);
    if (!got) {
      outcome = std::unexpected(got.error());
      break;
    }
    if (*got == LineReader::Got::End) break;
    if (*got == LineReader::Got::Stopped) {
      // Asked to end: the game goes first, so that workers waiting on it
      // get their answers (or failures) now rather than at their limits.
      stop_started_game_at_exit(server);
      break;
    }
    if (*got == LineReader::Got::TooLong) {
      auto written = writer.write(error_reply(json::Value(), kParseError,
                                              "parse error: the line is longer than " +
                                                  std::to_string(options.line_limit) + " bytes"));
      if (!written) {
        outcome = written;
        break;
      }
      continue;
    }
    // Ends the session with a failure, unlike an overlong or unparsable line, which gets an error
    // reply and lets reading go on.
    if (!json::is_utf8(raw)) {
      outcome = fail("stream did not contain valid UTF-8");
      break;
    }
    std::string_view text = raw;
    if (text.ends_with("\r\n")) text.remove_suffix(2);
    else if (text.ends_with("\n")) text.remove_suffix(1);
    text = trim_unicode(text);
    if (text.empty()) continue;

    auto message = json::parse(text);
    std::optional<std::string> reply;
    if (!message) {
      reply = json::to_text(error_reply(json::Value(), kParseError, "parse error: " + message.error().message));
    } else if (auto job = worker_job(server, *message)) {
      // Must come before the job moves into the thread, and while text still views the current
      // line.
      if (id_needs_its_text(&job->id)) job->id_text = number_id_text(text);
      reap_finished();
      if (!gate.pass(options.stop_fd)) {
        // Asked to end while the call waited for a worker: it never went out.
        (void)writer.write_line(reply_text(
            error_reply(job->id, kInternalError, "the server is stopping; the call was not sent"), job->id_text));
        stop_started_game_at_exit(server);
        break;
      }
      auto done = std::make_shared<std::atomic<bool>>(false);
      std::thread thread = spawn_named("halvern-mcp-cmd", [job = std::move(*job), &writer, &gate, done,
                                                           commands = server.commands]() mutable {
        json::Value result = run_command_tool(job.port, *commands, job.cmd, std::move(job.args));
        (void)writer.write_line(reply_text(result_reply(job.id, std::move(result)), job.id_text));
        // The place is freed after the reply is written, so the limit covers writing too. The
        // write's result is dropped; the reading thread ends the session when a write of its own
        // fails.
        gate.leave();
        done->store(true);
      });
      workers.push_back({std::move(thread), std::move(done)});
      continue;
    } else if (message->is_array()) {
      std::vector<std::optional<std::string>> id_texts;
      // The batch text is walked again only if some id needs it, and one walk serves all elements.
      for (const json::Value& element : message->items())
        if (element.is_object() && id_needs_its_text(element.find("id"))) {
          id_texts = batch_number_id_texts(text);
          break;
        }
      std::string replies;
      for (std::size_t i = 0; i < message->items().size(); ++i) {
        auto r = handle_message(server, message->items()[i]);
        if (!r) continue;
        // The first reply opens the list and later ones add a comma. A batch of notifications
        // leaves the string empty, and nothing is sent.
        replies += replies.empty() ? '[' : ',';
        replies += reply_text(*r, i < id_texts.size() ? id_texts[i] : std::nullopt);
      }
      if (!replies.empty()) reply = replies + ']';
    } else if (auto r = handle_message(server, *message)) {
      const json::Value* id = message->find("id");
      reply = reply_text(*r, id_needs_its_text(id) ? number_id_text(text) : std::nullopt);
    }
    if (reply) {
      if (auto written = writer.write_line(std::move(*reply)); !written) {
        outcome = written;
        break;
      }
    }
  }

  // At the end of input the calls in flight finish before the game is stopped; on a stop request
  // the game has already been told to end, so this wait is short.
  for (Worker& w : workers) w.thread.join();
  stop_started_game_at_exit(server);
  return outcome;
}

}  // namespace hv::play
