#include "editor/agent_panel/message_list.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "editor/agent_panel/panel_draw.h"
#include "editor/agent_panel/tool_rows.h"
#include "editor/agent_panel/tool_summary.h"
#include "editor/chat/chat_session.h"
#include "ui/markdown/markdown_view.h"

namespace hv::editor {

namespace {

constexpr ImGuiID kThinkingSalt = 0x7468696e;  // "thin"

// What the digests read besides the entries, gathered once a frame.
struct RowFacts {
  std::vector<char> queued, not_sent;
  std::optional<std::size_t> first_asking;
  std::optional<std::size_t> thinking_now;
  // (tool index, change index), by tool index.
  std::vector<std::pair<std::size_t, std::size_t>> changes;

  explicit RowFacts(const ChatSession& chat) : queued(chat.transcript.size()), not_sent(chat.transcript.size()) {
    for (const QueuedMessage& m : chat.queued)
      if (m.transcript_index < queued.size()) queued[m.transcript_index] = 1;
    for (std::size_t i : chat.not_sent)
      if (i < not_sent.size()) not_sent[i] = 1;
    first_asking = chat.first_asking_call();
    if (chat.turn_running && !chat.transcript.empty() && chat.transcript.back().kind == EntryKind::Thinking)
      thinking_now = chat.transcript.size() - 1;
    changes.reserve(chat.changes.size());
    for (std::size_t c = 0; c < chat.changes.size(); ++c) changes.emplace_back(chat.changes[c].tool_index, c);
    std::stable_sort(changes.begin(), changes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  // The change indices of records made by entries [first, last], in change-list order.
  std::vector<std::size_t> changes_of(std::size_t first, std::size_t last) const {
    std::vector<std::size_t> found;
    auto it = std::lower_bound(changes.begin(), changes.end(), std::make_pair(first, std::size_t{0}));
    for (; it != changes.end() && it->first <= last; ++it) found.push_back(it->second);
    std::sort(found.begin(), found.end());
    return found;
  }
};

struct Digest {
  std::uint64_t h = 0x9e3779b97f4a7c15ull;
  void add(std::uint64_t v) {
    // splitmix64 over the running value and the next word.
    std::uint64_t z = h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    h = z ^ (z >> 31);
  }
};

std::uint64_t digest_of(const ChatSession& chat, const RowFacts& facts, std::size_t first, std::size_t last) {
  Digest d;
  for (std::size_t i = first; i <= last; ++i) {
    const ChatEntry& e = chat.transcript[i];
    d.add(static_cast<std::uint64_t>(e.kind));
    switch (e.kind) {
      case EntryKind::User:
        d.add(e.text.size());
        d.add(e.labels.size());
        d.add(facts.queued[i]);
        d.add(facts.not_sent[i]);
        break;
      case EntryKind::Thinking:
        d.add(e.text.size());
        d.add(facts.thinking_now == i);
        break;
      case EntryKind::Tool:
        d.add(static_cast<std::uint64_t>(e.call.state));
        d.add(e.call.result.size());
        d.add(facts.first_asking == i);
        break;
      default:
        d.add(e.text.size());
        break;
    }
  }
  if (chat.transcript[first].kind == EntryKind::Tool)
    for (std::size_t c : facts.changes_of(first, last)) d.add(static_cast<std::uint64_t>(chat.changes[c].state) + 1);
  return d.h;
}

// The last entry of the row that begins at `first`.
std::size_t row_end(const ChatSession& chat, std::size_t first) {
  std::size_t last = first;
  if (chat.transcript[first].kind == EntryKind::Tool)
    while (last + 1 < chat.transcript.size() && chat.transcript[last + 1].kind == EntryKind::Tool) ++last;
  return last;
}

ui::MarkdownStyle reply_style(const ui::Theme& t, float size, ui::Rgba text) {
  return {size, text, t.field_bg, t.border_strong};
}

void draw_thinking(const ui::Theme& t, const ChatSession& chat, std::size_t index, bool in_progress, ImGuiID list_id,
                   float width) {
  const ImGuiID open_id = ImHashData(&index, sizeof index, list_id ^ kThinkingSalt);
  bool open = in_progress;
  if (!in_progress)
    if (const bool* kept = ui::kit_memory<bool>(open_id)) open = *kept;
  const char* label = in_progress ? "Thinking" : "Thought";
  const PanelFont font = medium_font(12);
  const ImVec2 size{panel_text_size(label, font).x + 20, 20};
  const ui::Response header = ui::interact(ui::position_id("thinking-header"), size, {.click = true, .drag = false, .enabled = true});
  if (header.clicked && !in_progress) {
    open = !open;
    ui::set_kit_memory(open_id, open);
  }
  if (header.hovered) ui::request_cursor(ui::CursorKind::Pointer);
  const ui::Rgba c = header.hovered ? t.text : t.muted;
  const float middle = header.rect.centre().y;
  ui::aligned_text(ImGui::GetWindowDrawList(), header.rect.min.x + 8, middle, ui::Align::Centre,
                                            ui::icon_glyph(open ? 0xE5CF : 0xE5CC), ui::kit_font(ui::FontFamily::MaterialIconsOutlined, 15),
                                            ui::col32(c));
  paint_line(header.rect.min.x + 20, middle, label, font, c);
  if (!open) return;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos({at.x + 20, at.y});
  ImGui::BeginGroup();
  const ui::ParsedMarkdown parsed = ui::markdown_blocks(chat.transcript[index].text, false);
  ui::draw_markdown_blocks(parsed, std::max(0.0f, width - 20), reply_style(t, 12, t.muted));
  ImGui::EndGroup();
  add_space(4);
}

void draw_user(const ui::Theme& t, const ChatEntry& entry, const RowFacts& facts, std::size_t index, float width) {
  draw_message_bubble(t, entry.text, true, width);
  if (facts.queued[index])
    draw_status_caption(t, "Queued", width);
  else if (facts.not_sent[index])
    draw_status_caption(t, "Not Sent", width);
  if (!entry.labels.empty()) {
    add_space(4);
    draw_selection_chips(entry.labels, width);
  }
}

void draw_tools(const ui::Theme& t, const ChatSession& chat, const RowFacts& facts, std::size_t first,
                std::size_t last, PanelActions& actions, float width) {
  for (std::size_t k = first; k <= last;) {
    const ToolCall& call = chat.transcript[k].call;
    ImGui::PushID(static_cast<int>(k));
    switch (call.state) {
      case ToolCallState::Asking:
        if (facts.first_asking == k)
          draw_permission_card(t, call, k, actions, width);
        else
          draw_waiting_row(t, call, width);
        break;
      case ToolCallState::Queued: draw_queued_row(t, call, width); break;
      case ToolCallState::Running: draw_running_row(t, call, width); break;
      case ToolCallState::Failed: draw_failed_rows(t, call, width); break;
      case ToolCallState::Denied: draw_not_run_row(t, call, "denied", width); break;
      case ToolCallState::Dropped: draw_not_run_row(t, call, "not run", width); break;
      case ToolCallState::Done: {
        std::size_t end = k;
        while (end + 1 <= last && chat.transcript[end + 1].call.state == ToolCallState::Done) ++end;
        std::vector<std::string> summaries;
        for (std::size_t g = k; g <= end; ++g) summaries.push_back(tool_call_summary(chat.transcript[g].call));
        draw_done_group(t, chat, summaries, facts.changes_of(k, end), width);
        ImGui::PopID();
        k = end + 1;
        continue;
      }
    }
    ImGui::PopID();
    ++k;
  }
}

void draw_row(const ui::Theme& t, const ChatSession& chat, const RowFacts& facts, std::size_t first, std::size_t last,
              ImGuiID list_id, PanelActions& actions, float width) {
  const ChatEntry& entry = chat.transcript[first];
  switch (entry.kind) {
    case EntryKind::User:
      if (first > 0) add_space(12);
      draw_user(t, entry, facts, first, width);
      break;
    case EntryKind::Thinking:
      add_space(8);
      draw_thinking(t, chat, first, facts.thinking_now == first, list_id, width);
      break;
    case EntryKind::Reply:
      add_space(8);
      draw_message_bubble(t, entry.text, false, width);
      break;
    case EntryKind::Tool:
      add_space(8);
      draw_tools(t, chat, facts, first, last, actions, width);
      break;
    case EntryKind::Note: {
      add_space(4);
      text_block(plain_layout(entry.text, body_font(12), t.muted, width));
      break;
    }
    case EntryKind::Error:
      add_space(4);
      draw_error_row(t, entry.text, width);
      break;
  }
}

}  // namespace

float bubble_content_limit(float available) { return std::max(0.86f * available - 24, 40.0f); }

std::uint64_t row_digest(const ChatSession& chat, std::size_t first, std::size_t last) {
  return digest_of(chat, RowFacts(chat), first, last);
}

void draw_message_bubble(const ui::Theme& t, std::string_view text, bool plain, float width) {
  const float limit = bubble_content_limit(width);
  const ui::MarkdownStyle style = reply_style(t, 13, t.text);
  std::optional<ui::RichLayout> layout;
  ui::ParsedMarkdown parsed;
  float content = 0;
  if (plain) {
    layout = plain_layout(text, body_font(13), t.text, limit);
    content = layout->size.x;
  } else {
    parsed = ui::markdown_blocks(text, true);
    content = std::ceil(std::min(parsed.natural_width, limit));
  }
  const float outer = content + 26;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImGui::BeginGroup();
  if (plain) ImGui::SetCursorScreenPos({origin.x + round_32nd(std::max(0.0f, width - outer)), origin.y});
  {
    PanelFrame::Look look{.radius = 3, .left = 13, .right = 13, .top = 9, .bottom = 9};
    if (plain)
      look.fill = t.control;
    else
      look.border = t.border;
    PanelFrame frame(outer, look);
    if (layout) {
      text_block(*layout);
    } else if (parsed.blocks && !parsed.blocks->empty()) {
      ui::draw_markdown_blocks(parsed, content, style);
    }
  }
  const float bottom = ImGui::GetItemRectMax().y;
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy({width, std::max(bottom - origin.y, interaction_height())});
  ImGui::EndGroup();
}

MessageListStats draw_message_list(const ui::Theme& t, const ChatSession& chat, PanelActions& actions, float width,
                                   const MessageListOptions& options) {
  MessageListStats stats;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 4});
  if (chat.transcript.empty()) {
    ImGui::PopStyleVar();
    return stats;
  }
  const ImGuiID list_id = ImGui::GetID("halvern-agent-list");
  RowHeightCache* cache = ui::kit_memory<RowHeightCache>(list_id);
  RowHeightCache unkept;
  if (!cache || std::abs(cache->width - width) > 0.5f || cache->slots.size() > chat.transcript.size())
    cache = ui::set_kit_memory(list_id, RowHeightCache{width, {}});
  if (!cache) cache = &unkept;
  cache->slots.resize(chat.transcript.size());

