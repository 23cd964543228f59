/*
 * Turns a text and a selection into a new text and selection for each line command, keeping
 * nothing between calls. Positions come in and go out as characters while the text is cut by
 * bytes, so byte_of_char stands between the two. Commands that change several lines take them from
 * line_span, describe the changes as LineEdits and let apply_line_edits build the text and carry
 * the selection along. Those that rewrite a single range use replace_char_range, and duplicating
 * or moving rearranges a list of lines and joins it again.
 */
#include "code/text/line_commands.h"

#include <algorithm>
#include <vector>

#include "code/text/positions.h"
#include "code/text/unicode.h"
#include "platform/text/white_space.h"

namespace hv::code {

namespace {

// Its width is also written as the number 4 in indent_lines and outdent_lines, so the three must
// change together.
constexpr std::string_view kUnit = "    ";

// Undoes split_lines exactly: "a\n" splits into "a" and "", and joining those puts the final feed
// back without adding another.
std::string join_lines(const std::vector<std::string_view>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

// Byte offset where each line begins.
std::vector<std::size_t> line_start_bytes(std::string_view text) {
  // One entry more than there are feeds, so a text ending in "\n" has a last, empty line that
  // starts at text.size().
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') starts.push_back(i + 1);
  return starts;
}

std::string_view line_text(std::string_view text, const std::vector<std::size_t>& starts, uint64_t line) {
  const std::size_t from = starts[line];
  // The next line's start less one leaves the feed out; the last line has none and runs to the
  // text's end.
  const std::size_t to = line + 1 < starts.size() ? starts[line + 1] - 1 : text.size();
  return text.substr(from, to - from);
}

bool is_blank(std::string_view line) { return trim_white_space(line).empty(); }

// The byte where the line holding `byte` begins.
std::size_t line_start_byte(std::string_view text, std::size_t byte) {
  // The search starts one byte back so that a caret right before a feed stays on the line that
  // feed ends. At byte 0 the subtraction would wrap and search the whole text, hence the separate
  // case.
  const std::size_t feed = byte == 0 ? std::string_view::npos : text.rfind('\n', byte - 1);
  return feed == std::string_view::npos ? 0 : feed + 1;
}

// The selection's ends in order, within the text.
std::pair<uint64_t, uint64_t> ordered(std::string_view text, uint64_t anchor, uint64_t head) {
  const uint64_t n = char_count(text);
  return {std::min({anchor, head, n}), std::min(std::max(anchor, head), n)};
}

std::optional<char32_t> char_after(std::string_view text, std::size_t byte) {
  if (byte >= text.size()) return std::nullopt;
  return char_at(text, byte).c;
}

}  // namespace

// The views point into `text` and are valid only as long as it is.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t from = 0;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', from)) {
    lines.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  lines.push_back(text.substr(from));
  return lines;
}

LineSpan line_span(std::string_view text, uint64_t a, uint64_t b) {
  const uint64_t n = char_count(text);
  a = std::min(a, n);
  b = std::min(b, n);
  const std::size_t lo = byte_of_char(text, std::min(a, b));
  const std::size_t hi = byte_of_char(text, std::max(a, b));
  LineSpan span;
  // The number of feeds before a position is its 0-based line number.
  span.first = static_cast<uint64_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(lo), '\n'));
  span.last = static_cast<uint64_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(hi), '\n'));
  if (a != b && hi > 0 && text[hi - 1] == '\n') span.last = std::max(span.first, span.last - 1);
  const std::vector<uint64_t> starts = line_starts(text);
  span.start = starts[span.first];
  span.end = span.last + 1 < starts.size() ? starts[span.last + 1] : n;
  return span;
}

std::size_t leading_whitespace_len(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i;
}

