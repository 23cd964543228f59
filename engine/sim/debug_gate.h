#pragma once
// The script debugger's shared pause state. The simulation thread parks in
// it at a breakpoint; the debug command, the agent channel, the editor and
// the shutdown path read the stop, change the breakpoints and hand over how
// to go on. One mutex guards everything but the wake word, which waiters
// sleep on.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/result.h"

namespace hv::engine {

struct Breakpoint {
  std::string file;  // project-relative script path
  uint32_t line = 0;
  bool operator==(const Breakpoint&) const = default;
};

struct DebugFrame {
  std::string function, source;
  uint32_t line = 0;
};

struct DebugLocal {
  std::string name, type, value;
};

struct DebugStop {
  std::string file;
  uint32_t line = 0;
  std::string reason;  // "breakpoint" or "step"
  std::vector<DebugFrame> frames;  // innermost first
  std::vector<DebugLocal> locals;
  uint64_t number = 0;  // set by the gate
};

struct DebugGateEvent {
  std::string file;
  std::string event;  // "paused" or "resumed"
  uint32_t line = 0;
};

inline constexpr uint8_t kResumeContinue = 0, kResumeOver = 1, kResumeInto = 2, kResumeOut = 3,
                         kResumeNone = 255;

class DebugGate {
 public:
  // Parks the calling thread with the stop until an action arrives or the
  // gate is released, and gives the action (0 continue, 1 over, 2 into,
  // 3 out). A released gate, or one whose breakpoints are off, gives 0 at
  // once and records nothing.
  uint8_t take_debug_pause(DebugStop stop);
  // Hands the parked thread an action; false (and nothing changes) when
  // nothing is parked.
  bool resume_debug_pause(uint8_t action);
  // Lets a parked thread go and never parks again.
  void release();

  std::vector<Breakpoint> breakpoints_snapshot() const;
  void set_breakpoints(std::vector<Breakpoint> breakpoints);
  // Removes the breakpoint at exactly this file and line, or appends it,
  // and raises the revision, all under one lock so that no other change
  // can fall between the read and the write. Dropped (false, nothing
  // changes) while breakpoints are off.
  bool toggle_breakpoint(const Breakpoint& at);
  // The debug command's store: later duplicates dropped, the revision
  // raised. Refused (the text says why, nothing changes) when the list is
  // not empty and breakpoints are off, or nothing could resume a stop.
  Status store_breakpoints(std::vector<Breakpoint> breakpoints);
  // Raised whenever the breakpoint list is replaced.
  uint64_t revision() const { return revision_.load(); }
  // Scripts are instrumented and may stop: not released, breakpoints on,
  // at least one breakpoint.
  bool armed() const;
  // Waits up to `limit` for a stop numbered above `count` and gives a copy.
  std::optional<DebugStop> wait_for_next_pause(uint64_t count,
                                               std::chrono::nanoseconds limit = std::chrono::milliseconds(300)) const;
  std::optional<DebugStop> current_stop() const;
  uint64_t stops() const;
  // The paused and resumed events since the last call.
  std::vector<DebugGateEvent> take_events();
  void set_breakpoints_off(bool off);
  // A run whose stops no other thread could end (a play-test, a check):
  // the debug command refuses breakpoints there.
  void set_unattended(bool unattended);
  bool released() const;

  // Waiting for a change: the word is raised whenever a stop begins or
  // ends, an action is handed over or the gate is released.
  int32_t wake_word() const { return wake_.load(); }
  // Sleeps until the word differs from `noted` or the time has passed.
  void wait_for_wake(int32_t noted, std::chrono::milliseconds timeout) const;

 private:
  void raise_and_wake();

  mutable std::mutex mutex_;
  std::vector<Breakpoint> breakpoints_;
  std::vector<DebugGateEvent> events_;
  std::optional<DebugStop> stop_;
  uint64_t stops_ = 0;
  uint8_t breakpoints_off_ = 0;
  bool released_ = false;
  bool unattended_ = false;
  uint8_t action_ = kResumeNone;
  std::atomic<uint64_t> revision_{0};
  mutable std::atomic<int32_t> wake_{0};
};

}  // namespace hv::engine
