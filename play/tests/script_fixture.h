#pragma once
// A script host with helpers to load one script and call its functions.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "play/api/api_registry.h"
#include "play/script/hook_calls.h"
#include "play/script/script_errors.h"
#include "play/script/script_host.h"
#include "play/script/script_loading.h"

namespace hv::play {

class ScriptTest : public ::testing::Test {
 protected:
  static constexpr std::string_view kName = "scripts/t.luau";

  // Loads `source` as scripts/t.luau; the error text, or "" on success.
  std::string load(std::string_view source, std::string_view name = kName) {
    Status s = instrument_chunk(host, name, source);
    return s ? "" : s.error().message;
  }

  // Calls `fn` of scripts/t.luau: its first result, or the error text.
  HookResult call(std::string_view fn, std::vector<luau::Value> args = {}, std::string_view name = kName) {
    return run_hook_with_debug(host, name, fn, luau::Value(), args);
  }

  // The error text of calling `fn` ("" when it succeeds).
  std::string error_of(std::string_view fn, std::string_view name = kName) {
    HookResult r = call(fn, {}, name);
    return r ? "" : script_error_text(r.error());
  }

  // Loads `function f() return <expr> end` and calls it.
  HookResult eval(std::string_view expr) {
    std::string err = load("function f()\n  return " + std::string(expr) + "\nend\n");
    EXPECT_EQ(err, "") << expr;
    return call("f");
  }

  double number(std::string_view expr) {
    HookResult r = eval(expr);
    if (!r) {
      ADD_FAILURE() << expr << ": " << r.error().text();
      return -12345;
    }
    EXPECT_TRUE(r->has_value() && (*r)->kind() == luau::Kind::Number) << expr;
    return r->has_value() ? (*r)->as_number() : -12345;
  }

  // The first line of an error text (without the call stack).
  static std::string first_line(std::string text) { return text.substr(0, text.find('\n')); }

  ScriptHost host{api::script_api()};
};

}  // namespace hv::play
