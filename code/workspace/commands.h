#pragma once
// The game commands the workspace sends and what it does with each answer.
// The workspace never reads or writes a project file itself: every file
// operation is a command to the simulation thread, answered frames later
// through the command's one-shot reply slot. The position of a kind in
// CodeReplyKind is its number.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "code/text/text_rope.h"
#include "engine/sim/agent_request.h"
#include "json/value/value.h"

namespace hv::code {

namespace reply {
struct Files {};
struct Functions {};
struct Errors {};
struct Open {
  std::optional<uint64_t> line;
  std::string path;
  uint64_t column = 1;  // where the cursor goes on that line
};
struct DiskCheck {
  std::string path;
};
struct Reload {
  std::string path;
};
struct Saved {
  std::string path;
  TextRope text;     // the normalized text the reply marks as saved: a snapshot
  std::string sent;  // the bytes that went to the game
};
struct Check {
  std::string path;
};
struct ReloadProject {};
struct Search {
  std::string query;
};
struct NotesList {};
struct NotesChanged {};
struct FileChange {
  std::string message;
  std::optional<std::string> open;
  std::optional<std::string> close;
};
struct Extensions {};
struct ExtensionMessage {
  std::string message;
  std::optional<std::string> open;
};
struct ExtensionRun {
  std::string command;
};
}  // namespace reply

using CodeReplyKind =
    std::variant<reply::Files, reply::Functions, reply::Errors, reply::Open, reply::DiskCheck, reply::Reload,
                 reply::Saved, reply::Check, reply::ReloadProject, reply::Search, reply::NotesList, reply::NotesChanged,
                 reply::FileChange, reply::Extensions, reply::ExtensionMessage, reply::ExtensionRun>;

struct PendingCodeCommand {
  engine::OneShotReceiver<json::Value> reply;
  CodeReplyKind kind;
};

// The editor's way to the simulation thread. A request the sender cannot
// deliver is dropped, which closes its reply slot.
using CommandSender = std::function<void(engine::AgentRequest)>;

}  // namespace hv::code
