#include "code/workspace/file_form.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "code/text/line_commands.h"
#include "code/text/tabs.h"
#include "code/workspace/document.h"

namespace hv::code {

namespace {

struct RawLine {
  std::string_view content;
  std::string_view ending;  // "\n", "\r\n", or none for the last line
};

std::vector<RawLine> split_raw(std::string_view raw) {
  std::vector<RawLine> lines;
  for (std::string_view piece : split_lines(raw)) {
    const std::size_t end = static_cast<std::size_t>(piece.data() - raw.data()) + piece.size();
    if (end == raw.size()) {
      lines.push_back({piece, {}});
    } else if (piece.ends_with('\r')) {
      lines.push_back({piece.substr(0, piece.size() - 1), raw.substr(end - 1, 2)});
    } else {
      lines.push_back({piece, raw.substr(end, 1)});
    }
  }
  return lines;
}

std::size_t widened(char c) { return c == '\t' ? 4 : 1; }

std::size_t widened(std::string_view raw) {
  std::size_t n = 0;
  for (char c : raw) n += widened(c);
  return n;
}

// How many bytes from the start (or the end) of `raw` make at most `n`
// bytes of its normalized form.
std::size_t raw_bytes_from_start(std::string_view raw, std::size_t n) {
  std::size_t used = 0, i = 0;
  for (; i < raw.size() && used + widened(raw[i]) <= n; ++i) used += widened(raw[i]);
  return i;
}
std::size_t raw_bytes_from_end(std::string_view raw, std::size_t n) {
  std::size_t used = 0, i = 0;
  for (; i < raw.size() && used + widened(raw[raw.size() - 1 - i]) <= n; ++i) used += widened(raw[raw.size() - 1 - i]);
  return i;
}

class FormWriter {
 public:
  FormWriter(bool keep_tabs, bool crlf, std::size_t size) : keep_tabs_(keep_tabs), typed_end_(crlf ? "\r\n" : "\n") {
    out_.reserve(size);
  }

  void raw(const RawLine& line) { out_ += line.content; }
  void typed(std::string_view line) {
    if (keep_tabs_) append_spaces_as_tabs(out_, line);
    else out_ += line;
  }
  // A line the person edited, from the file's line: what comes before and
  // after the edit keeps the file's bytes.
  void edited(const RawLine& from, std::string_view saved, std::string_view line) {
    const std::size_t most = std::min(saved.size(), line.size());
    std::size_t before = 0;
    while (before < most && saved[before] == line[before]) ++before;
    std::size_t after = 0;
    while (after < most - before && saved[saved.size() - 1 - after] == line[line.size() - 1 - after]) ++after;
    const std::string_view raw = from.content;
    const std::size_t raw_before = raw_bytes_from_start(raw, before);
    const std::size_t raw_after = raw_bytes_from_end(raw, after);
    const std::size_t kept_before = widened(raw.substr(0, raw_before));
    const std::size_t kept_after = widened(raw.substr(raw.size() - raw_after));
    // An edit of the indentation of a file that keeps tabs turns the whole
    // line's leading spaces into tabs.
    if (keep_tabs_ && leading_spaces(line) > kept_before) return typed(line);
    out_ += raw.substr(0, raw_before);
    out_ += line.substr(kept_before, line.size() - kept_before - kept_after);
    out_ += raw.substr(raw.size() - raw_after);
  }
  void end(std::string_view ending) { out_ += ending.empty() ? typed_end_ : ending; }

  std::string take() { return std::move(out_); }

 private:
  bool keep_tabs_;
  std::string_view typed_end_;
  std::string out_;
};

}  // namespace

std::optional<std::string> keep_file_form(std::string_view raw, std::string_view saved, std::string_view text,
                                          bool keep_tabs, bool crlf) {
  const std::vector<RawLine> from = split_raw(raw);
  const std::vector<std::string_view> was = split_lines(saved);
  const std::vector<std::string_view> now = split_lines(text);
  if (from.size() != was.size()) return std::nullopt;
  const std::size_t n = was.size(), m = now.size();
  std::size_t same_start = 0;
  while (same_start < std::min(n, m) && was[same_start] == now[same_start]) ++same_start;
  std::size_t same_end = 0;
  while (same_end < std::min(n, m) - same_start && was[n - 1 - same_end] == now[m - 1 - same_end]) ++same_end;

  // Each line written is the file's own line `from[i]`, or what was typed.
  FormWriter out(keep_tabs, crlf, raw.size() + text.size() / 8);
  const auto finish = [&](std::size_t j, std::string_view ending) {
    if (j + 1 < m) out.end(ending);
  };
  for (std::size_t j = 0; j < same_start; ++j) {
    out.raw(from[j]);
    finish(j, from[j].ending);
  }
  const std::size_t was_middle = n - same_start - same_end, now_middle = m - same_start - same_end;
  if (was_middle == now_middle) {
    // Lines edited in place (typing, a replace of each line's words): each
    // beside the file's line it was.
    for (std::size_t k = 0; k < now_middle; ++k) {
      const std::size_t i = same_start + k;
      if (was[i] == now[i]) out.raw(from[i]);
      else out.edited(from[i], was[i], now[i]);
      finish(i, from[i].ending);
    }
  } else {
    // Lines came or went: a line that is one the file held, in one form
    // only, is written as the file held it; any other beside the file's
    // line at its place in the stretch, as one edited (Enter in a line
    // keeps what came before it), or as typed past the stretch's end.
    constexpr std::size_t kMixed = static_cast<std::size_t>(-1);
    std::unordered_map<std::string_view, std::size_t> held;
    held.reserve(was_middle);
    for (std::size_t i = same_start; i < n - same_end; ++i) {
      auto [at, fresh] = held.try_emplace(was[i], i);
      if (!fresh && at->second != kMixed &&
          (from[at->second].content != from[i].content || from[at->second].ending != from[i].ending))
        at->second = kMixed;
    }
    for (std::size_t j = same_start; j < m - same_end; ++j) {
      const auto at = held.find(now[j]);
      if (at != held.end() && at->second != kMixed) {
        out.raw(from[at->second]);
        finish(j, from[at->second].ending);
      } else if (j < n - same_end) {
        // The stretches start at one line: the file's line j is its place.
        out.edited(from[j], was[j], now[j]);
        finish(j, {});
      } else {
        out.typed(now[j]);
        finish(j, {});
      }
    }
  }
  for (std::size_t k = same_end; k > 0; --k) {
    const std::size_t i = n - k, j = m - k;
    out.raw(from[i]);
    finish(j, from[i].ending);
  }
  std::string written = out.take();
  // What is written must read back as the text saved.
  if (normalize_text(written) != text) return std::nullopt;
  return written;
}

}  // namespace hv::code
