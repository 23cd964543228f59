/*
 * Turns the text of editor.json into a Prefs record and back. Reading is driven by forms, tables
 * that tie each JSON key to a field: parse_prefs has the reader fill the record through json_form
 * and then runs check_prefs on the values. Writing does not use the forms; prefs_text spells out
 * the keys again and builds the text with Block. The two lists of keys and enum names must
 * therefore be kept in step by hand, or a saved preference won't be found again on the next read.
 */
#include <algorithm>
#include <charconv>
#include <cmath>

#include "editor/prefs/prefs.h"
#include "json/read/read.h"
#include "json/text/json_quote.h"
#include "json/text/numbers.h"

namespace hv::editor {

namespace {

// The form is a static local, built on the first call and handed out again afterwards; the other
// form functions work the same way.
json::Form<DockSizes> dock_form() {
  static const auto form = json::record<DockSizes>(
      "DockSizes",
      {{"left", &DockSizes::left}, {"right", &DockSizes::right}, {"agent", &DockSizes::agent}, {"bottom", &DockSizes::bottom}},
      {.positional = false});
  return form;
}

json::Form<PanelSizes> panel_form() {
  static const auto form = json::record<PanelSizes>("PanelSizes",
                                                    {{"code_explorer", &PanelSizes::code_explorer},
                                                     {"code_debug", &PanelSizes::code_debug},
                                                     {"code_problems", &PanelSizes::code_problems},
                                                     {"docs_nav", &PanelSizes::docs_nav},
                                                     {"docs_outline", &PanelSizes::docs_outline}},
                                                    {.positional = false});
  return form;
}

json::Form<SnapSteps> snap_form() {
  static const auto form = json::record<SnapSteps>(
      "SnapSteps", {{"move", &SnapSteps::move}, {"rotate", &SnapSteps::rotate}, {"scale", &SnapSteps::scale}},
      {.positional = false});
  return form;
}

json::Form<AgentPrefs> agent_form() {
  // These names, and those of replies below, are the ones prefs_text writes out; a name changed in
  // one place must change in the other. Both enums come before the form because its table uses
  // them.
  static const auto permissions =
      json::unit_enum<Permissions>("Permissions", {{"ask", Permissions::Ask}, {"auto", Permissions::Auto}});
  static const auto replies =
      json::unit_enum<Replies>("Replies", {{"simple", Replies::Simple}, {"technical", Replies::Technical}});
  static const auto form = json::record<AgentPrefs>("AgentPrefs",
                                                    {{"model", &AgentPrefs::model},
                                                     {"effort", &AgentPrefs::effort},
                                                     {"permissions", &AgentPrefs::permissions, permissions},
                                                     {"web", &AgentPrefs::web},
                                                     {"replies", &AgentPrefs::replies, replies}},
                                                    {.positional = false});
  return form;
}

// "0.25", "4", "inf": the shortest digits of the 32-bit float.
std::string shortest(float v) { return json::format_plain(v); }

// Returns the first failure in the order ui_scale, snap steps, effort. Values that are not set
// pass.
Status check_prefs(const Prefs& p) {
  // Written as a negated range so that NaN is refused too, since both comparisons are false for
  // it. The ends 0.5 and 3 are allowed.
  if (p.ui_scale && !(*p.ui_scale >= 0.5f && *p.ui_scale <= 3.0f))
    return fail("ui_scale must be from 0.5 to 3, not " + shortest(*p.ui_scale));
  const std::pair<const char*, const std::optional<float>*> steps[] = {
      {"snap.move", &p.snap.move}, {"snap.rotate", &p.snap.rotate}, {"snap.scale", &p.snap.scale}};
  for (const auto& [key, step] : steps)
    if (*step && !(std::isfinite(**step) && **step > 0))
      return fail(std::string(key) + " must be a number above 0, not " + shortest(**step));
  if (p.agent.effort &&
      std::find(std::begin(kEffortValues), std::end(kEffortValues), *p.agent.effort) == std::end(kEffortValues)) {
    std::string message = "agent.effort " + json::json_quote(*p.agent.effort) + " is not one of \"\"";
    for (size_t i = 1; i < std::size(kEffortValues); ++i) message += ", " + std::string(kEffortValues[i]);
    return fail(std::move(message));
  }
  return {};
}

// The writer's number: the shortest digits of the 32-bit float, whole ones
// with ".0", very large or small ones with an exponent; not finite: null.
std::string number_text(float v) {
  // JSON has no way to write infinity or NaN.
  if (!std::isfinite(v)) return "null";
  char text[64];
  // Without a format, to_chars takes the shorter of plain and exponent notation: 0.25 stays
  // "0.25", 4 gives "4" and 100000 gives "1e+05". It adds no terminating zero, so the string is
  // built up to written.ptr.
  const auto written = std::to_chars(text, text + sizeof text, v);
  std::string s(text, written.ptr);
  const size_t e = s.find('e');
  if (e == std::string::npos) {
    // Keeps whole numbers looking like floats: "4" becomes "4.0". Text with an exponent doesn't
    // get this ending.
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
  }
  // 1e-07 is written 1e-7, 1e+20 as 1e20.
  std::string exponent = s.substr(e + 1);
  // The sign is remembered and cut off first, so that the zeros to strip stand at the front.
  const bool negative = !exponent.empty() && exponent[0] == '-';
  if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) exponent.erase(0, 1);
  // For "07" the first other digit is at 1, which leaves "7". The minimum keeps one digit if all
  // of them are zeros.
  exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
  // For 1.5e-07 this joins "1.5e", "-" and "7" into "1.5e-7"; a plus sign is dropped.
  return s.substr(0, e + 1) + (negative ? "-" : "") + exponent;
}

// A number that is not set is written as null, so its key still appears in the file.
std::string optional_number(const std::optional<float>& v) { return v ? number_text(*v) : "null"; }

// Members of one object, written one a line.
class Block {
 public:
  // Appends to the caller's string, which must outlive the block. The brace gets no indent because
  // a nested object starts right after its key.
  Block(std::string& out, int depth) : out_(out), depth_(depth) { out_ += "{\n"; }
  void member(std::string_view key, std::string_view value) {
    // The comma goes before each member but the first, so none is left hanging before the closing
    // brace.
    if (!first_) out_ += ",\n";
    first_ = false;
    // Members stand one level deeper than the closing brace: at depth 1 they get four spaces and
    // the brace two.
    out_.append(size_t(depth_ + 1) * 2, ' ');
    out_ += json::json_quote(key);
    out_ += ": ";
    out_ += value;
  }
  void close() {
    out_ += '\n';
    out_.append(size_t(depth_) * 2, ' ');
    out_ += '}';
  }

