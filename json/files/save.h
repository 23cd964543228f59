#pragma once
// Saving JSON documents so a file is never left half written.

#include <filesystem>
#include <optional>

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::json {

// The document's pretty text and one line feed, written to "<file>.tmp" beside
// the target and renamed over it; missing parent folders are created. On
// failure the old file stays whole and the error reads "<path>: <reason>".
Status save_json_atomic(const std::filesystem::path& path, const Value& document);

// A JSON document tied to a file, written only when something changed.
struct JsonFile {
  std::optional<std::filesystem::path> path;  // none: never written
  Value document;
  bool dirty = false;  // set by whoever changes the document
};

// Writes the document when it is dirty and has a path, and clears the flag
// once it is written; after a failed write it stays set, so the next save
// tries again instead of losing the change.
Status save_json_atomic(JsonFile& file);

}  // namespace hv::json
