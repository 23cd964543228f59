/*
 * Ranks palette entries, builds the Explorer's rows, gathers code completions and words the
 * caret's position, working only on the arguments given and a constant command table. A palette
 * query goes through fuzzy_score for each candidate and is then sorted by score. Project paths are
 * first built into a folder tree, which flatten walks depth first into rows. For completions,
 * local_completions collects words from the document and completion_list merges them with the API
 * entries; completions_still_matching narrows such a list for a longer prefix. No state is kept
 * between calls.
 */
#include "code/view/workshop_rules.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <unordered_set>

#include "code/text/positions.h"
#include "code/text/unicode.h"
#include "code/view/document_words.h"
#include "code/view/text_edit.h"
#include "platform/text/ascii_case.h"

namespace hv::code {

namespace {

using C = WorkshopCommand;
// The array's length is fixed by kWorkshopCommandCount: a surplus row fails to compile, but a
// missing one compiles and leaves a blank row at the end. An empty last field means the command
// has no shortcut.
constexpr std::array<WorkshopCommandRow, kWorkshopCommandCount> kRows{{
    {"File: Save", C::Save, "Ctrl+S"},
    {"File: Save All", C::SaveAll, "Ctrl+Shift+S"},
    {"View: Close Editor", C::CloseEditor, "Ctrl+W"},
    {"Go to File...", C::GoToFile, "Ctrl+P"},
    {"Go to Line...", C::GoToLine, "Ctrl+G"},
    {"Find", C::Find, "Ctrl+F"},
    {"Replace", C::Replace, "Ctrl+H"},
    {"View: Toggle Problems", C::ToggleProblems, "Ctrl+Shift+M"},
    {"View: Switch to Scene Editor", C::SwitchToScene, "Ctrl+Shift+E"},
    {"Search in Files", C::SearchInFiles, "Ctrl+Shift+F"},
    {"File: New File...", C::NewFile, ""},
    {"Note: Add Note to Selection", C::AddNote, "Ctrl+Alt+N"},
    {"View: Show Notes", C::ShowNotes, ""},
    {"View: Show Extensions", C::ShowExtensions, ""},
    {"Extension: New Extension...", C::NewExtension, ""},
    {"View: Toggle Side Bar", C::ToggleSideBar, "Ctrl+B"},
    {"Game: Reload Project", C::ReloadProject, ""},
}};

// Unicode's White_Space set, wider than the ASCII blanks trim_text removes.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

char32_t ascii_lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }


}  // namespace

// The result is a view into the caller's text, so it must not outlive it. Text made only of blanks
// comes back empty.
std::string_view trim_text(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || (s.front() >= '\t' && s.front() <= '\r'))) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || (s.back() >= '\t' && s.back() <= '\r'))) s.remove_suffix(1);
  return s;
}

