#include "luau/core/error.h"

#include <cctype>
#include <string_view>

namespace hv::luau {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace((unsigned char)s.front())) s.remove_prefix(1);
  while (!s.empty() && std::isspace((unsigned char)s.back())) s.remove_suffix(1);
  return s;
}

// The first `[string "name"]:line` of a call-stack text, or empty.
std::string first_location(std::string_view stack) {
  constexpr std::string_view open = "[string \"";
  constexpr std::string_view close = "\"]:";
  while (!stack.empty()) {
    size_t nl = stack.find('\n');
    std::string_view line = trim(stack.substr(0, nl));
    stack = nl == std::string_view::npos ? std::string_view{} : stack.substr(nl + 1);
    if (!line.starts_with(open)) continue;
    std::string_view rest = line.substr(open.size());
    size_t c = rest.find(close);
    if (c == std::string_view::npos) continue;
    std::string_view after = rest.substr(c + close.size());
    size_t digits = 0;
    while (digits < after.size() && std::isdigit((unsigned char)after[digits])) ++digits;
    if (digits == 0) continue;
    return std::string(open) + std::string(rest.substr(0, c)) + std::string(close) +
           std::string(after.substr(0, digits));
  }
  return {};
}

}  // namespace

VmError VmError::runtime(std::string message) {
  VmError e;
  e.kind = Kind::Runtime;
  e.message = std::move(message);
  return e;
}

VmError VmError::syntax(std::string message) {
  VmError e;
  e.kind = Kind::Syntax;
  e.message = std::move(message);
  return e;
}

VmError VmError::memory() {
  VmError e;
  e.kind = Kind::Memory;
  return e;
}

VmError VmError::conversion(std::string from, std::string to, std::string reason) {
  VmError e;
  e.kind = Kind::Conversion;
  e.from = std::move(from);
  e.to = std::move(to);
  e.message = std::move(reason);
  return e;
}

VmError VmError::bad_argument(int position, VmError cause, std::string function) {
  VmError e;
  e.kind = Kind::BadArgument;
  e.position = position;
  e.function = std::move(function);
  e.cause = std::make_shared<VmError>(std::move(cause));
  return e;
}

VmError VmError::host_function(VmError cause, std::string stack) {
  VmError e;
  e.kind = Kind::HostFunction;
  e.cause = std::make_shared<VmError>(std::move(cause));
  e.stack = std::move(stack);
  return e;
}

std::string VmError::text() const {
  switch (kind) {
    case Kind::Runtime:
    case Kind::Syntax:
      return message;
    case Kind::Memory:
      return "not enough memory";
    case Kind::Conversion: {
      std::string s = "error converting Lua " + from + " to " + to;
      if (!message.empty()) s += " (" + message + ")";
      return s;
    }
    case Kind::BadArgument: {
      std::string s = "bad argument #" + std::to_string(position);
      if (!function.empty()) s += " to `" + function + "`";
      return s + ": " + (cause ? cause->text() : std::string("error"));
    }
    case Kind::HostFunction: {
      std::string cause_text = cause ? cause->text() : std::string("error");
      std::string location = first_location(stack);
      if (location.empty() || std::string_view(cause_text).starts_with("[string ")) return cause_text;
      return location + ": " + cause_text;
    }
  }
  return message;
}

}  // namespace hv::luau
