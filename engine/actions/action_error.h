#pragma once
// The one error of action lookups, rebinding and input.json, with the
// message forms that players, scripts and commands read.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hv::engine {

struct ActionError {
  enum class Kind : uint8_t { File, UnknownInput, NoInputs, NoAction, NoAxis };

  Kind kind = Kind::File;
  // File: the label. UnknownInput, NoInputs: the context (a file label or
  // "bind").
  std::string context;
  // File: the reader's message. UnknownInput: the input as it was given.
  std::string detail;
  // The action or axis the error is about.
  std::string name;
  // "action" or "axis", for UnknownInput and NoInputs.
  std::string_view kind_word;
  // NoAction, NoAxis: every name of the map, in map order.
  std::vector<std::string> names;

  static ActionError file(std::string label, std::string message);
  static ActionError unknown_input(std::string context, std::string_view kind_word, std::string entry,
                                   std::string input);
  static ActionError no_inputs(std::string context, std::string_view kind_word, std::string entry);

  // "<label>: <message>"
  // "<context>: <kind word> "<entry>" has unknown input "<input>""
  // "<context>: <kind word> "<entry>" has no inputs"
  // "no action "<name>"; actions: a, b"   and   "no axis "<name>"; axes: a, b"
  std::string message() const;
};

}  // namespace hv::engine
