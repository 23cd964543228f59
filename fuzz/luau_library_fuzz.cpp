// Fuzz target for the Luau runtime library: the input picks library
// functions and arguments from a pool of edge cases (huge, tiny, NaN,
// infinite, negative, empty, odd strings, tables, vectors, buffers) and
// calls them. Every call must return or fail with an error; never crash,
// hang or break the sanitizers' rules.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "luau/vm/vm.h"

namespace {

using hv::luau::Kind;
using hv::luau::Value;
using hv::luau::Vm;

struct World {
  Vm vm;
  std::vector<std::pair<std::string, Value>> functions;  // "lib.name", function
  std::vector<Value> fixed;                               // immutable argument values
  uint64_t checkpoints = 0;
};

World* make_world() {
  hv::luau::VmOptions options;
  options.memory_limit = 96u << 20;
  options.interrupt_interval = 256;
  auto made = Vm::create(options);
  if (!made) std::abort();
  auto* w = new World{std::move(*made), {}, {}, 0};
  w->vm.set_print([](std::string_view) {});
  // A call runs for a bounded number of checkpoints.
  w->vm.set_interrupt([w](uint32_t n) -> hv::Status {
    w->checkpoints += n;
    if (w->checkpoints > 2'000'000) return hv::fail("budget");
    return {};
  });
  Value g = w->vm.globals();
  for (const char* lib : {"", "math", "string", "table", "bit32", "utf8", "buffer", "vector", "coroutine", "debug"}) {
    Value t = *lib ? w->vm.raw_get(g, Value::string(lib)) : g;
    Value key;
    while (auto kv = w->vm.next(t, key)) {
      key = kv->first;
      if (kv->second.kind() != Kind::Function || key.kind() != Kind::String) continue;
      std::string name = (*lib ? std::string(lib) + "." : "") + key.as_string();
      // Nothing that waits or only runs what it is given.
      if (name == "coroutine.yield" || name == "pcall" || name == "xpcall") continue;
      w->functions.emplace_back(name, kv->second);
    }
  }
  const double inf = std::numeric_limits<double>::infinity();
  for (double d : {0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 2.0, 3.0, 7.0, 8.0, 16.0, 31.0, 32.0, 33.0, 63.0, 64.0, 255.0,
                   256.0, 65535.0, 1e9, 2147483647.0, 2147483648.0, -2147483648.0, -2147483649.0, 4294967295.0,
                   4294967296.0, 9007199254740992.0, 9223372036854775807.0, -9223372036854775808.0,
                   18446744073709551616.0, 1e300, -1e300, 5e-324, inf, -inf, std::nan("")})
    w->fixed.push_back(Value::number(d));
  using namespace std::literals;
  for (std::string_view s : {""sv, "a"sv, "abc"sv, "%"sv, "%d"sv, "%q"sv, "%5.2f"sv, "%-+ #0d"sv, "%*"sv, "%s%s%s"sv,
                             "(%w+)"sv, "[^%s]*"sv, "%b()"sv, "%f[%w]"sv, "i4"sv, "<i16"sv, ">s2"sv, "z"sv, "!8 j"sv,
                             "c3"sv, "Xi4"sv, "\xff\xfe"sv, "\xED\xA0\x80"sv, "\xF4\x90\x80\x80"sv, "a\0b"sv,
                             "1e309"sv, "0x10"sv, "  12  "sv, "-0"sv, "nan"sv, "x"sv, "y"sv, "w"sv, "__index"sv})
    w->fixed.push_back(Value::string(s));
  w->fixed.push_back(Value::string(std::string(5000, 'a')));
  w->fixed.push_back(Value::boolean(true));
  w->fixed.push_back(Value::boolean(false));
  w->fixed.push_back(Value::vector({1, 2, 3}));
  w->fixed.push_back(Value::vector({std::nanf(""), 0, -0.0f}));
  w->fixed.push_back(Value::vector({float(inf), -1e30f, 0}));
  for (auto& f : w->functions) w->fixed.push_back(f.second);
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* w = make_world();
  size_t at = 0;
  auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  // Values that calls may change are made anew for each input.
  std::vector<Value> pool = w->fixed;
  pool.push_back(Value());
  Value list = w->vm.new_table();
  for (int i = 1; i <= 5; ++i) (void)w->vm.raw_set(list, Value::number(i), Value::number(i * 10));
  pool.push_back(list);
  Value mixed = w->vm.new_table();
  (void)w->vm.raw_set(mixed, Value::string("k"), Value::string("v"));
  (void)w->vm.raw_set(mixed, Value::number(2147483647), Value::string("top"));
  pool.push_back(mixed);
  pool.push_back(w->vm.new_table());
  pool.push_back(w->vm.new_buffer(std::string(16, '\x5a')));
  pool.push_back(w->vm.new_buffer(""));
  while (at < size) {
    const auto& fn = w->functions[byte() % w->functions.size()];
    int count = byte() % 6;
    std::vector<Value> args;
    for (int i = 0; i < count; ++i) args.push_back(pool[byte() % pool.size()]);
    w->checkpoints = 0;
    auto r = w->vm.call(fn.second, args);
    // Results join the pool: later calls get strings, tables and threads
    // made by the library itself.
    if (r)
      for (size_t i = 0; i < r->size() && i < 2; ++i) pool.push_back((*r)[i]);
  }
  return 0;
}
