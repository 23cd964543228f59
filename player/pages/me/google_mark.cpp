/*
 * Draws the mark as four filled shapes, each read from a path text. The text goes through
 * path_tokens into letters and numbers, flatten_path walks those into a polygon, fan_vertices puts
 * a centroid in front, and path_mark writes the triangles straight into the draw list. Nothing is
 * cached between calls. The fan fills a shape correctly only where the centroid sees the whole
 * outline, so a new path has to be checked for that.
 */
#include "player/pages/me/google_mark.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <charconv>

#include "player/hearth/launcher_palette.h"

namespace hv::player {

namespace {

// Bounds the work on one path, whatever its text holds.
constexpr int kMaxSteps = 4000;

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr MarkPart kParts[4] = {
    {"M24 9.5c3.54 0 6.71 1.22 9.21 3.6l6.85-6.85C35.9 2.38 30.47 0 24 0 14.62 0 6.51 5.38 2.56 13.22l7.98 "
     "6.19C12.43 13.72 17.74 9.5 24 9.5z",
     {234, 67, 53, 255}},
    {"M46.98 24.55c0-1.57-.15-3.09-.38-4.55H24v9.02h12.94c-.58 2.96-2.26 5.48-4.78 7.18l7.73 6c4.51-4.18 "
     "7.09-10.36 7.09-17.65z",
     {66, 133, 244, 255}},
    {"M10.53 28.59c-.48-1.45-.76-2.99-.76-4.59s.27-3.14.76-4.59l-7.98-6.19C.92 16.46 0 20.12 0 24c0 3.88.92 "
     "7.54 2.56 10.78l7.97-6.19z",
     {251, 188, 5, 255}},
    {"M24 48c6.48 0 11.93-2.13 15.89-5.81l-7.73-6c-2.15 1.45-4.92 2.3-8.16 2.3-6.26 0-11.57-4.22-13.47-9.91l-7.98 "
     "6.19C6.51 42.62 14.62 48 24 48z",
     {52, 168, 83, 255}},
};

// The reader's state over one path.
struct PathReader {
  // A view, so the token vector must outlive the reader.
  std::span<const PathToken> tokens;
  std::size_t at = 0;

