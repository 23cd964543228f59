#pragma once
// The one error value of every VM operation. Its kinds are those a script
// host tells apart: a runtime error (script code, `error(...)`, the budget),
// a failure of a native function (with its cause and the call stack at that
// moment), a syntax error, running out of memory, and conversions between
// script values and native values.

#include <expected>
#include <memory>
#include <string>

namespace hv::luau {

struct VmError {
  enum class Kind { Runtime, HostFunction, Syntax, Memory, Conversion, BadArgument };

  Kind kind = Kind::Runtime;
  // Runtime and Syntax: the message with the location Luau put in front
  // (and, for runtime errors of a call, the appended call stack).
  // Conversion: the reason in parentheses, may be empty.
  std::string message;
  std::string from, to;             // Conversion: the value's type, the wanted type
  std::string stack;                // HostFunction: call stack text
  std::shared_ptr<VmError> cause;   // HostFunction, BadArgument
  int position = 0;                 // BadArgument: 1-based argument position
  std::string function;             // BadArgument: a name, empty for globals

  static VmError runtime(std::string message);
  static VmError syntax(std::string message);
  static VmError memory();
  static VmError conversion(std::string from, std::string to, std::string reason = {});
  static VmError bad_argument(int position, VmError cause, std::string function = {});
  static VmError host_function(VmError cause, std::string stack);

  // The text form of each kind. A host-function error reads as its cause,
  // led by the first script location of its call stack when the cause has
  // none ("[string \"a.luau\"]:7: message").
  std::string text() const;
};

template <class T>
using VmResult = std::expected<T, VmError>;

inline std::unexpected<VmError> vm_fail(std::string message) {
  return std::unexpected(VmError::runtime(std::move(message)));
}

}  // namespace hv::luau
