/*
 * Carries the workspace's exchange with the game forward by one step: takes in the answers that
 * have come, then sends what is due. Replies are applied before the timers and flags are looked
 * at, so a reply that clears one takes effect in the same step. Changed paths and repeated saves
 * are then turned into commands, and the current document is checked once its edits have paused.
 * The wait between two listings runs from the time of the request, not of its answer.
 */
#include <algorithm>
#include <cstring>

#include "code/workspace/workspace.h"
#include "json/text/reader.h"
#include "platform/os/system_info.h"

namespace hv::code {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr seconds kRefreshEvery{2};
constexpr milliseconds kCheckAfter{300};

// An empty time is due at once; reply handlers reset last_files, last_notes or last_errors to skip
// the wait.
bool due(const std::optional<CodeInstant>& last, CodeInstant now) { return !last || now - *last >= kRefreshEvery; }

// A JSON text read as the project reads its files: one problem with the
// reader's message at its line and column (in characters), or none.
std::vector<CodeProblem> json_problems(std::string_view text) {
  json::Failure failure;
  json::TextReader reader(text, failure);
  json::Value value;
  if (reader.parse_value(value) && reader.finish()) return {};
  CodeProblem problem;
  problem.message = failure.message;
  if (failure.pos != json::Failure::kNoPos) {
    // bytes is the length of the stretch of the line that ends at the failure, and its characters
    // give the column: 5 bytes holding "aéé" make column 3. An empty stretch is raised to column
    // 1.
    const auto [line, bytes] = json::line_column(text, failure.pos);
    const std::size_t at = std::min(failure.pos, text.size());
    problem.line = std::max<uint64_t>(1, line);
    problem.column = std::max<uint64_t>(1, char_count(text.substr(at - bytes, bytes)));
  }
  return {problem};
}

// A file's text on its way here (an open, a reload) is freed once the
// document holds it; a large one, the heaps give back then.
bool carries_large_text(const json::Value& answer) {
  const json::Value* result = answer.is_object() ? answer.find("result") : nullptr;
  return result && read_file_text_reply(*result).text.size() >= kLargeTextBytes;
}

}  // namespace

void CodeWorkspace::pump(const CommandSender& send) {
  // Replies first: taken out in one poll, applied in list order. A save
  // whose slot closed unanswered failed; any other closed slot is dropped.
  std::vector<std::pair<CodeReplyKind, std::optional<json::Value>>> arrived;
  std::vector<PendingCodeCommand> waiting_still;
  for (PendingCodeCommand& p : pending) {
    std::optional<json::Value> answer;
    switch (p.reply.poll(answer)) {
      case engine::OneShotReceiver<json::Value>::State::Ready:
        arrived.emplace_back(std::move(p.kind), std::move(answer));
        break;
      case engine::OneShotReceiver<json::Value>::State::Closed:
        if (std::holds_alternative<reply::Saved>(p.kind)) arrived.emplace_back(std::move(p.kind), std::nullopt);
        break;
      case engine::OneShotReceiver<json::Value>::State::Waiting:
        waiting_still.push_back(std::move(p));
        break;
    }
  }
  // Replaced before any reply is applied, so a command sent from a handler is appended to the
  // finished list and not to the one being walked.
  pending = std::move(waiting_still);
  for (auto& [kind, answer] : arrived) {
    if (answer) {
      // Measured first, because the answer is moved into apply_reply.
      const bool large = carries_large_text(*answer);
      apply_reply(std::move(kind), std::move(*answer));
      if (large) give_back_freed_memory();
    } else
      save_abandoned(std::get<reply::Saved>(kind));
  }
  open_kept_files();
  take_back_kept_text();
  keep_text_aside();

  const CodeInstant t = now();
  if (!waiting<reply::Files>() && due(last_files, t)) {
    send_command(send, "files", json::Value::object(), reply::Files{});
    last_files = t;
  }
  if (!functions_requested) {
    functions_requested = true;
    send_command(send, "api", json::Value::object(), reply::Functions{});
  }
  if (!waiting<reply::NotesList>() && due(last_notes, t)) {
    send_command(send, "notes", json::Value::object(), reply::NotesList{});
    last_notes = t;
  }
  // The list is asked for when it first comes into view; a reply::ExtensionMessage answer clears
  // the flag, so it is then asked for anew.
  const bool extensions_shown =
      side_bar_tab == SideBarTab::Extensions || (palette_query && palette_mode == PaletteMode::Commands);
  if (extensions_shown && !extensions_requested) {
    extensions_requested = true;
    send_command(send, "extensions", json::Value::object(), reply::Extensions{});
  }
  if (!waiting<reply::Errors>() && due(last_errors, t)) {
    send_command(send, "errors", json::Value::object(), reply::Errors{});
    last_errors = t;
  }
  // The list is emptied before the walk, and a path with a check still under way gets no second
  // one.
  for (std::string& path : std::exchange(changed_paths, {})) {
    if (waiting<reply::DiskCheck>(path)) continue;
    json::Value args = json::Value::object();
    args.set("path", path);
    send_command(send, "read_file", std::move(args), reply::DiskCheck{std::move(path)});
  }
  for (const std::string& path : std::exchange(save_again, {})) {
    const std::optional<std::size_t> index = find_document_by_path(documents, path);
    if (index && documents[*index].dirty) save_document(*index, send);
  }
  live_check(send);
  update_language_servers();
}

// Checks the current document once per version, after 300 ms without an edit; each new edit starts
// that wait again.
void CodeWorkspace::live_check(const CommandSender& send) {
  CodeDocument* doc = current_document();
  if (!doc || doc->version == doc->checked_version || now() - doc->edited_at < kCheckAfter) return;
  switch (doc->language) {
    case CodeLanguage::Luau:
    case CodeLanguage::Rhai: {
      // Returns without marking the version as checked, so a later pump tries again when the
      // earlier check has been answered.
      if (waiting<reply::Check>(doc->path)) return;
      doc->checked_version = doc->version;
      json::Value args = json::Value::object();
      args.set("path", doc->path);
      // Written from the rope's pieces: one copy of a large text a check, not two.
      const TextRope& text = doc->text;
      // The pieces have to add up to exactly text.size() bytes, the room that string_written is
      // asked for.
      args.set("source", json::Value::string_written(text.size(), [&](char* out) {
        text.pieces(0, text.size(), [&](std::string_view piece) {
          std::memcpy(out, piece.data(), piece.size());
          out += piece.size();
        });
      }));
      send_command(send, "check_script", std::move(args), reply::Check{doc->path});
      return;
    }
    case CodeLanguage::Json:
      doc->checked_version = doc->version;
      doc->problems = json_problems(doc->text.str());
      return;
    // Problems of these two languages are left as they stand, neither computed nor cleared here.
    case CodeLanguage::Rust:
    case CodeLanguage::Go:
      return;
    default:
      doc->checked_version = doc->version;
      doc->problems.clear();
  }
}

}  // namespace hv::code