namespace {

// Accepts nothing but ASCII digits: an empty string, a sign or an inner space gives no value.
std::optional<uint64_t> parse_digits(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return std::nullopt;
    const uint64_t d = uint64_t(ch - '0');
    // Tested before multiplying, since unsigned arithmetic would wrap silently. With v at
    // 1844674407370955161 a final digit of 5 still fits the 64-bit maximum, and 6 is refused.
    if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// One folder while the tree is being built. The map gives one node per folder name and keeps node
// addresses stable as siblings are added, which the descent in build_explorer_rows relies on.
struct FolderNode {
  std::vector<std::pair<std::string, std::string>> files;  // (name, path)
  std::map<std::string, FolderNode> folders;
};

// Lower-case names compared by bytes, a prefix first; stable on ties.
template <class T, class Name>
void sort_by_lower_name(std::vector<T>& items, Name name) {
  // Each key is lowered once here and not again at every comparison of the sort.
  std::vector<std::pair<std::string, T>> keyed;
  keyed.reserve(items.size());
  for (T& t : items) keyed.emplace_back(lower_case(name(t)), std::move(t));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  items.clear();
  for (auto& [key, t] : keyed) items.push_back(std::move(t));
}

// Appends a folder's rows in display order: subfolders first, each followed by its own contents,
// then the files. The prefix is empty at the root and otherwise ends in a slash.
void flatten(const FolderNode& node, const std::string& prefix, uint64_t depth, const std::set<std::string>& collapsed,
             std::vector<ExplorerRow>& rows) {
  std::vector<const std::pair<const std::string, FolderNode>*> folders;
  for (const auto& entry : node.folders) folders.push_back(&entry);
  sort_by_lower_name(folders, [](const auto* e) { return std::string_view(e->first); });
  for (const auto* f : folders) {
    const std::string path = prefix + f->first;
    // The collapsed set holds full folder paths without a trailing slash, such as "src/ui". A
    // collapsed folder keeps its own row but nothing beneath it is emitted.
    const bool open = !collapsed.contains(path);
    rows.push_back({f->first, path, depth, true, open});
    if (open) flatten(f->second, path + "/", depth + 1, collapsed, rows);
  }
  std::vector<const std::pair<std::string, std::string>*> files;
  for (const auto& file : node.files) files.push_back(&file);
  sort_by_lower_name(files, [](const auto* e) { return std::string_view(e->first); });
  for (const auto* f : files) rows.push_back({f->first, f->second, depth, false, false});
}

// Lower ranks list first; a kind not named here goes last.
int kind_rank(std::string_view kind) {
  if (kind == "function") return 0;
  if (kind == "method") return 1;
  if (kind == "property") return 2;
  return 3;
}

// Folds ASCII letters only, so other bytes must match exactly. An empty prefix matches everything.
bool starts_with_folded(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    if (fold(text[i]) != fold(prefix[i])) return false;
  }
  return true;
}

}  // namespace

std::span<const WorkshopCommandRow> workshop_command_rows() { return kRows; }

// Moves the popup above the word only if it would overrun the bottom and fits above. With below
// 580, word_top 560, height 100 and bottom 600 it goes to 458; if that were negative it would stay
// at 580, overrun and all.
float completion_popup_top(float below, float word_top, float height, float bottom) {
  const float above = word_top - 2 - height;
  return below + height > bottom && above >= 0 ? above : below;
}

// Shifts left to keep the right edge visible, but the left edge wins: a popup wider than the space
// starts at 0.
float completion_popup_left(float left, float width, float right) { return std::max(0.0f, std::min(left, right - width)); }

// Matches the query's characters in order, not necessarily adjacent, taking the earliest place for
// each without trying alternatives. Query "ab" on "src/ab.c" scores 7 for the a (1, plus 4 after a
// separator, plus 2 in the file name) and 8 for the b (1, plus 5 for adjacency, plus 2), so 15 * 4
// - 8 / 4 = 58.
std::optional<int32_t> fuzzy_score(std::string_view query, std::string_view candidate) {
  std::vector<char32_t> q;
  for (char32_t c : text_chars(query))
    if (!is_white_space(c)) q.push_back(ascii_lower(c));
  if (q.empty()) return 0;
  const std::vector<char32_t> cand = text_chars(candidate);
  if (cand.empty()) return std::nullopt;
  // Index just past the last slash, where the file name begins; 0 without a slash, so the whole
  // candidate earns the name bonus.
  std::size_t base = 0;
  for (std::size_t k = 0; k < cand.size(); ++k)
    if (cand[k] == '/') base = k + 1;
  int64_t score = 0;
  std::size_t j = 0;
  bool previous_matched = false;
  for (std::size_t k = 0; k < cand.size() && j < q.size(); ++k) {
    if (ascii_lower(cand[k]) != q[j]) {
      previous_matched = false;
      continue;
    }
    score += 1;
    if (k > 0 && previous_matched) score += 5;
    if (k == 0) {
      score += 4;
    } else {
      const char32_t before = cand[k - 1];
      if (before == ' ' || before == '-' || before == '.' || before == '/' || before == '_') score += 4;
    }
    if (k >= base) score += 2;
    previous_matched = true;
    ++j;
  }
  // Characters left over mean the query is not contained in order, so this is no match rather than
  // a low score.
  if (j < q.size()) return std::nullopt;
  // Scaling by 4 keeps the length penalty small: it costs one point per four characters, mostly
  // separating candidates that matched equally well.
  return int32_t(score * 4 - int64_t(cand.size() / 4));
}

