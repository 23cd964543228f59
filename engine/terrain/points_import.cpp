#include "platform/text/ascii_case.h"
#include "engine/terrain/points_import.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "engine/physics/heightfield.h"
#include "engine/terrain/heightmap_read.h"
#include "engine/terrain/land_math.h"
#include "json/text/numbers.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

constexpr const char* kPointColumns[] = {"x", "y", "z", "rotation_deg", "scale", "species"};

std::string_view trim_points_field(std::string_view f) {
  while (!f.empty() && (f.front() == ' ' || f.front() == '\t' || f.front() == '\r' || f.front() == '\n' ||
                        f.front() == '\v' || f.front() == '\f'))
    f.remove_prefix(1);
  while (!f.empty() && (f.back() == ' ' || f.back() == '\t' || f.back() == '\r' || f.back() == '\n' ||
                        f.back() == '\v' || f.back() == '\f'))
    f.remove_suffix(1);
  return f;
}

// Trimmed, then every double quote at its start and end removed.
std::string_view unquote_points_field(std::string_view f) {
  f = trim_points_field(f);
  while (!f.empty() && f.front() == '"') f.remove_prefix(1);
  while (!f.empty() && f.back() == '"') f.remove_suffix(1);
  return f;
}

std::vector<std::string_view> split_commas(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return fields;
    start = comma + 1;
  }
}

// Neither an infinity nor NaN, which from_chars also reads ("nan", "-nan"),
// and which the JSON form cannot hold at all.
bool parse_finite_f32(std::string_view text, float& out) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && std::isfinite(out);
}

bool ends_with_lower(std::string_view name, std::string_view ext) {
  return ascii_iends_with(name, ext);
}

}  // namespace

Result<std::vector<FilePoint>> parse_points_csv(std::string_view text) {
  std::vector<FilePoint> points;
  size_t columns[6] = {};
  bool header_read = false;
  uint64_t line_number = 0;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t feed = text.find('\n', start);
    const std::string_view line = text.substr(start, feed == std::string_view::npos ? std::string_view::npos : feed - start);
    ++line_number;
    start = feed == std::string_view::npos ? text.size() + 1 : feed + 1;
    if (trim_points_field(line).empty()) continue;
    const std::vector<std::string_view> fields = split_commas(line);
    if (!header_read) {
      for (size_t k = 0; k < 6; ++k) {
        const auto found = std::find_if(fields.begin(), fields.end(), [&](std::string_view f) {
          return ascii_lower(unquote_points_field(f)) == kPointColumns[k];
        });
        if (found == fields.end()) return fail(std::string("the header has no ") + kPointColumns[k] + " column");
        columns[k] = static_cast<size_t>(found - fields.begin());
      }
      header_read = true;
      continue;
    }
    if (points.size() >= kMostPoints) return fail("more than " + std::to_string(kMostPoints) + " points");
    const std::string at = "line " + std::to_string(line_number) + ": ";
    FilePoint p;
    float* numbers[5] = {&p.x, &p.y, &p.z, &p.rotation_deg, &p.scale};
    for (size_t k = 0; k < 5; ++k) {
      if (columns[k] >= fields.size()) return fail(at + "too few columns");
      const std::string_view field = unquote_points_field(fields[columns[k]]);
      if (!parse_finite_f32(field, *numbers[k]))
        return fail(at + kPointColumns[k] + " is not a number: " + std::string(field));
    }
    if (columns[5] >= fields.size()) return fail(at + "too few columns");
    p.species = std::string(unquote_points_field(fields[columns[5]]));
    points.push_back(std::move(p));
  }
  if (!header_read) return fail("the file is empty");
  return points;
}

