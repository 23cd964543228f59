/*
 * Fills in action errors and turns them into one line of text. Each factory sets only the fields
 * its kind needs, and message() picks the fields to read by that same kind, so the two must be
 * changed together. NoAction and NoAxis have no factory here; whoever makes one sets name and
 * names directly.
 */
#include "engine/actions/action_error.h"

#include "platform/text/quote.h"

namespace hv::engine {

ActionError ActionError::file(std::string label, std::string message) {
  ActionError e;
  e.kind = Kind::File;
  e.context = std::move(label);
  e.detail = std::move(message);
  return e;
}

ActionError ActionError::unknown_input(std::string context, std::string_view kind_word, std::string entry,
                                       std::string input) {
  ActionError e;
  e.kind = Kind::UnknownInput;
  e.context = std::move(context);
  // Only a view is kept, so the word must outlive the error, as a string literal does.
  e.kind_word = kind_word;
  e.name = std::move(entry);
  e.detail = std::move(input);
  return e;
}

ActionError ActionError::no_inputs(std::string context, std::string_view kind_word, std::string entry) {
  ActionError e;
  e.kind = Kind::NoInputs;
  e.context = std::move(context);
  e.kind_word = kind_word;
  e.name = std::move(entry);
  return e;
}

std::string ActionError::message() const {
  std::string out;
  // Shared by the two kinds that list names. With no names the text ends right after the list
  // head.
  const auto joined = [&](std::string_view head, std::string_view list_head) {
    out = head;
    out += quote(name);
    out += list_head;
    for (size_t i = 0; i < names.size(); ++i) {
      if (i > 0) out += ", ";
      out += names[i];
    }
  };
  switch (kind) {
    case Kind::File:
      return context + ": " + detail;
    case Kind::UnknownInput:
      return context + ": " + std::string(kind_word) + " " + quote(name) + " has unknown input " +
             quote(detail);
    case Kind::NoInputs:
      return context + ": " + std::string(kind_word) + " " + quote(name) + " has no inputs";
    case Kind::NoAction:
      joined("no action ", "; actions: ");
      return out;
    case Kind::NoAxis:
      joined("no axis ", "; axes: ");
      return out;
  }
  // Every named kind has returned by now; only a value outside the enum gets here, and it gives an
  // empty message.
  return out;
}

}  // namespace hv::engine
