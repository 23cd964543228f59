// read_file: one project text file, whole or as a range of lines.
#include <string>
#include <vector>

#include "platform/text/text_lines.h"
#include "play/files/project_text_files.h"
#include "play/script/code_tools.h"

namespace hv::play {
namespace {

Result<std::optional<std::uint64_t>> whole_from_one(const json::Value& args, std::string_view name) {
  const json::Value* v = args.is_object() ? args.find(name) : nullptr;
  if (!v || v->is_null()) return std::optional<std::uint64_t>{};
  if (v->kind() == json::Kind::PosInt && v->number().u >= 1) return std::optional<std::uint64_t>{v->number().u};
  return fail("\"" + std::string(name) + "\" must be a whole number from 1");
}

}  // namespace

Result<std::optional<LineRange>> read_line_range_args(const json::Value& args) {
  auto offset = whole_from_one(args, "offset");
  if (!offset) return std::unexpected(offset.error());
  auto limit = whole_from_one(args, "limit");
  if (!limit) return std::unexpected(limit.error());
  if (!*offset && !*limit) return std::optional<LineRange>{};
  LineRange range;
  if (*offset) range.offset = **offset;
  if (*limit) range.limit = **limit;
  return std::optional<LineRange>{range};
}

Result<json::Value> read_file_reply(const std::filesystem::path& folder, std::string_view path,
                                    const std::optional<LineRange>& range) {
  auto reply = read_project_file_reply(folder, path);
  if (!reply) return reply;
  if (!range) {
    // The whole file: only its count of lines, not a copy of it and a list.
    reply->set("lines", static_cast<std::uint64_t>(text_line_count(reply->find("text")->as_string())));
    return reply;
  }
  // The chosen lines are copied out before the whole text is replaced.
  const std::vector<std::string_view> lines = text_lines(reply->find("text")->as_string());
  std::string chosen;
  std::uint64_t taken = 0;
  for (std::uint64_t i = range->offset - 1; i < lines.size() && taken < range->limit; ++i, ++taken) {
    if (taken) chosen += '\n';
    chosen += lines[i];
  }
  reply->set("lines", static_cast<std::uint64_t>(lines.size()));
  reply->set("text", chosen);
  reply->set("offset", range->offset);
  return reply;
}

}  // namespace hv::play
