/*
 * Builds the short texts that the editor's bars show, from plain values or from the chat's state,
 * and draws nothing itself. The agent's text joins what is running with the counts of work still
 * open.
 */
#include "editor/bars/bar_texts.h"

#include <algorithm>
#include <cstdio>

namespace hv::editor {

namespace {

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string counted(size_t n, std::string_view one, std::string_view many) {
  if (n == 1) return "1 " + std::string(one);
  return std::to_string(n) + " " + std::string(many);
}

}  // namespace

std::string world_item_text(size_t n, uint64_t total, size_t k) {
  std::string base;
  if (total > n)
    base = std::to_string(n) + " of " + std::to_string(total) + " entities";
  else
    base = counted(n, "entity", "entities");
  if (k >= 1) base += ", " + std::to_string(k) + " selected";
  return base;
}

std::string age_text(std::chrono::nanoseconds elapsed) {
  // A negative time is held at 0. Minutes are not split into hours: 65 seconds give "1:05 ago" and
  // 3700 give "61:40 ago".
  const int64_t s = std::max<int64_t>(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count(), 0);
  char tail[8];
  std::snprintf(tail, sizeof tail, "%02d", int(s % 60));
  return std::to_string(s / 60) + ":" + tail + " ago";
}

size_t running_call_number(const ChatSession& chat) {
  const std::vector<size_t>& calls = chat.turn_calls();
  // Besides having no call to number, an empty batch must leave here because the clamp at the end
  // needs its upper bound to be at least 1.
  if (calls.empty()) return 0;
  size_t i = 0;
  for (size_t index : calls) {
    // An index past the transcript, or one whose entry is no longer a tool call, counts as a call
    // already passed.
    if (index >= chat.transcript.size() || chat.transcript[index].kind != EntryKind::Tool) {
      ++i;
      continue;
    }
    if (chat.transcript[index].call.state >= ToolCallState::Running) ++i;
  }
  if (chat.snapshot_pending()) ++i;
  // With three calls, one finished, one running and one waiting, i is 2. While all three still
  // wait it is 0, shown as call 1.
  return std::clamp<size_t>(i, 1, calls.size());
}

std::string agent_item_text(const ChatSession& chat) {
  size_t reviews = 0;
  for (const ChangeRecord& c : chat.changes)
    if (c.state == ReviewState::Pending || c.state == ReviewState::Failed) ++reviews;
  size_t working = 0;
  for (const Subagent& a : chat.subagents)
    if (!a.is_finished()) ++working;
  std::vector<std::string> parts;
  if (working) parts.push_back(counted(working, "subagent working", "subagents working"));
  if (reviews) parts.push_back(counted(reviews, "change to review", "changes to review"));
  std::string out;
  if (chat.turn_running) {
    const size_t c = chat.turn_calls().size();
    out = c ? "Agent running: call " + std::to_string(running_call_number(chat)) + " of " + std::to_string(c)
            : "Agent running";
    for (const std::string& p : parts) out += ", " + p;
    return out;
  }
  // With no turn running and no open work the text is empty, which the status bar takes as no
  // item.
  if (parts.empty()) return {};
  out = "Agent: " + parts[0];
  for (size_t i = 1; i < parts.size(); ++i) out += ", " + parts[i];
  return out;
}

std::string frame_time_text(float frame_ms) { return fixed(frame_ms, 1) + " ms frame"; }

std::string frame_hover_text(uint64_t frames, float fps, float p99_ms) {
  return std::to_string(frames) + " frames: " + fixed(fps, 0) + " fps, p99 " + fixed(p99_ms, 1) + " ms";
}

std::string history_tooltip(std::string_view verb, const std::optional<std::string>& label,
                            std::string_view shortcut) {
  std::string out(verb);
  if (label) out += " " + *label;
  return out + " (" + std::string(shortcut) + ")";
}

std::string scene_file_label(std::string_view path) {
  const size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}


// The title bar passes the play pill's centre, so 48 covers half the pill (28) and a gap of 20,
// and 12 is the gap before the box. A centre of 640 and a row ending at 300 leave 280.
float search_box_room(float strip_centre_x, float row_x) { return strip_centre_x - 48 - row_x - 12; }

}  // namespace hv::editor
