#pragma once
// Names the editor makes for files and for moments: an exported game's
// folder name, a new script's file stem, and the time of an autosave.

#include <cstdint>
#include <string>
#include <string_view>

namespace hv::editor {

// Drops " * / : < > ? \ | and every control character, trims white space,
// removes trailing dots and trims again.
std::string clean_file_name(std::string_view name);

// A script's stem from an entity's name: trimmed, A-Z lowered, a-z and 0-9
// kept, every other character "_", "_" stripped from both ends, "entity"
// when nothing is left, at most 48 bytes.
std::string script_stem(std::string_view name);

// Milliseconds since 1970 in UTC as "2024-03-05 07:08:09 UTC".
std::string utc_time_text(uint64_t unix_ms);

}  // namespace hv::editor
