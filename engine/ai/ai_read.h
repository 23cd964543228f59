#pragma once
// Reading and testing AI definition files. The read pass turns a file's text
// into an AiDef and tests its values; the name pass, run when a project is
// loaded, tests the stats, effects, emitters and sounds it names against
// what the project has.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ai/ai_def.h"
#include "platform/core/result.h"

namespace hv::engine {

struct AiDefError {
  enum class Kind : uint8_t { Parse, Check };
  Kind kind = Kind::Parse;
  std::string file;
  std::string message;
  // "<file>: <message>"
  std::string text() const { return file + ": " + message; }
};

// What the loader knows when it runs the name pass.
struct AiKnownNames {
  std::map<std::string, bool> stats;  // by name; true when the stat has a maximum
  std::vector<std::string> effects;
  std::vector<std::string> emitters;
  std::vector<std::string> sounds;
};

// One definition from a file's text; `file` (project-relative, with /) only
// names the file in the error. Nothing is returned on failure.
std::expected<AiDef, AiDefError> read_ai_defs(std::string_view file, std::string_view text);

// Fails on the first name the definition uses that the project lacks, as
// "state "<name>": <message>".
Status check_ai_names(const AiDef& def, const AiKnownNames& known);

// "no state "<name>"; states: a, b"
std::string no_state_message(const AiDef& def, std::string_view name);
// The definition's state names in byte order.
std::vector<std::string> ai_state_names(const AiDef& def);

}  // namespace hv::engine
