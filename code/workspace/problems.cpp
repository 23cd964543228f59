#include "code/workspace/problems.h"

#include <algorithm>

#include "code/workspace/reply_records.h"
#include "code/workspace/workspace.h"

namespace hv::code {

std::vector<ProblemEntry> collect_problems(const CodeWorkspace& workspace) {
  std::vector<ProblemEntry> out;
  for (const CodeDocument& doc : workspace.documents)
    for (const CodeProblem& p : doc.problems) out.push_back({p.message, doc.path, p.line, p.column, p.is_warning});

  const auto is_listed = [&](std::string_view path) {
    return std::any_of(workspace.files.begin(), workspace.files.end(),
                       [&](const ProjectFile& f) { return f.path == path; });
  };
  for (const std::string& text : workspace.game_problems) {
    std::optional<std::string> file;
    std::string_view message = text;
    if (!workspace.files.empty()) {
      if (const std::size_t sep = message.find(": "); sep != std::string_view::npos) {
        const std::string_view head = message.substr(0, sep);
        if (is_listed(head)) {
          file = std::string(head);
          message.remove_prefix(sep + 2);
        }
      }
    }
    auto [line, column] = error_line_column(message).value_or(std::pair<uint64_t, uint64_t>{1, 1});
    // A script error names its script and line in the runtime's own form,
    // `[string "scripts/a.luau"]:12:`, which holds no "line " to find, while
    // its text may ("function at line 1 has more than 200 local variables").
    const std::optional<ScriptErrorPlace> place = script_error_place(message);
    if (place && is_listed(place->name)) {
      file = std::string(place->name);
      line = place->line;
      column = 1;
    }
    const bool repeat = std::any_of(out.begin(), out.end(), [&](const ProblemEntry& e) {
      return e.file == file && e.line == line && message.find(e.message) != std::string_view::npos;
    });
    if (!repeat) out.push_back({std::string(message), file, line, column, false});
  }

  // A map keeps its keys in order; the messages are sorted by their bytes.
  std::vector<std::string> failures;
  for (const auto& [language, message] : workspace.server_failures) failures.push_back(message);
  std::sort(failures.begin(), failures.end());
  for (std::string& message : failures) out.push_back({std::move(message), std::nullopt, 1, 1, true});
  return out;
}

}  // namespace hv::code