  const RowFacts facts(chat);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float band_top = window->ClipRect.Min.y - kRowBand, band_bottom = window->ClipRect.Max.y + kRowBand;
  const std::size_t n = chat.transcript.size();
  ImGui::PushID("halvern-agent-row");
  for (std::size_t i = 0; i < n;) {
    const std::size_t j = row_end(chat, i);
    ++stats.rows;
    const std::uint64_t digest = digest_of(chat, facts, i, j);
    RowSlot& slot = cache->slots[i];
    const float y = window->DC.CursorPos.y;
    const bool far = y > band_bottom || y + slot.height < band_top;
    if (options.skip_far_rows && slot.filled && j + 1 < n && slot.digest == digest && far) {
      add_space(round_32nd(slot.height));
      ++stats.skipped;
      i = j + 1;
      continue;
    }
    ImGui::PushID(static_cast<int>(i));
    ImGui::BeginGroup();
    draw_row(t, chat, facts, i, j, list_id, actions, width);
    ImGui::EndGroup();
    ImGui::PopID();
    const float height = round_32nd(window->DC.CursorPos.y - y);
    window->DC.CursorPos.y = y + height;
    slot = {true, digest, height};
    ++stats.drawn;
    i = j + 1;
  }
  ImGui::PopID();
  if (chat.turn_running && chat.transcript.back().kind != EntryKind::Thinking && chat.running_batch().empty()) {
    add_space(4);
    const float h = panel_text_size("Writing", body_font(12)).y;
    PanelRow row(width, h, 0);
    row.label("Writing", body_font(12), t.muted);
    stats.writing = true;
  }
  ImGui::PopStyleVar();
  return stats;
}

}  // namespace hv::editor
