#pragma once
// The editor's preferences, as editor.json holds them: layout, dock and
// panel sizes, display options, gizmo snap steps, the agent chat's settings
// and the folders trusted for code. Read once at start-up; every save
// writes all of it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "editor/chat/chat_models.h"
#include "json/read/form.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::editor {

enum class EditorLayout : uint8_t { Simple = 0, Full = 1 };
enum class Permissions : uint8_t { Ask = 0, Auto = 1 };
enum class Replies : uint8_t { Simple = 0, Technical = 1 };

struct DockSizes {
  std::optional<float> left, right, agent, bottom;
  bool operator==(const DockSizes&) const = default;
};

struct PanelSizes {
  std::optional<float> code_explorer, code_debug, code_problems, docs_nav, docs_outline;
  bool operator==(const PanelSizes&) const = default;
};

struct SnapSteps {
  std::optional<float> move, rotate, scale;
  bool operator==(const SnapSteps&) const = default;
};

struct AgentPrefs {
  std::optional<std::string> model;
  std::optional<std::string> effort;
  std::optional<Permissions> permissions;
  std::optional<bool> web;
  std::optional<Replies> replies;
  bool operator==(const AgentPrefs&) const = default;
};

struct Prefs {
  EditorLayout layout = EditorLayout::Simple;
  DockSizes docks;
  PanelSizes panels;
  std::optional<float> ui_scale;
  bool reduced_motion = false;
  bool seam_pills = true;
  SnapSteps snap;
  AgentPrefs agent;
  std::vector<std::string> trusted_code_folders;
  json::Value hints_done;  // kept, never written back
  json::Value steps;       // kept, never written back
  bool operator==(const Prefs&) const = default;
};

json::Form<Prefs> json_form(json::Tag<Prefs>);

// The file's text read and checked: the reader's description with its
// line and column, or the first value out of range. No path in front.
Result<Prefs> parse_prefs(std::string_view text);

// The text save_editor_layout writes: members in declared order, two
// spaces a level, no line break after the last "}".
std::string prefs_text(const Prefs& prefs);

// The preferences as the editor holds them: the record as last read or
// written, where it lives (none without a home folder), and what is copied
// out of it for the Workshop. Part of the editor state.
struct PrefsState {
  Prefs prefs;
  std::optional<std::filesystem::path> prefs_path;
  PanelSizes code_panel_sizes;
  std::vector<std::string> trusted_folders;
};

}  // namespace hv::editor
