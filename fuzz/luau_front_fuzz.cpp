// Fuzz target for the Luau front end: any text must translate to runtime
// code that the runtime's compiler accepts, or give a syntax error; never a
// crash, a hang or a translation the compiler refuses for a reason the
// translator should have reported.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "luau/front/translate.h"
#include "luau/vm/vm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static hv::luau::Vm* vm = [] {
    auto made = hv::luau::Vm::create();
    if (!made) std::abort();
    return new hv::luau::Vm(std::move(*made));
  }();
  std::string_view source(reinterpret_cast<const char*>(data), size);
  auto translated = hv::luau::translate(source);
  // The facade's path: translate, then compile the result.
  auto checked = vm->check("fuzz", source);
  if (translated && !checked) {
    // The runtime may refuse what it alone limits (upvalues, nesting,
    // constants); anything else it refuses is the translator's fault.
    const std::string& m = checked.error().message;
    bool limit = m.find("too many") != std::string::npos || m.find("overflow") != std::string::npos ||
                 m.find("complex") != std::string::npos || m.find("nesting") != std::string::npos ||
                 m.find("recursion") != std::string::npos || m.find("upvalues") != std::string::npos;
    if (!limit) {
      std::fprintf(stderr, "translation refused by the compiler: %s\n--- translation:\n%s\n", m.c_str(),
                   translated->lua.c_str());
      std::abort();
    }
  }
  if (!translated && checked) std::abort();  // one path, one answer
  return 0;
}
