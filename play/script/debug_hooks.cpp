#include "play/script/debug_hooks.h"

#include <cmath>
#include <string>

#include "play/crash/crash_report.h"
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
  if (!(d >= 0 && d <= max))
    return std::unexpected(luau::VmError::bad_argument(i, luau::VmError::conversion("number", "integer", "out of range")));
  return uint64_t(d);
}

luau::VmResult<int> enter_hook(luau::Call& call) {
  auto name = call.text(1);
  if (!name) return std::unexpected(name.error());
  auto depth = unsigned_arg(call, 2, 4294967295.0);
  if (!depth) return std::unexpected(depth.error());
  DebuggerRecord* d = call.vm().record<DebuggerRecord>();
  if (!d) return 0;
  auto frames = d->frames.write();
  std::erase_if(*frames, [&](const DebugFrame& f) { return f.depth >= *depth; });
  frames->push_back(DebugFrame{std::move(*name), {}, uint32_t(*depth), 0});
  return 0;
}

luau::VmResult<int> line_hook(luau::Call& call) {
  auto line = unsigned_arg(call, 1, 4294967295.0);
  if (!line) return std::unexpected(line.error());
  auto depth = unsigned_arg(call, 2, 4294967295.0);
  if (!depth) return std::unexpected(depth.error());
  DebuggerRecord* d = call.vm().record<DebuggerRecord>();
  if (!d) return 0;
  auto frames = d->frames.write();
  std::erase_if(*frames, [&](const DebugFrame& f) { return f.depth > *depth; });
  if (!frames->empty()) frames->back().line = uint32_t(*line);
  return 0;
}

luau::VmResult<int> set_hook(luau::Call& call) {
  auto name = call.text(1);
  if (!name) return std::unexpected(name.error());
  auto depth = unsigned_arg(call, 3, 4294967295.0);
  if (!depth) return std::unexpected(depth.error());
  return 0;
}

}  // namespace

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
