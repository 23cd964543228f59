#pragma once
// A console program run as a helper child: its standard input fed from a
// queue of lines, its standard output and error read into one queue of
// events, each pipe served by a thread of its own. Stopping the helper
// closes its input, gives it a grace period to end by itself and then ends
// its process group, all on a reaper thread, so the owner never waits.
//
// Nothing here knows what the child speaks.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "platform/os/process.h"
#include "platform/threads/channel.h"
#include "platform/threads/channel_ends.h"

namespace hv {

// What a helper's owner makes of a standard-output line on the reader's
// thread, ahead of the thread that takes the events; the owner's own type
// derives from this.
struct HelperLineWork {
  virtual ~HelperLineWork() = default;
};

struct HelperEvent {
  enum class Kind { Stdout, Stderr, StdoutClosed };
  Kind kind = Kind::Stdout;
  std::string line;  // UTF-8, without its line ending
  // The owner's work on a standard-output line, when it asked for some.
  std::shared_ptr<HelperLineWork> work;

  bool operator==(const HelperEvent&) const = default;
};

// Runs on the standard-output reader's thread for every line before it is
// queued, so that parsing and decoding cost the taker nothing. It may take
// the line's text (leaving it empty) when what it returns stands for it.
using HelperLinePrep = std::function<std::shared_ptr<HelperLineWork>(std::string& line)>;

enum class HelperPoll { Event, Nothing, Disconnected };

// A line of the child's output may grow to this many bytes; a longer one
// ends its reader as a read error would.
inline constexpr std::size_t kHelperLineBytes = std::size_t{64} << 20;

struct HelperLimits {
  // How long a child may go on after its input closed before it is ended.
  std::chrono::milliseconds grace{3000};
  std::size_t line_bytes = kHelperLineBytes;
};

// A sending end of a helper's input queue. Copies may go to other threads;
// each line is written whole, in queue order, so lines of several senders
// interleave but never mix. The child's input closes once the helper has
// shut down and no copy is left. A send fails at once when the writer has
// ended (the child's input closed or a write failed).
using HelperInput = ChannelSender<std::string>;

// Where the reaper's failure to start is noted; the program points it at
// its ring of recent events. Unset, the note is dropped.
using HelperNote = std::function<void(std::string_view kind, std::string_view text)>;
void set_helper_note(HelperNote note);

class HelperProcess {
 public:
  // Starts `program` with `arguments` (no shell), the caller's environment
  // and folder, and the three standard streams piped; `prepare`, when set,
  // works on each standard-output line on the reader's thread. The error
  // carries the system's message.
  static Result<HelperProcess> spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                     HelperLimits limits = {}, HelperLinePrep prepare = {});

  HelperProcess(HelperProcess&&) noexcept;
  HelperProcess& operator=(HelperProcess&&) noexcept;
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;
  // Stops the helper (see shutdown) and lets go of its events.
  ~HelperProcess();

  // Queues a line for the child's input; the writer adds the line feed. A
  // line queued after the writer ended, or after shutdown, is dropped.
  void write_line(std::string text);
  // Another sending end of the input queue, for a thread that writes lines
  // of its own; empty after shutdown.
  HelperInput input() const { return input_; }
  // The next event without waiting; Disconnected once both readers have
  // ended and every event has been taken.
  HelperPoll try_event(HelperEvent& out);
  // A line written to the child's input as the helper is shut down (by
  // `shutdown` or its end), before the input closes; the shutdown waits a
  // moment for it to be written, so that a program that quits says it.
  void say_at_shutdown(std::string line) { last_words_ = std::move(line); }
  // Lets go of this helper's sending end (the child's input closes once the
  // queued lines are written and no other sender is left) and hands the
  // child to the reaper. Returns at once; a second call does nothing.
  void shutdown();

  struct Events;
  struct WriterEnd;

 private:
  HelperProcess() = default;
  void release();
  std::shared_ptr<Events> events_;
  HelperInput input_;
  std::unique_ptr<Process> child_;
  std::chrono::milliseconds grace_{3000};
  std::string last_words_;
  // Told when the writer has written everything and closed the child's input.
  std::shared_ptr<WriterEnd> writer_end_;
};

}  // namespace hv