// Each edit is compared with the original `p`, not with a running position, because edits are
// placed in the text before all of them; the shifts are summed and added once at the end.
uint64_t map_through_edits(std::string_view text, uint64_t p, std::span<const LineEdit> edits) {
  const std::vector<uint64_t> starts = line_starts(text);
  int64_t sum = 0;
  for (const LineEdit& e : edits) {
    const uint64_t q = starts[std::min<std::size_t>(e.line, starts.size() - 1)] + e.column;
    const int64_t inserted = static_cast<int64_t>(char_count(e.insert));
    const int64_t removed = static_cast<int64_t>(e.remove);
    // An insertion right at `p` also passes this test, so a caret at column 0 of a line indented
    // by four ends at column 4.
    if (p >= q + e.remove)
      sum += inserted - removed;
    else if (q < p)
      sum += static_cast<int64_t>(q) + inserted - static_cast<int64_t>(p);
  }
  return static_cast<uint64_t>(std::max<int64_t>(0, static_cast<int64_t>(p) + sum));
}

EditResult apply_line_edits(std::string_view text, std::span<const LineEdit> edits, uint64_t anchor, uint64_t head) {
  const std::vector<std::size_t> starts = line_start_bytes(text);
  EditResult out;
  out.text.reserve(text.size() + edits.size() * 4);
  // Bytes of the old text already copied or removed. The edits must ascend, since one placed
  // before this point would make `at - copied` wrap and copy the rest of the text again.
  std::size_t copied = 0;
  for (const LineEdit& e : edits) {
    const std::size_t line_byte = starts[std::min<std::size_t>(e.line, starts.size() - 1)];
    const std::string_view from_line = text.substr(line_byte);
    const std::size_t at = line_byte + byte_of_char(from_line, e.column);
    out.text.append(text.substr(copied, at - copied));
    out.text.append(e.insert);
    copied = at + byte_of_char(text.substr(at), e.remove);
  }
  out.text.append(text.substr(copied));
  out.anchor = map_through_edits(text, anchor, edits);
  out.head = map_through_edits(text, head, edits);
  return out;
}

EditResult indent_lines(std::string_view text, uint64_t anchor, uint64_t head) {
  const uint64_t n = char_count(text);
  const auto [lo, hi] = ordered(text, anchor, head);
  const std::size_t lo_b = byte_of_char(text, lo);
  const std::size_t hi_b = byte_of_char(text, hi);
  // A feed inside the selection is what makes it a selection across lines, so one whole line
  // selected with its feed is indented rather than replaced.
  if (contains_newline(text.substr(lo_b, hi_b - lo_b))) {
    const LineSpan span = line_span(text, anchor, head);
    const std::vector<std::size_t> starts = line_start_bytes(text);
    std::vector<LineEdit> edits;
    for (uint64_t line = span.first; line <= span.last; ++line)
      if (!line_text(text, starts, line).empty()) edits.push_back({std::string(kUnit), line, 0, 0});
    return apply_line_edits(text, edits, std::min(anchor, n), std::min(head, n));
  }
  const std::size_t line_start = line_start_byte(text, lo_b);
  const uint64_t column = char_count(text.substr(line_start, lo_b - line_start));
  // Between one and four spaces, never none: column 6 gets 2, column 4 gets 4. A tab before the
  // caret counts as one column.
  const std::string spaces(4 - column % 4, ' ');
  ReplacedText r = replace_char_range(text, lo, hi, spaces);
  return {std::move(r.text), r.anchor, r.head};
}

EditResult outdent_lines(std::string_view text, uint64_t anchor, uint64_t head) {
  const uint64_t n = char_count(text);
  const LineSpan span = line_span(text, anchor, head);
  const std::vector<std::size_t> starts = line_start_bytes(text);
  std::vector<LineEdit> edits;
  for (uint64_t line = span.first; line <= span.last; ++line) {
    const std::string_view s = line_text(text, starts, line);
    // Only a tab in first place is taken; a line of two spaces and then a tab loses the two spaces
    // and keeps the tab.
    if (s.starts_with('\t')) {
      edits.push_back({"", line, 0, 1});
      continue;
    }
    uint64_t spaces = 0;
    while (spaces < 4 && spaces < s.size() && s[spaces] == ' ') ++spaces;
    if (spaces) edits.push_back({"", line, 0, spaces});
  }
  return apply_line_edits(text, edits, std::min(anchor, n), std::min(head, n));
}