std::vector<PaletteMatch> palette_matches(std::string_view query, std::span<const std::string> candidates) {
  std::vector<PaletteMatch> out;
  for (std::size_t i = 0; i < candidates.size(); ++i)
    if (std::optional<int32_t> s = fuzzy_score(query, candidates[i])) out.push_back({i, *s});
  // Stability keeps equal scores in the candidates' order; a blank query scores 0 everywhere and
  // so lists them unchanged.
  std::stable_sort(out.begin(), out.end(), [](const PaletteMatch& a, const PaletteMatch& b) { return a.score > b.score; });
  return out;
}

// Allows surrounding blanks and a single leading plus, so " +12 " gives 12. Zero is returned as
// is, and no check is made against a document's length.
std::optional<uint64_t> parse_go_to_line(std::string_view text) {
  std::string_view t = trim_text(text);
  if (t.starts_with('+')) t.remove_prefix(1);
  return parse_digits(t);
}

std::vector<ExplorerRow> build_explorer_rows(std::span<const ProjectFile> files, const std::set<std::string>& collapsed) {
  FolderNode root;
  for (const ProjectFile& f : files) {
    FolderNode* node = &root;
    std::string_view rest = f.path;
    // Each pass consumes one folder name and steps into its node, creating it on first sight.
    // "a/b/c.lua" descends through a and b and leaves "c.lua" as the file name.
    for (std::size_t slash; (slash = rest.find('/')) != std::string_view::npos; rest.remove_prefix(slash + 1))
      node = &node->folders[std::string(rest.substr(0, slash))];
    node->files.emplace_back(std::string(rest), f.path);
  }
  std::vector<ExplorerRow> rows;
  flatten(root, "", 0, collapsed, rows);
  return rows;
}

// A folder "src" and a file "src/a.lua" both give "src/"; a file at the root gives an empty
// string.
std::string new_file_prefill(const ExplorerRow& row) {
  if (row.is_folder) return row.path + "/";
  const std::size_t slash = row.path.rfind('/');
  return slash == std::string::npos ? std::string() : row.path.substr(0, slash + 1);
}

// Orders by kind, then shorter names, then bytes, so the names closest to what was typed come
// early.
bool api_order(const ApiEntry& a, const ApiEntry& b) {
  const int ra = kind_rank(a.kind), rb = kind_rank(b.kind);
  if (ra != rb) return ra < rb;
  if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
  return a.name < b.name;
}

std::optional<CompletionList> local_completions(std::string_view text, std::size_t caret, CodeLanguage language,
                                                std::span<const ApiEntry> api, bool explicit_request) {
  const WordBefore before = word_before(text, caret);
  // The document's words that match, in order of first appearance; only
  // those are kept, since the text may hold a great many.
  std::vector<std::string> words;
  std::unordered_set<std::string> seen_words;
  // The same threshold as in completion_list, repeated so the text is not scanned for a list that
  // would be refused. It counts characters, not bytes.
  if (text_chars(before.prefix).size() >= (explicit_request ? 1u : 2u))
    for (std::size_t line = 0; line <= text.size();) {
      std::size_t feed = text.find('\n', line);
      if (feed == std::string_view::npos) feed = text.size();
      for (std::string_view w : completion_words(text.substr(line, feed - line)))
        if (w != before.prefix && starts_with_folded(w, before.prefix) && seen_words.emplace(w).second)
          words.emplace_back(w);
      // On the last line feed equals the text's size, so this steps past it and ends the loop.
      line = feed + 1;
    }
  return completion_list(before, language, api, explicit_request, words);
}

