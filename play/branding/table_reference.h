#pragma once
// The check the table loader runs on each cell of a reference column.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "engine/lang/language.h"
#include "engine/tables/tables.h"

namespace hv::play {

// What a project load has loaded, for the check to compare against.
struct TableReferenceSources {
  std::set<std::string, std::less<>> models;
  std::set<std::string, std::less<>> sounds;
  engine::Language language;
  std::filesystem::path project;
};

// Fails unless the cell names something that exists: "model <m> is not
// loaded", "sound <s> is not loaded", "image <path>: <problem>" or "key <k>
// is not in lang/<code>.json". An image is only checked for the PNG
// signature, not decoded.
Status check_table_reference(const TableReferenceSources& sources, engine::AssetKind kind, std::string_view text);

// The check in the form the table loader takes.
engine::AssetNameCheck make_table_reference_check(TableReferenceSources sources);

}  // namespace hv::play