  bool number_next() const { return at < tokens.size() && std::holds_alternative<float>(tokens[at]); }
  // A missing number reads as 0 and is left in place.
  float number() {
    if (!number_next()) return 0;
    return std::get<float>(tokens[at++]);
  }
};

// The Bernstein form of a cubic: t = 0 gives p0, t = 1 gives p3, and the four weights sum to 1.
PathPoint cubic_at(PathPoint p0, PathPoint p1, PathPoint p2, PathPoint p3, float t) {
  const float u = 1 - t;
  const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

}  // namespace

std::vector<PathToken> path_tokens(std::string_view text) {
  std::vector<PathToken> out;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (is_letter(c)) {
      out.emplace_back(c);
      ++i;
      continue;
    }
    if (c == '+' || c == '-' || c == '.' || is_digit(c)) {
      // A second "." starts the next number, as in ".76-4.59" after
      // "-3.14": the yellow part's path runs numbers together that way.
      const std::size_t start = i;
      bool dot = c == '.';
      ++i;
      // A sign is not accepted inside a number, so it starts the next one: "c0-1.57-.15" gives c,
      // 0, -1.57 and -0.15.
      while (i < text.size() && (is_digit(text[i]) || (text[i] == '.' && !dot))) {
        if (text[i] == '.') dot = true;
        ++i;
      }
      std::string_view number = text.substr(start, i - start);
      // std::from_chars accepts a minus sign but no plus.
      if (!number.empty() && number.front() == '+') number.remove_prefix(1);
      float value = 0;
      const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
      // An unreadable number still yields a token of 0, so the numbers after it keep their places
      // as x or y.
      if (ec != std::errc{} || end != number.data() + number.size()) value = 0;
      out.emplace_back(value);
      continue;
    }
    // Separators, and anything else the paths never hold.
    ++i;
  }
  return out;
}

std::vector<PathPoint> flatten_path(std::string_view text) {
  const std::vector<PathToken> tokens = path_tokens(text);
  PathReader r{tokens};
  std::vector<PathPoint> out;
  // Kept across steps, so numbers without a letter repeat the last command. The red part's "C" is
  // followed by twelve numbers and makes two cubics.
  char command = 'M';
  PathPoint current, start, last_control;
  bool last_cubic = false;
  for (int step = 0; step < kMaxSteps && r.at < tokens.size(); ++step) {
    const std::size_t step_start = r.at;
    if (const char* letter = std::get_if<char>(&tokens[r.at])) {
      command = *letter;
      ++r.at;
    }
    const bool relative = command >= 'a' && command <= 'z';
    // Fixed for the whole step: all the points of a relative cubic are offsets from where it
    // began, not from each other.
    const PathPoint base = relative ? current : PathPoint{};
    auto pair = [&] {
      // Declarators are evaluated in order, so x is read before y. As two arguments of one call
      // the order would not be guaranteed.
      const float x = r.number(), y = r.number();
      return PathPoint{base.x + x, base.y + y};
    };
    switch (command) {
      case 'M': case 'm':
        current = start = pair();
        out.push_back(current);
        // Further pairs after a move are lines, by the rules of SVG paths.
        command = relative ? 'l' : 'L';
        break;
      case 'L': case 'l':
        current = pair();
        out.push_back(current);
        last_cubic = false;
        break;
      case 'H': case 'h':
        current.x = (relative ? current.x : 0) + r.number();
        out.push_back(current);
        last_cubic = false;
        break;
      case 'V': case 'v':
        current.y = (relative ? current.y : 0) + r.number();
        out.push_back(current);
        last_cubic = false;
        break;
      case 'C': case 'c': case 'S': case 's': {
        const bool smooth = command == 'S' || command == 's';
        const PathPoint p0 = current;
        // A smooth cubic mirrors the previous second control point through the current point: with
        // (10, 10) and a control at (8, 9) it starts towards (12, 11). Without a cubic before it,
        // the current point itself is used.
        const PathPoint p1 = smooth ? (last_cubic ? PathPoint{2 * p0.x - last_control.x, 2 * p0.y - last_control.y} : p0)
                                    : pair();
        const PathPoint p2 = pair();
        const PathPoint p3 = pair();
        // Starts at 1 because p0 is already in the polygon as the previous command's end.
        for (int k = 1; k <= 8; ++k) out.push_back(cubic_at(p0, p1, p2, p3, k / 8.0f));
        current = p3;
        last_control = p2;
        last_cubic = true;
        break;
      }
      case 'Z': case 'z':
        out.push_back(start);
        current = start;
        last_cubic = false;
        if (r.number_next()) command = 'L';
        break;
      default:
        // A command the mark never uses reads nothing.
        break;
    }
    // Steps over a token that the command didn't consume, such as a number after an unknown
    // letter, so every step makes progress.
    if (r.at == step_start) ++r.at;
  }
  return out;
}

std::span<const MarkPart, 4> google_mark_parts() { return kParts; }

std::vector<PathPoint> fan_vertices(std::span<const PathPoint> polygon) {
  if (polygon.size() < 3) return {};
  PathPoint centroid;
  // The average of the vertices, not of the area, so closely spaced curve points pull it towards
  // them.
  for (const PathPoint& p : polygon) centroid.x += p.x, centroid.y += p.y;
  centroid.x /= static_cast<float>(polygon.size());
  centroid.y /= static_cast<float>(polygon.size());
  std::vector<PathPoint> out{centroid};
  out.insert(out.end(), polygon.begin(), polygon.end());
  return out;
}

void path_mark(ImDrawList* painter, std::string_view text, ui::Rgba colour, ImVec2 origin, float scale) {
  const std::vector<PathPoint> fan = fan_vertices(flatten_path(text));
  if (fan.empty()) return;
  const int n = static_cast<int>(fan.size()) - 1;
  const ImU32 col = paint_colour(colour);
  const ImVec2 uv = painter->_Data->TexUvWhitePixel;
  // The reservation must match what is written below: n triangles of three indices, and n outline
  // points plus the centroid.
  painter->PrimReserve(n * 3, n + 1);
  for (const PathPoint& p : fan) painter->PrimWriteVtx({origin.x + p.x * scale, origin.y + p.y * scale}, uv, col);
  // Writing the vertices has moved the current index past them, so going back n + 1 gives the
  // centroid.
  const auto base = static_cast<ImDrawIdx>(painter->_VtxCurrentIdx - (n + 1));
  for (int i = 1; i <= n; ++i) {
    painter->PrimWriteIdx(base);
    painter->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
    // The last triangle wraps to the first outline point: with n = 4 it is 0, 4, 1.
    painter->PrimWriteIdx(static_cast<ImDrawIdx>(base + (i == n ? 1 : i + 1)));
  }
}

void google_mark(ImDrawList* painter, const ui::Rect& box) {
  // The paths use a 48-unit box, so a box 24 wide gives a scale of 0.5.
  const float scale = box.width() / 48;
  for (const MarkPart& part : kParts) path_mark(painter, part.path, part.colour, box.min, scale);
}

}  // namespace hv::player