EditResult newline_with_indent(std::string_view text, uint64_t anchor, uint64_t head) {
  const auto [lo, hi] = ordered(text, anchor, head);
  const std::size_t lo_b = byte_of_char(text, lo);
  const std::size_t line_start = line_start_byte(text, lo_b);
  // Stops at the caret, so pressing Enter inside the indentation repeats only the part to its
  // left.
  const std::string_view before = text.substr(line_start, lo_b - line_start);
  const std::string indent(before.substr(0, leading_whitespace_len(before)));
  // Trimmed so that white space between the bracket and the caret doesn't hide the bracket. The
  // closing side isn't trimmed: it must follow the selection directly.
  const std::string_view trimmed = trim_white_space(before);
  std::optional<char> last;
  // Only the brackets matter, and they are single bytes.
  if (!trimmed.empty()) last = trimmed.back();
  const std::optional<char32_t> next = char_after(text, byte_of_char(text, hi));
  const bool opening = last && (*last == '(' || *last == '[' || *last == '{');
  const char partner = !opening ? 0 : *last == '(' ? ')' : *last == '[' ? ']' : '}';
  if (opening && next && *next == static_cast<char32_t>(partner)) {
    // With the caret at 5 in "  f {}", this is a feed and six spaces, seven characters, so the
    // caret goes to 12 and "}" follows on its own line behind two spaces.
    const std::string first = "\n" + indent + std::string(kUnit);
    ReplacedText r = replace_char_range(text, lo, hi, first + "\n" + indent);
    const uint64_t caret = lo + char_count(first);
    return {std::move(r.text), caret, caret};
  }
  ReplacedText r = replace_char_range(text, lo, hi, "\n" + indent + (opening ? std::string(kUnit) : ""));
  return {std::move(r.text), r.anchor, r.head};
}

std::optional<EditResult> toggle_line_comment(std::string_view text, CodeLanguage language, uint64_t anchor,
                                              uint64_t head) {
  const std::string_view prefix = comment_prefix(language);
  if (prefix.empty()) return std::nullopt;
  const uint64_t n = char_count(text);
  const LineSpan span = line_span(text, anchor, head);
  const std::vector<std::size_t> starts = line_start_bytes(text);
  // Blank lines are passed over, so they neither get a prefix nor keep a commented block from
  // being uncommented. When the selection has nothing but blank lines they are all taken, which
  // lets a comment be started on an empty line.
  std::vector<uint64_t> considered;
  for (uint64_t line = span.first; line <= span.last; ++line)
    if (!is_blank(line_text(text, starts, line))) considered.push_back(line);
  if (considered.empty())
    for (uint64_t line = span.first; line <= span.last; ++line) considered.push_back(line);

  const auto commented = [&](uint64_t line) {
    const std::string_view s = line_text(text, starts, line);
    return s.substr(leading_whitespace_len(s)).starts_with(prefix);
  };
  std::vector<LineEdit> edits;
  // One uncommented line is enough to comment them all. Lines already commented then get a second
  // prefix, which the next toggle takes off again, leaving their own comment as it was.
  if (std::all_of(considered.begin(), considered.end(), commented)) {
    for (uint64_t line : considered) {
      const std::string_view s = line_text(text, starts, line);
      // A byte count used as a column in characters; the two agree because spaces and tabs are one
      // byte each.
      const std::size_t at = leading_whitespace_len(s);
      // At most one space goes with the prefix: "// x" loses three characters, "//x" two, and
      // deeper indentation behind the prefix survives.
      const bool space = s.size() > at + prefix.size() && s[at + prefix.size()] == ' ';
      edits.push_back({"", line, at, prefix.size() + (space ? 1 : 0)});
    }
  } else {
    // The prefixes line up at the least indentation: lines indented by 4 and 8 both get theirs at
    // column 4, and the deeper one keeps its other four spaces behind it.
    std::size_t shallowest = SIZE_MAX;
    for (uint64_t line : considered)
      shallowest = std::min(shallowest, leading_whitespace_len(line_text(text, starts, line)));
    const std::string insert = std::string(prefix) + " ";
    for (uint64_t line : considered) {
      const uint64_t length = char_count(line_text(text, starts, line));
      edits.push_back({insert, line, std::min<uint64_t>(shallowest, length), 0});
    }
  }
  return apply_line_edits(text, edits, std::min(anchor, n), std::min(head, n));
}

