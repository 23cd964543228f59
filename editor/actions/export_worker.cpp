/*
 * Runs the export child to its end and turns what happened into one outcome: export_worker words a
 * failed start itself and hands a finished child to export_result_of, where the exit status alone
 * decides success.
 */
#include "editor/actions/export_worker.h"

#include <string_view>
#include <vector>

#include "platform/os/process.h"
#include "platform/text/ascii_space.h"
#include "platform/text/text_lines.h"
#include "platform/text/utf8.h"

namespace hv::editor {
ExportOutcome export_result_of(const CapturedRun& end) {
  if (!end.ended.success()) {
    std::string err(trim_ascii_space(lossy_utf8(end.err)));
    // Standard error of nothing but whitespace trims to empty, so the exit status is reported
    // instead.
    if (!err.empty()) return {false, err};
    return {false, "The export failed (" + exit_status_text(end.ended) + ")"};
  }
  // The kept lines are views into this string, so it must outlive the join below.
  const std::string out = lossy_utf8(end.out);
  std::vector<std::string_view> kept;
  bool first = true;
  for (std::string_view line : text_lines(out)) {
    if (first || line.starts_with("Not ") || line.starts_with("--zip")) kept.push_back(line);
    first = false;
  }
  std::string text;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i) text += '\n';
    text += kept[i];
  }
  return {true, text};
}

void export_worker(ExportJob job) {
  auto end = run_captured({.program = job.program, .args = {"export", job.project.string(), job.out.string()}});
  ExportOutcome result;
  if (end) {
    result = export_result_of(*end);
  } else {
    // The spawn names the program first; the message shows the system's text.
    std::string why = end.error().message;
    const std::string named = job.program.string() + ": ";
    // With program `/bin/play`, `/bin/play: not found` becomes `not found`; a message without that
    // prefix stays whole.
    if (why.starts_with(named)) why.erase(0, named.size());
    result = {false, "The export did not start: " + why};
  }
  if (job.reply) job.reply->send_last(std::move(result));
}

}  // namespace hv::editor