 private:
  std::string& out_;
  int depth_;
  bool first_ = true;
};

// Builds a nested object as a separate string, which the caller passes on as a member's value. The
// depth has to be given because the text is indented before it is placed; objects directly inside
// the top one use 1.
std::string block_text(int depth, const std::vector<std::pair<std::string_view, std::string>>& members) {
  std::string out;
  Block b(out, depth);
  for (const auto& [key, value] : members) b.member(key, value);
  b.close();
  return out;
}

// Keeps an empty string apart from one that is not set: the first is written as "", the second as
// null.
std::string optional_text(const std::optional<std::string>& v) { return v ? json::json_quote(*v) : "null"; }

}  // namespace

json::Form<Prefs> json_form(json::Tag<Prefs>) {
  static const auto layout =
      json::unit_enum<EditorLayout>("EditorLayout", {{"simple", EditorLayout::Simple}, {"full", EditorLayout::Full}});
  static const auto form = json::record<Prefs>("Prefs",
                                               {{"layout", &Prefs::layout, layout},
                                                {"docks", &Prefs::docks, dock_form()},
                                                {"panels", &Prefs::panels, panel_form()},
                                                {"ui_scale", &Prefs::ui_scale},
                                                {"reduced_motion", &Prefs::reduced_motion},
                                                {"seam_pills", &Prefs::seam_pills},
                                                {"snap", &Prefs::snap, snap_form()},
                                                {"agent", &Prefs::agent, agent_form()},
                                                {"trusted_code_folders", &Prefs::trusted_code_folders},
                                                {"hints_done", &Prefs::hints_done},
                                                {"steps", &Prefs::steps}},
                                               {.positional = false});
  return form;
}

Result<Prefs> parse_prefs(std::string_view text) {
  Result<Prefs> prefs = json::read_text<Prefs>(text);
  if (!prefs) return prefs;
  // The reader settles form and types, so the checks run on a filled record. Callers get either a
  // record that passed both or the first error.
  if (Status checked = check_prefs(*prefs); !checked) return std::unexpected(std::move(checked.error()));
  return prefs;
}

std::string prefs_text(const Prefs& p) {
  std::string out;
  Block top(out, 0);
  top.member("layout", p.layout == EditorLayout::Full ? "\"full\"" : "\"simple\"");
  top.member("docks", block_text(1, {{"left", optional_number(p.docks.left)},
                                     {"right", optional_number(p.docks.right)},
                                     {"agent", optional_number(p.docks.agent)},
                                     {"bottom", optional_number(p.docks.bottom)}}));
  top.member("panels", block_text(1, {{"code_explorer", optional_number(p.panels.code_explorer)},
                                      {"code_debug", optional_number(p.panels.code_debug)},
                                      {"code_problems", optional_number(p.panels.code_problems)},
                                      {"docs_nav", optional_number(p.panels.docs_nav)},
                                      {"docs_outline", optional_number(p.panels.docs_outline)}}));
  top.member("ui_scale", optional_number(p.ui_scale));
  top.member("reduced_motion", p.reduced_motion ? "true" : "false");
  top.member("seam_pills", p.seam_pills ? "true" : "false");
  top.member("snap", block_text(1, {{"move", optional_number(p.snap.move)},
                                    {"rotate", optional_number(p.snap.rotate)},
                                    {"scale", optional_number(p.snap.scale)}}));
  const AgentPrefs& a = p.agent;
  // Each starts as null, which is what stays if the setting was never chosen; false for web is
  // thus distinct from not set.
  std::string permissions = "null", web = "null", replies = "null";
  if (a.permissions) permissions = *a.permissions == Permissions::Auto ? "\"auto\"" : "\"ask\"";
  if (a.web) web = *a.web ? "true" : "false";
  if (a.replies) replies = *a.replies == Replies::Technical ? "\"technical\"" : "\"simple\"";
  top.member("agent", block_text(1, {{"model", optional_text(a.model)},
                                     {"effort", optional_text(a.effort)},
                                     {"permissions", permissions},
                                     {"web", web},
                                     {"replies", replies}}));
  // Handled apart so that an empty list stays on one line as [].
  if (p.trusted_code_folders.empty()) {
    top.member("trusted_code_folders", "[]");
  } else {
    // Written by hand because Block writes keys with values, and a list has no keys. The four
    // spaces and the closing two match a block at depth 1.
    std::string list = "[\n";
    for (size_t i = 0; i < p.trusted_code_folders.size(); ++i) {
      if (i) list += ",\n";
      list += "    " + json::json_quote(p.trusted_code_folders[i]);
    }
    list += "\n  ]";
    top.member("trusted_code_folders", list);
  }
  top.close();
  return out;
}

}  // namespace hv::editor