EditResult delete_lines(std::string_view text, uint64_t anchor, uint64_t head) {
  const uint64_t n = char_count(text);
  const LineSpan span = line_span(text, anchor, head);
  // The last line has no feed of its own, so the one before it goes instead; otherwise deleting
  // "b" from "a\nb" would leave an empty line. The caret moves to the start of the line above.
  if (span.end == n && span.start > 0 && !text.ends_with('\n')) {
    const std::size_t cut = byte_of_char(text, span.start - 1);
    const uint64_t caret = char_of_byte(text, line_start_byte(text, cut));
    return {std::string(text.substr(0, cut)), caret, caret};
  }
  ReplacedText r = replace_char_range(text, span.start, span.end, "");
  return {std::move(r.text), span.start, span.start};
}

EditResult select_lines(std::string_view text, uint64_t anchor, uint64_t head) {
  const LineSpan span = line_span(text, anchor, head);
  // The end lies behind the last line's feed, which line_span doesn't count as the next line, so
  // repeating the command selects the same lines.
  return {std::string(text), span.start, span.end};
}

EditResult duplicate_lines(std::string_view text, bool down, uint64_t anchor, uint64_t head) {
  const uint64_t n = char_count(text);
  anchor = std::min(anchor, n);
  head = std::min(head, n);
  const LineSpan span = line_span(text, anchor, head);
  std::vector<std::string_view> lines = split_lines(text);
  // A copy of the views, since a vector can't insert a range of its own elements.
  const std::vector<std::string_view> block(lines.begin() + static_cast<std::ptrdiff_t>(span.first),
                                            lines.begin() + static_cast<std::ptrdiff_t>(span.last) + 1);
  // The block's characters and the feed that joins it to its copy: for "ab" the shift is 3. Going
  // down, the selection follows to the lower copy; otherwise it keeps its position, which is now
  // in the upper one.
  const uint64_t shift = char_count(join_lines(block)) + 1;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(span.last) + 1, block.begin(), block.end());
  EditResult out{join_lines(lines), anchor, head};
  if (down) {
    out.anchor += shift;
    out.head += shift;
  }
  return out;
}

std::optional<EditResult> move_lines(std::string_view text, bool down, uint64_t anchor, uint64_t head) {
  const uint64_t n = char_count(text);
  anchor = std::min(anchor, n);
  head = std::min(head, n);
  const LineSpan span = line_span(text, anchor, head);
  std::vector<std::string_view> lines = split_lines(text);
  // The neighbouring line is carried over the block, so a single line moves however many are
  // selected. In "a\nbcd" with the caret at 0, "bcd" goes first and the caret shifts by its three
  // characters and a feed, to 4.
  if (down && span.last + 1 < lines.size()) {
    const std::string_view moved = lines[span.last + 1];
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(span.last) + 1);
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(span.first), moved);
    const uint64_t shift = char_count(moved) + 1;
    return EditResult{join_lines(lines), anchor + shift, head + shift};
  }
  if (!down && span.first > 0) {
    const std::string_view moved = lines[span.first - 1];
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(span.first) - 1);
    // With the line above erased, the block ends at index last - 1, so inserting at `last` puts
    // that line right below it.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(span.last), moved);
    const uint64_t shift = char_count(moved) + 1;
    return EditResult{join_lines(lines), anchor > shift ? anchor - shift : 0, head > shift ? head - shift : 0};
  }
  return std::nullopt;
}

}  // namespace hv::code
