/*
 * Turns the optional path argument of a screenshot request into an absolute file name. Without one
 * it builds a name from the clock, in milliseconds since the epoch. A given one must pass the
 * extension test and then project_path, and a failure of either comes back as an error, never as a
 * fallback name.
 */
#include "engine/commands/file_args.h"

#include <chrono>
#include <string>

#include "engine/core/engine.h"
#include "json/text/writer.h"
#include "platform/fs/inside.h"
#include "platform/text/ascii_case.h"

namespace hv::engine {
namespace {

std::filesystem::path absolute_or_same(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::path a = std::filesystem::absolute(p, ec);
  return ec ? p : a;
}

bool has_png_extension(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  // Only the part after the last separator counts, so the dot in "a.png/shot" is not taken for an
  // extension.
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last == "..") return false;
  std::size_t dot = last.rfind('.');
  // A name that is only a leading dot and letters has no extension: ".png" is refused, "a.PNG"
  // passes.
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view ext = last.substr(dot + 1);
  return ascii_iequals(ext, "png");
}

}  // namespace

Result<std::filesystem::path> resolve_screenshot_path(const Engine& engine, const json::Value* path) {
  const std::filesystem::path root(engine.project_root);
  if (!path || path->is_null()) {
    using namespace std::chrono;
    long long ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    if (ms < 0) ms = 0;
    std::filesystem::path folder(engine.screenshots_dir);
    if (folder.is_relative()) folder = root / folder;
    return absolute_or_same(folder / ("shot-" + std::to_string(ms) + ".png"));
  }
  if (!path->is_string()) return fail("path must be a string, not " + json::to_text(*path));
  std::string_view text = path->as_string();
  if (!has_png_extension(text)) return fail(std::string(text) + ": screenshots are .png files");
  Result<std::filesystem::path> inside = project_path(root, text);
  if (!inside) return std::unexpected(inside.error());
  return absolute_or_same(*inside);
}

}  // namespace hv::engine
