// The block grammar: one forward pass over the lines; the only look-aheads are
// a table's separator line and, inside a list, the next non-blank line.

#include <algorithm>

#include "editor/docs/doc_blocks.h"
#include "platform/text/utf8.h"
#include "platform/text/white_space.h"

namespace hv::editor {
namespace {

// Bytes of Unicode white space at the start of `line`.
std::size_t leading_space(std::string_view line) {
  // Counts bytes, not characters, so the result can be used directly with substr. It stops at the
  // first byte that does not decode.
  std::size_t i = 0;
  while (i < line.size()) {
    char32_t c = 0;
    std::size_t n = decode_utf8(line, i, c);
    if (n == 0 || !is_white_space(c)) break;
    i += n;
  }
  return i;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  // Empty text has no lines, while text ending in a line feed has a last, empty one. The lines are
  // views, so the text must outlive them.
  if (text.empty()) return lines;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('\n', start);
    std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    while (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    lines.push_back(piece);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Needs at least one dash; between the trimmed ends only dashes, colons, pipes and spaces are
// accepted.
bool is_separator_line(std::string_view line) {
  std::string_view t = trim_white_space(line);
  bool dash = false;
  for (char c : t) {
    if (c == '-') dash = true;
    else if (c != ':' && c != '|' && c != ' ') return false;
  }
  return dash;
}

std::string join(const std::vector<std::string_view>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += ' ';
    out += parts[i];
  }
  return out;
}

int heading_level(std::string_view t) {
  int n = 0;
  while (n < static_cast<int>(t.size()) && t[n] == '#') ++n;
  // One to six # and then a space: "## Go" gives 2, while "##Go", "##" and seven # give 0.
  if (n < 1 || n > 6 || n >= static_cast<int>(t.size()) || t[n] != ' ') return 0;
  return n;
}

// `i` is the next unread line and `pending` holds the lines of an open paragraph. Each read_
// method starts with `i` on its block's first line, which run() has already recognised, and leaves
// it on the first line it did not take.
struct BlockReader {
  std::vector<std::string_view> lines;
  std::vector<DocBlock> blocks;
  std::vector<std::string_view> pending;
  std::size_t i = 0;

  // Must run before another block is pushed, or the paragraph would land after the block that
  // ended it.
  void flush() {
    if (pending.empty()) return;
    DocBlock b;
    b.kind = DocBlockKind::Paragraph;
    b.text = join(pending);
    blocks.push_back(std::move(b));
    pending.clear();
  }

  void read_code() {
    std::string_view open = lines[i];
    std::size_t indent = leading_space(open);
    // run() has seen the three backticks after the indent, so this substr stays within the line.
    std::string_view info = open.substr(indent + 3);
    DocBlock b;
    b.kind = DocBlockKind::Code;
    b.language = fence_language(info);
    ++i;
    bool first = true;
    while (i < lines.size()) {
      std::string_view line = lines[i];
      std::size_t lead = leading_space(line);
      // Any line that begins with three backticks closes the block, whatever follows them. Without
      // one the code runs to the end of the text.
      if (starts_with(line.substr(lead), "```")) {
        ++i;
        break;
      }
      if (!first) b.text += '\n';
      first = false;
      // Removes at most the opening fence's indent: under a fence indented by 2, a line indented
      // by 6 keeps 4 spaces.
      b.text += line.substr(std::min(lead, indent));
      ++i;
    }
    blocks.push_back(std::move(b));
  }

  void read_table() {
    DocBlock b;
    b.kind = DocBlockKind::Table;
    b.header = split_table_cells(lines[i]);
    // Skips the header and the separator line, both checked by run().
    i += 2;
    while (i < lines.size()) {
      std::string_view t = lines[i].substr(leading_space(lines[i]));
      if (t.empty() || t[0] != '|') break;
      std::vector<std::string> row = split_table_cells(t);
      // Every row gets as many cells as the header: missing ones are filled with empty text, extra
      // ones dropped.
      row.resize(b.header.size());
      b.rows.push_back(std::move(row));
      ++i;
    }
    blocks.push_back(std::move(b));
  }

  void read_quote() {
    std::vector<std::string_view> parts;
    while (i < lines.size()) {
      std::string_view t = lines[i].substr(leading_space(lines[i]));
      if (t.empty() || t[0] != '>') break;
      // Only the first > is removed, so "> a" followed by ">> b" gives the text "a > b".
      parts.push_back(trim_white_space(t.substr(1)));
      ++i;
    }
    DocBlock b;
    b.kind = DocBlockKind::Quote;
    b.text = join(parts);
    blocks.push_back(std::move(b));
  }

  void read_list() {
    DocBlock b;
    b.kind = DocBlockKind::List;
    // Indents of the open levels, outermost first and strictly increasing; an item's depth is its
    // position here.
    std::vector<std::size_t> stack;
    // run() calls this only on a line with a marker, so the optional holds a value.
    bool numbered = list_item_marker(lines[i].substr(leading_space(lines[i])))->first.has_value();
    while (i < lines.size()) {
      std::string_view line = lines[i];
      std::size_t lead = leading_space(line);
      std::string_view t = line.substr(lead);
      if (t.empty()) {
        // Blank lines stay inside the list only when the next line with content is an item of the
        // same kind, numbered or not. Otherwise `i` stays on the blank line, which run() skips.
        std::size_t j = i + 1;
        while (j < lines.size() && trim_white_space(lines[j]).empty()) ++j;
        if (j >= lines.size()) break;
        auto next = list_item_marker(lines[j].substr(leading_space(lines[j])));
        if (!next || next->first.has_value() != numbered) break;
        ++i;
        continue;
      }
      if (auto item = list_item_marker(t)) {
        while (!stack.empty() && stack.back() > lead) stack.pop_back();
        int depth;
        // Deeper levels have been popped by now, so an item either joins a level with its exact
        // indent or opens a new one. Indents 0, 2, 4, 2, 0 give depths 0, 1, 2, 1, 0; an indent of
        // 1 after 0 and 2 gives depth 1.
        if (!stack.empty() && stack.back() == lead) {
          depth = static_cast<int>(stack.size()) - 1;
        } else {
          stack.push_back(lead);
          depth = static_cast<int>(stack.size()) - 1;
        }
        b.items.push_back({std::string(trim_white_space(item->second)), item->first, depth});
        ++i;
        continue;
      }
      // Any other indented line continues the last item. The list's first line is always an item,
      // so back() has one to return.
      if (lead == 0 || starts_with(t, "```") || t[0] == '|') break;
      b.items.back().text += ' ';
      b.items.back().text += t;
      ++i;
    }
    blocks.push_back(std::move(b));
  }

  // The order of the tests is the grammar's precedence. Every branch moves `i` forward, which ends
  // the loop.
  void run() {
    while (i < lines.size()) {
      std::string_view line = lines[i];
      std::string_view t = line.substr(leading_space(line));
      if (t.empty()) {
        flush();
        ++i;
      } else if (starts_with(t, "```")) {
        flush();
        read_code();
      } else if (int level = heading_level(t)) {
        flush();
        DocBlock b;
        b.kind = DocBlockKind::Heading;
        b.level = level;
        b.text = std::string(trim_white_space(t.substr(level + 1)));
        b.anchor = heading_anchor(b.text);
        blocks.push_back(std::move(b));
        ++i;
      } else if (t[0] == '|' && i + 1 < lines.size() && is_separator_line(lines[i + 1])) {
        // A line with a leading pipe but no separator line below it falls through and is read as
        // paragraph text.
        flush();
        read_table();
      } else if (t[0] == '>') {
        flush();
        read_quote();
      } else if (!pending.empty()) {
        // Tested before lists and rules, so neither can interrupt a paragraph: "intro" followed by
        // "- item" becomes the one paragraph "intro - item". The two branches below therefore need
        // no flush.
        pending.push_back(t);
        ++i;
      } else if (list_item_marker(t)) {
        read_list();
      } else if (t.size() >= 3 && std::all_of(t.begin(), t.end(), [](char c) { return c == '-'; })) {
        blocks.push_back(DocBlock{.kind = DocBlockKind::Rule});
        ++i;
      } else {
        pending.push_back(t);
        ++i;
      }
    }
    // The text may end without a blank line, which leaves the last paragraph pending.
    flush();
  }
};

}  // namespace

std::vector<DocBlock> parse_markdown(std::string_view text) {
  BlockReader reader{split_lines(text)};
  reader.run();
  return std::move(reader.blocks);
}

code::CodeLanguage fence_language(std::string_view info) {
  // The whole trimmed info string is compared, ignoring ASCII case: " Rust " is found, but
  // "rust,ignore" gives PlainText.
  std::string key(trim_white_space(info));
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  using code::CodeLanguage;
  struct Row {
    std::string_view info;
    CodeLanguage language;
  };
  static constexpr Row kRows[] = {
      {"rhai", CodeLanguage::Rhai}, {"rust", CodeLanguage::Rust},         {"rs", CodeLanguage::Rust},
      {"go", CodeLanguage::Go},     {"wgsl", CodeLanguage::Wgsl},         {"json", CodeLanguage::Json},
      {"toml", CodeLanguage::Toml}, {"markdown", CodeLanguage::Markdown}, {"md", CodeLanguage::Markdown},
  };
  for (const Row& r : kRows)
    if (r.info == key) return r.language;
  return CodeLanguage::PlainText;
}

std::vector<std::string> split_table_cells(std::string_view row) {
  std::string_view t = trim_white_space(row);
  // One outer pipe is dropped at each end, so "| a | b |" gives two cells and not four. An empty
  // row still gives one empty cell.
  if (!t.empty() && t.front() == '|') t.remove_prefix(1);
  if (!t.empty() && t.back() == '|') t.remove_suffix(1);
  std::vector<std::string> cells;
  std::string cell;
  bool in_code = false;
  auto end_cell = [&] {
    cells.emplace_back(trim_white_space(cell));
    cell.clear();
  };
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    // Tested first, so an escaped pipe is plain text inside code and outside it. An unescaped pipe
    // between backticks does not split either: "`a|b` | c" has two cells.
    if (c == '\\' && i + 1 < t.size() && t[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (c == '`') {
      cell += c;
      in_code = !in_code;
    } else if (c == '|' && !in_code) {
      end_cell();
    } else {
      cell += c;
    }
  }
  end_cell();
  return cells;
}

std::optional<std::pair<std::optional<std::string>, std::string_view>> list_item_marker(std::string_view t) {
  if (t.size() >= 2 && (t[0] == '-' || t[0] == '*' || t[0] == '+') && t[1] == ' ')
    return std::pair{std::optional<std::string>{}, t.substr(2)};
  // Counting up to four digits is enough to refuse numbers longer than three: "123. x" is an item,
  // "2024. x" is not. The label keeps its dot, so "12. Run" gives "12." and "Run".
  std::size_t n = 0;
  while (n < t.size() && n < 4 && t[n] >= '0' && t[n] <= '9') ++n;
  if (n >= 1 && n <= 3 && t.substr(n, 2) == ". ")
    return std::pair{std::optional<std::string>{std::string(t.substr(0, n + 1))}, t.substr(n + 2)};
  return std::nullopt;
}

}  // namespace hv::editor
