/*
 * Follows a running script for the debugger and pauses it at breakpoints and steps. enter_hook
 * pushes a frame onto the DebuggerRecord's stack, set_hook stores a local in the frame of its
 * depth, and line_hook trims the stack, records the line and decides whether to stop. A stop hands
 * a copy of the stack to the DebugGate, and the action that comes back sets the step mode for
 * later lines. File and hook name come from the record's location, which run_hook_with_debug fills
 * before it calls a script. On a VM without a DebuggerRecord the hooks check their arguments and
 * do nothing else.
 */
#include "play/script/debug_hooks.h"

#include <cmath>
#include <string>

#include "engine/sim/debug_gate.h"
#include "json/text/numbers.h"
#include "platform/text/utf8.h"
#include "play/crash/crash_report.h"
#include "play/script/call_budget.h"
#include "play/script/host_records.h"

namespace hv::play {
namespace {

// A whole number argument from 0 up to `max`; a fraction is dropped.
luau::VmResult<uint64_t> unsigned_arg(luau::Call& call, int i, double max) {
  auto n = call.number(i);
  if (!n) {
    return std::unexpected(luau::VmError::bad_argument(
        i, luau::VmError::conversion(call.api_type_name(i), "integer", "expected a number")));
  }
  double d = std::trunc(*n);
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
  // Truncation comes first: 3.9 passes as 3 and -0.5 as 0, while -1 is refused.
  if (!(d >= 0 && d <= max))
    return std::unexpected(luau::VmError::bad_argument(i, luau::VmError::conversion("number", "integer", "out of range")));
  return uint64_t(d);
}

// Bound for line numbers, exact in a double, so the cast to uint32_t in line_hook loses nothing.
constexpr double kU32 = 4294967295.0;
constexpr double kU64 = 18446744073709551615.0;

luau::VmResult<int> enter_hook(luau::Call& call) {
  auto name = call.text(1);
  if (!name) return std::unexpected(name.error());
  auto depth = unsigned_arg(call, 2, kU64);
  if (!depth) return std::unexpected(depth.error());
  DebuggerRecord* d = call.vm().record<DebuggerRecord>();
  if (!d) return 0;
  auto frames = d->frames.write();
  // No hook reports a return, so frames at this depth or deeper must belong to calls that have
  // ended. With depths 1, 2, 3 on the stack, entering at 2 leaves 1 and then adds the new 2.
  std::erase_if(*frames, [&](const DebugFrame& f) { return f.depth >= *depth; });
  frames->push_back(DebugFrame{std::move(*name), {}, uint32_t(*depth), 0});
  return 0;
}

// Whether the line stops, by the step in force and the breakpoints.
bool stops_here(const StepMode& step, uint32_t depth, bool hit) {
  // Depth grows with nesting. For a step given at depth 3, Over stops at 3 or at 2 but runs
  // through a call at 4, and Out waits for 2 or less.
  switch (step.kind) {
    case StepMode::Kind::None: return hit;
    case StepMode::Kind::Into: return true;
    case StepMode::Kind::Over: return depth <= step.depth;
    case StepMode::Kind::Out: return depth < step.depth;
  }
  return false;
}

luau::VmResult<int> line_hook(luau::Call& call) {
  auto line_arg = unsigned_arg(call, 1, kU32);
  if (!line_arg) return std::unexpected(line_arg.error());
  auto depth_arg = unsigned_arg(call, 2, kU64);
  if (!depth_arg) return std::unexpected(depth_arg.error());
  const uint32_t line = uint32_t(*line_arg);
  const uint32_t depth = uint32_t(std::min<uint64_t>(*depth_arg, UINT32_MAX));
  luau::Vm& vm = call.vm();
  DebuggerRecord* d = vm.record<DebuggerRecord>();
  if (!d) return 0;
  {
    auto frames = d->frames.write();
    // Strictly deeper frames have returned. The frame at this same depth is the one now running
    // and must stay, unlike in enter_hook, where a new call replaces it.
    std::erase_if(*frames, [&](const DebugFrame& f) { return f.depth > depth; });
    if (!frames->empty()) frames->back().line = line;
  }
  // Copies the shared pointer, so the gate outlives the pause even if the link is replaced
  // meanwhile.
  std::shared_ptr<engine::DebugGate> gate = *d->link.read();
  if (!gate || !gate->armed()) {
    // Forgets a pending step, so that arming the gate later does not stop at once on an old one.
    d->step = {};
    return 0;
  }
  const StepMode step = d->step;
  const DebugLocation loc = *d->location.read();
  bool hit = false;
  for (const engine::Breakpoint& b : gate->breakpoints_snapshot())
    if (b.line == line && b.file == loc.file) hit = true;
  if (!stops_here(step, depth, hit)) return 0;

  engine::DebugStop stop;
  {
    // The read borrow ends with this block, so no borrow of the frames is held while the gate
    // keeps the script paused.
    auto frames = d->frames.read();
    if (frames->empty()) {
      // Without a named function on the stack, the hook itself is shown as the single frame, with
      // no locals.
      stop.frames.push_back({loc.hook, loc.file, line});
    } else {
      // Innermost frame first. Frames carry no file of their own, so each one gets the file of the
      // running hook.
      for (auto it = frames->rbegin(); it != frames->rend(); ++it) stop.frames.push_back({it->function, loc.file, it->line});
      for (const VarEntry& v : frames->back().variables) stop.locals.push_back({v.name, v.type, v.value});
    }
  }
  // With no step in force, a breakpoint is the one way past stops_here, so the step kind alone
  // settles the reason.
  stop.reason = step.kind == StepMode::Kind::None ? "breakpoint" : "step";
  stop.file = loc.file;
  stop.line = line;
  const Clock::time_point t0 = Clock::now();
  const uint8_t action = gate->take_debug_pause(std::move(stop));
  const auto length = Clock::now() - t0;
  // Time stopped counts neither against the call nor against the tick.
  if (CallBudget* b = vm.record<CallBudget>()) b->add_pause(std::chrono::duration_cast<std::chrono::nanoseconds>(length));
  // Over and Out remember the depth of this stop, which stops_here compares with the depth of
  // later lines. Into ignores its depth, and any other action lets the script run on.
  switch (action) {
    case engine::kResumeInto: d->step = {StepMode::Kind::Into, 0}; break;
    case engine::kResumeOver: d->step = {StepMode::Kind::Over, depth}; break;
    case engine::kResumeOut: d->step = {StepMode::Kind::Out, depth}; break;
    default: d->step = {}; break;
  }
  return 0;
}

luau::VmResult<int> set_hook(luau::Call& call) {
  auto name = call.text(1);
  if (!name) return std::unexpected(name.error());
  auto depth_arg = unsigned_arg(call, 3, kU64);
  if (!depth_arg) return std::unexpected(depth_arg.error());
  luau::Vm& vm = call.vm();
  DebuggerRecord* d = vm.record<DebuggerRecord>();
  if (!d) return 0;
  // Described before the frames are borrowed, because describing may call into the VM.
  auto [type, text] = describe_script_value(vm, call.arg(2));
  auto frames = d->frames.write();
  // Searches from the innermost frame outward. When no frame has this depth, the assignment is not
  // recorded.
  for (auto it = frames->rbegin(); it != frames->rend(); ++it) {
    if (it->depth != *depth_arg) continue;
    // A known name is overwritten in place, so a local keeps its position in the list and appears
    // once however often it is assigned.
    for (VarEntry& v : it->variables) {
      if (v.name == *name) {
        v.type = std::move(type);
        v.value = std::move(text);
        return 0;
      }
    }
    it->variables.push_back({std::move(*name), std::move(type), std::move(text)});
    return 0;
  }
  return 0;
}

// Copies valid sequences unchanged and puts U+FFFD in place of a byte that does not decode.
// Stepping one byte on after a failure keeps the loop moving and picks up again at the next valid
// character. The mark takes three bytes, so the result can outgrow the reserved size.
std::string valid_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    std::size_t n = hv::decode_utf8(s, i, cp);
    if (n == 0) {
      hv::append_utf8(out, U'\uFFFD');
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace

std::pair<std::string, std::string> describe_script_value(luau::Vm& vm, const luau::Value& value) {
  switch (value.kind()) {
    case luau::Kind::Nil: return {"nil", "nil"};
    case luau::Kind::Boolean: return {"boolean", value.as_bool() ? "true" : "false"};
    case luau::Kind::Number: {
      // The upper bound is exclusive because 2^63 is one more than int64_t can hold. So 3.0 shows
      // as "3", while 0.5, 2^63, NaN and the infinities go to format_plain.
      const double n = value.as_number();
      // Whole numbers in the 64-bit range without a fraction (and -0 as 0);
      // larger ones by their shortest digits, never clipped to the range.
      if (std::isfinite(n) && n == std::trunc(n) && n >= -9223372036854775808.0 && n < 9223372036854775808.0)
        return {"number", std::to_string(int64_t(n))};
      return {"number", json::format_plain(n)};
    }
    case luau::Kind::String: return {"string", valid_utf8(value.as_string())};
    case luau::Kind::Vector: {
      const luau::Vec3 v = value.as_vector();
      return {"value", "vector(" + json::format_plain(v.x) + ", " + json::format_plain(v.y) + ", " +
                           json::format_plain(v.z) + ")"};
    }
    default: break;
  }
  // Tables, functions and other remaining kinds use the VM's own text, or the name of their kind
  // if that conversion fails.
  auto text = vm.to_string(value);
  if (text) return {"value", valid_utf8(*text)};
  return {"value", std::string(luau::kind_name(value.kind()))};
}

void register_debug_hooks(luau::Vm& vm) {
  struct Hook {
    const char* name;
    luau::VmResult<int> (*fn)(luau::Call&);
  };
  for (Hook h : {Hook{"__halvern_line_rs", line_hook}, Hook{"__halvern_enter_rs", enter_hook},
                 Hook{"__halvern_set_rs", set_hook}}) {
    auto fn = vm.new_function(h.name, h.fn);
    if (!fn) panic("debug hooks: " + fn.error().text());
    if (auto r = vm.set(vm.globals(), luau::Value::string(h.name), *fn); !r)
      panic("debug hooks: " + r.error().text());
  }
}

}  // namespace hv::play
