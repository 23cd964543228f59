#pragma once
// The commands a program knows, in their published order: the engine's rows
// first, then the game's. Every rule that depends on a command's name (help,
// info's list, "did you mean", the argument check, the MCP tools, which
// thread runs it, whether it may sit in a batch, whether it only reads,
// whether it needs a window, how long a caller waits) reads its row here.
// Each folder hands in its own rows; a row that help lists among another
// folder's says before which one (`listed_before`). A set is read once and
// is immutable afterwards, so any thread may use it.

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/commands/command_row.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

class CommandSet {
 public:
  // `rows` folder by folder, each folder's in its order; each must outlive
  // the set. A name given twice keeps its first row. The published order is
  // theirs, with every row that says so moved right before the row it names.
  explicit CommandSet(std::vector<const CommandRow*> rows);
  CommandSet(const CommandSet&) = delete;
  CommandSet& operator=(const CommandSet&) = delete;

  std::span<const CommandRow* const> rows() const { return rows_; }
  // Exact, case-sensitive; null for a name no row has.
  const CommandRow* find(std::string_view name) const;
  // The argument names of a row of this set, as parse_arg_names reads them.
  std::span<const std::string> arg_names(const CommandRow& row) const;

  // The schema of one argument of a command, or null when nothing is known
  // about it (any value passes). A row whose args text says "then any spawn
  // field" takes the spawn row's schemas for all but id and name.
  const json::Value* arg_schema(std::string_view command, std::string_view arg) const;
  // Fails, naming each, when a row's shapes or notes do not read: an unknown
  // shape word, a note on a member that is not there, a borrowed schema
  // that does not exist. Such a row gives no schema.
  Status check_schemas() const;
  // Fails, naming each, for a row listed before a command the set lacks
  // (such a row is listed last).
  Status check_order() const;

 private:
  struct Entry {
    const CommandRow* row;
    std::vector<std::string> arg_names;
    std::unordered_map<std::string_view, json::Value> schemas;
  };
  const Entry* entry(std::string_view name) const;

  std::vector<const CommandRow*> rows_;
  std::vector<Entry> entries_;  // parallel to rows_
  std::unordered_map<std::string_view, std::size_t> by_name_;
  std::unordered_map<std::string_view, json::Value> defaults_;
  std::vector<std::string> problems_;
  std::vector<std::string> order_problems_;
};

// The argument names of an args text, in order of first appearance.
std::vector<std::string> parse_arg_names(std::string_view args);

// {"commands": [{about, args, cmd}...], "send": "..."}.
json::Value command_help(const CommandSet& commands);
// [{args: [names], cmd, usage}...], for the info reply.
json::Value command_names(const CommandSet& commands);
// The error text for a command name no row has, with the closest name when
// one is near enough.
std::string closest_command(std::string_view name, const CommandSet& commands);
// The error for a name no handler ran: a row that another part of the
// program answers, or none yet, is not available here; anything else gets
// the "did you mean" text.
std::string not_run_here(std::string_view name, const CommandSet& commands);

}  // namespace hv::engine