Result<std::vector<FilePoint>> parse_points_json(std::string_view text) {
  Result<json::Value> doc = json::parse(text);
  if (!doc) return std::unexpected(doc.error());
  const json::Value* list = doc->is_object() ? doc->find("points") : nullptr;
  if (!list || !list->is_array()) return fail(R"(expected { "points": [ ... ] })");
  if (list->size() > kMostPoints) return fail("more than " + std::to_string(kMostPoints) + " points");
  std::vector<FilePoint> points;
  points.reserve(list->size());
  for (size_t i = 0; i < list->size(); ++i) {
    const json::Value& entry = (*list)[i];
    const std::string at = "points[" + std::to_string(i) + "]: ";
    const json::Value* species = entry.is_object() ? entry.find("species") : nullptr;
    FilePoint p;
    if (species && species->is_string()) {
      p.species = std::string(species->as_string());
    } else if (species && species->is_number()) {
      p.species = species->is_integer() ? json::to_text(*species) : json::format_plain(species->as_double());
    } else {
      return fail(at + "species must be text");
    }
    float* numbers[5] = {&p.x, &p.y, &p.z, &p.rotation_deg, &p.scale};
    for (size_t k = 0; k < 5; ++k) {
      const json::Value* v = entry.find(kPointColumns[k]);
      const float f = v && v->is_number() ? static_cast<float>(v->as_double()) : 0;
      if (!v || !v->is_number() || !std::isfinite(f)) return fail(at + kPointColumns[k] + " must be a number");
      *numbers[k] = f;
    }
    points.push_back(std::move(p));
  }
  return points;
}

float points_height_spread(const std::vector<FilePoint>& points, const HeightGrid& grid, bool same) {
  const float half = static_cast<float>(grid.samples - 1) * grid.spacing / 2;
  const size_t k = std::max<size_t>(1, points.size() / 2000);
  std::vector<float> values;
  for (size_t i = 0; i < points.size(); i += k) {
    const FilePoint& p = points[i];
    const float x = p.x - half, z = same ? p.y - half : half - p.y;
    if (std::abs(x) <= half && std::abs(z) <= half)
      values.push_back(p.z - sample_height(grid, x, z));
    else
      values.push_back(std::numeric_limits<float>::infinity());
  }
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const float median = values[values.size() / 2];
  // Two points off the land differ by infinity minus infinity: count it
  // as infinitely far, never as NaN, which would not sort.
  for (float& v : values) {
    v = std::abs(v - median);
    if (std::isnan(v)) v = std::numeric_limits<float>::infinity();
  }
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

Result<PointsLayer> place_points(const std::vector<FilePoint>& points, const HeightGrid& grid,
                                 std::string_view file) {
  PointsLayer layer;
  const bool same = points_height_spread(points, grid, true) < points_height_spread(points, grid, false);
  layer.y_along_z = same;
  const float half = static_cast<float>(grid.samples - 1) * grid.spacing / 2;
  std::unordered_map<std::string, uint16_t> species_index;
  for (const FilePoint& p : points) {
    const float x = p.x - half, z = same ? p.y - half : half - p.y;
    if (!(std::abs(x) <= half) || !(std::abs(z) <= half)) continue;
    auto found = species_index.find(p.species);
    if (found == species_index.end()) {
      if (layer.species.size() >= kMostSpecies) return fail(std::string(file) + ": too many species");
      found = species_index.emplace(p.species, static_cast<uint16_t>(layer.species.size())).first;
      layer.species.push_back(p.species);
    }
    const float turn = p.rotation_deg * 0.017453292f;
    const PointInstance instance{x, sample_height(grid, x, z), z, same ? -turn : turn, std::max(p.scale, 0.001f),
                                 found->second};
    const PointCell cell{saturate_i32(std::floor(x / 32)), saturate_i32(std::floor(z / 32))};
    layer.cells[cell].push_back(static_cast<uint32_t>(layer.instances.size()));
    layer.instances.push_back(instance);
  }
  return layer;
}

Result<PointsLayer> import_points(const PointsDesc& entry, const std::filesystem::path& project,
                                  const HeightGrid& grid) {
  Result<std::string> text = read_project_bytes(project, entry.file);
  if (!text) return std::unexpected(text.error());
  Result<std::vector<FilePoint>> points;
  if (ends_with_lower(entry.file, ".csv"))
    points = parse_points_csv(*text);
  else if (ends_with_lower(entry.file, ".json"))
    points = parse_points_json(*text);
  else
    points = fail("points files must be .csv or .json");
  if (!points) return fail(entry.file + ": " + points.error().message);
  return place_points(*points, grid, entry.file);
}

}  // namespace hv::engine
