/*
 * Puts command rows into their published order, indexes them by name and answers lookups, help and
 * error texts from them. The constructor does all the work: it drops repeated names, places the
 * rows that ask for a position, then builds the index and the entries from the final order.
 * Problems met on the way are kept as text, and check_schemas and check_order report them later,
 * so construction itself does not fail on them. Lookups go from a name through the index to an
 * entry at the same position as its row.
 */
#include "engine/commands/command_set.h"

#include <algorithm>
#include <optional>

#include "engine/commands/arg_schema.h"
#include "json/names/suggest.h"
#include "platform/text/quote.h"

namespace hv::engine {
namespace {

// A row whose args text ends so takes the spawn row's arguments besides its
// own (set).
constexpr std::string_view kSpawnFields = "then any spawn field";

bool is_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

std::string_view trim_space(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// The replacement is a single character, so the search goes on right after it. The spaces inside
// `word` are consumed as well: "id or name" becomes "id,name".
void replace_word(std::string& text, std::string_view word, char with) {
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    text.replace(at, word.size(), 1, with);
  }
}

}  // namespace

CommandSet::CommandSet(std::vector<const CommandRow*> rows) {
  std::unordered_map<std::string_view, bool> seen;
  std::vector<const CommandRow*> pending;
  for (const CommandRow* row : rows) {
    // The first row of a name wins, and a later one is dropped before its listed_before is looked
    // at.
    if (!seen.try_emplace(row->name, true).second) continue;
    (row->listed_before.empty() ? rows_ : pending).push_back(row);
  }
  // A row may be listed before one that is itself placed so; each round
  // places those whose place is there, each right before it.
  for (bool moved = true; moved && !pending.empty();) {
    // A round that places nothing ends the loop, so rows that can never be placed do not keep it
    // running. With c in rows_, a before b and b before c pending, the first round skips a and
    // puts b before c, and the second puts a before b: a, b, c.
    moved = false;
    for (auto it = pending.begin(); it != pending.end();) {
      const std::string_view before = (*it)->listed_before;
      auto at = std::find_if(rows_.begin(), rows_.end(), [&](const CommandRow* r) { return r->name == before; });
      if (at == rows_.end()) {
        ++it;
        continue;
      }
      // Inserting may move the vector's storage, so `at` is searched afresh for each row. Rows
      // that name the same command keep their given order, since each goes in directly before it,
      // after the earlier ones.
      rows_.insert(at, *it);
      it = pending.erase(it);
      moved = true;
    }
  }
  for (const CommandRow* row : pending) {
    order_problems_.push_back(std::string(row->name) + " is listed before " + std::string(row->listed_before) +
                              ", which no row of the set has");
    // A row that could not be placed still joins the set, at the end, so it can be found by name.
    rows_.push_back(row);
  }
  // Positions are final from here on; an insertion into rows_ after this would leave the index and
  // entries_ pointing at the wrong rows.
  for (std::size_t i = 0; i < rows_.size(); ++i) by_name_.emplace(rows_[i]->name, i);
  ArgSchemas schemas = read_arg_schemas(rows_);
  entries_.reserve(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i)
    entries_.push_back({rows_[i], parse_arg_names(rows_[i]->args), std::move(schemas.commands[i])});
  defaults_ = std::move(schemas.defaults);
  problems_ = std::move(schemas.problems);
}

// The pointer stays good for the life of the set, because entries_ does not change after
// construction.
const CommandSet::Entry* CommandSet::entry(std::string_view name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : &entries_[it->second];
}

const CommandRow* CommandSet::find(std::string_view name) const {
  const Entry* e = entry(name);
  return e ? e->row : nullptr;
}

// Looks the row up by name, not by address, and gives an empty span when the set has no such name.
std::span<const std::string> CommandSet::arg_names(const CommandRow& row) const {
  const Entry* e = entry(row.name);
  if (!e) return {};
  return e->arg_names;
}

// Tries the command's own schemas first, then the defaults shared by all commands. The defaults
// also answer for a command the set does not know. For a row that takes spawn's fields, the spawn
// entry replaces its own for everything but id and name; without a spawn row just the defaults are
// left.
const json::Value* CommandSet::arg_schema(std::string_view command, std::string_view arg) const {
  const Entry* e = entry(command);
  if (e && arg != "id" && arg != "name" && e->row->args.find(kSpawnFields) != std::string_view::npos)
    e = entry("spawn");
  if (e) {
    if (auto a = e->schemas.find(arg); a != e->schemas.end()) return &a->second;
  }
  if (auto d = defaults_.find(arg); d != defaults_.end()) return &d->second;
  return nullptr;
}

Status CommandSet::check_schemas() const {
  if (problems_.empty()) return {};
  std::string text = "argument schema rows that do not read:";
  for (const std::string& p : problems_) text += "\n  " + p;
  return fail(std::move(text));
}

Status CommandSet::check_order() const {
  if (order_problems_.empty()) return {};
  std::string text = "command rows out of place:";
  for (const std::string& p : order_problems_) text += "\n  " + p;
  return fail(std::move(text));
}

// Flattens the text to a comma-like list, then takes the leading word of each piece. For example
// "id or name, size? (1, 2)" flattens to "id,name, size?" plus spaces and gives id, name and size.
std::vector<std::string> parse_arg_names(std::string_view args) {
  // Bracketed parts (defaults, ranges, examples) hold no argument names; one
  // counter serves all three bracket kinds, matched or not.
  std::string flat;
  flat.reserve(args.size());
  int depth = 0;
  for (char c : args) {
    if (c == '(' || c == '[' || c == '{') {
      // The space keeps words on both sides of a bracket from running together.
      flat.push_back(' ');
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      // A stray closing bracket is ignored, while an opening one that is never closed hides the
      // rest of the text.
      if (depth > 0) --depth;
    } else if (depth == 0) {
      flat.push_back(c);
    }
  }
  replace_word(flat, " or ", ',');
  replace_word(flat, " and ", ',');
  replace_word(flat, " with ", ',');

  std::vector<std::string> names;
  std::string_view rest = flat;
  while (true) {
    std::size_t cut = rest.find_first_of(",;|");
    std::string_view piece = trim_space(rest.substr(0, cut));
    while (piece.starts_with("or ")) piece.remove_prefix(3);
    piece = trim_space(piece);
    std::size_t len = 0;
    while (len < piece.size() && is_name_char(piece[len])) ++len;
    std::string_view name = piece.substr(0, len);
    // Drops pieces that start with a digit or underscore, and filler words: "then any spawn field"
    // yields "then", which is no argument.
    bool skip = name.empty() || name[0] == '_' || (name[0] >= '0' && name[0] <= '9') || name == "any" ||
                name == "none" || name == "then";
    if (!skip) {
      bool seen = false;
      for (const std::string& n : names) seen = seen || n == name;
      if (!seen) names.emplace_back(name);
    }
    // The last piece has no separator after it; leaving here also keeps cut + 1 from wrapping
    // around to zero.
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return names;
}

json::Value command_help(const CommandSet& commands) {
  json::Value list = json::Value::array();
  for (const CommandRow* row : commands.rows()) {
    json::Value entry = json::Value::object();
    entry.set("about", row->about);
    entry.set("args", row->args);
    entry.set("cmd", row->name);
    list.push_back(std::move(entry));
  }
  json::Value help = json::Value::object();
  help.set("commands", std::move(list));
  // <port> stays literal: the reply does not know which port the caller used.
  help.set("send",
           "POST http://127.0.0.1:<port>/ with Content-Type: application/json and a body like {\"cmd\":\"list\"}");
  return help;
}

// Gives both the parsed names and, under usage, the raw args text, which still holds the defaults
// and ranges that parsing removes.
json::Value command_names(const CommandSet& commands) {
  json::Value list = json::Value::array();
  for (const CommandRow* row : commands.rows()) {
    json::Value names = json::Value::array();
    for (const std::string& name : commands.arg_names(*row)) names.push_back(json::Value(name));
    json::Value entry = json::Value::object();
    entry.set("args", std::move(names));
    entry.set("cmd", row->name);
    entry.set("usage", row->args);
    list.push_back(std::move(entry));
  }
  return list;
}

std::string closest_command(std::string_view name, const CommandSet& commands) {
  std::vector<std::string_view> candidates;
  candidates.reserve(commands.rows().size());
  for (const CommandRow* row : commands.rows()) candidates.push_back(row->name);
  std::optional<std::string_view> best = json::closest_name(name, candidates);
  std::string text = "unknown command ";
  text += quote(name);
  if (best) {
    text += "; did you mean ";
    text += quote(*best);
    text += "? Send {\"cmd\":\"help\"} for the list";
  } else {
    text += "; send {\"cmd\":\"help\"} for the list";
  }
  return text;
}

// A name with a row gets no suggestion, since its spelling is already right.
std::string not_run_here(std::string_view name, const CommandSet& commands) {
  if (commands.find(name)) return std::string(name) + " is not available in this build yet";
  return closest_command(name, commands);
}

}  // namespace hv::engine