std::optional<CompletionList> completions_still_matching(CompletionList list, std::string_view prefix) {
  std::erase_if(list.items, [&](const CompletionItem& item) { return !ascii_istarts_with(completion_text(item), prefix); });
  // Must come before the clamp, where size() - 1 would wrap on an empty list.
  if (list.items.empty()) return std::nullopt;
  // The selection is kept as an index, not as an item: 5 with three items left becomes 2, and
  // removals before it can shift it to another item.
  list.selected = std::min(list.selected, list.items.size() - 1);
  return list;
}

std::optional<CompletionList> completion_list(const WordBefore& before, CodeLanguage language,
                                              std::span<const ApiEntry> api, bool explicit_request,
                                              std::span<const std::string> words) {
  const std::string& prefix = before.prefix;
  const std::size_t typed = text_chars(prefix).size();
  if (typed < (explicit_request ? 1u : 2u)) return std::nullopt;
  CompletionList list;
  list.start = before.start;
  // Labels already taken. API entries go in first, so a document word of the same name is dropped
  // in favour of the entry with its signature.
  std::unordered_set<std::string> labels;
  // Typed inside a word, the word itself is no completion: taking it would
  // put the rest of the word in twice.
  if (!before.rest.empty()) labels.insert(prefix + before.rest);
  if (language == CodeLanguage::Luau || language == CodeLanguage::Rhai) {
    std::vector<ApiEntry> matching;
    for (const ApiEntry& e : api)
      if (starts_with_folded(e.name, prefix)) matching.push_back(e);
    std::stable_sort(matching.begin(), matching.end(), api_order);
    for (ApiEntry& e : matching)
      if (labels.insert(e.name).second)
        list.items.push_back({e.name, e.signature.empty() ? e.kind : e.signature, std::nullopt});
  }
  for (const std::string& w : words)
    if (w != prefix && starts_with_folded(w, prefix) && labels.insert(w).second) list.items.push_back({w, "word", std::nullopt});
  // A lone suggestion identical to the typed text would change nothing. An API entry can cause
  // this, since only words are checked against the prefix.
  if (list.items.size() == 1 && list.items[0].label == prefix) return std::nullopt;
  // Cut only after ordering, so document words are lost before API entries.
  if (list.items.size() > kMaxCompletions) list.items.resize(kMaxCompletions);
  if (list.items.empty()) return std::nullopt;
  return list;
}

// Counts entries before duplicates are merged or the list is capped, so it can exceed what
// completion_list shows.
std::size_t api_matches(std::string_view prefix, CodeLanguage language, std::span<const ApiEntry> api) {
  if (language != CodeLanguage::Luau && language != CodeLanguage::Rhai) return 0;
  return std::size_t(std::count_if(api.begin(), api.end(), [&](const ApiEntry& e) { return starts_with_folded(e.name, prefix); }));
}

// Anchor and head are character offsets, so index counts characters while i moves by bytes. For
// "ab", a newline and "cd", with anchor 1 and head 4, the result is "Ln 2, Col 2 (3 selected)". A
// head past the end stops at the end of the text.
std::string position_text(std::string_view text, uint64_t anchor, uint64_t head) {
  uint64_t line = 1, column = 1, index = 0;
  for (std::size_t i = 0; i < text.size() && index < head; ++index) {
    const TextChar t = char_at(text, i);
    if (t.c == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
    i += t.len;
  }
  // The larger offset minus the smaller, because a backward selection would wrap in unsigned
  // arithmetic.
  return position_text_at(line, column, anchor > head ? anchor - head : head - anchor);
}

std::string position_text_at(uint64_t line, uint64_t column, uint64_t selected) {
  std::string out = "Ln " + std::to_string(line) + ", Col " + std::to_string(column);
  if (selected) out += " (" + std::to_string(selected) + " selected)";
  return out;
}

}  // namespace hv::code
