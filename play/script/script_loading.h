#pragma once
// Scripts from disk to the VM. A script's text is read with
// json::read_bundle_text (64 MB at most, UTF-8, a byte-order mark dropped);
// collect_files_with_extension finds the files, and instrument_chunk
// compiles one script into its own environment, runs its top level and
// files it under its name.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/core/result.h"

namespace hv::engine {
class DebugGate;
}

namespace hv::play {

class ScriptHost;

inline constexpr int kFolderDepth = 8;

// Appends the full path of every file below `folder` whose extension is
// `extension` (without the dot; case counts). Links are neither followed
// nor listed; folders 8 levels below the top one are read, deeper ones not;
// folders that cannot be read add nothing. `depth` is 0 for the top call.
void collect_files_with_extension(const std::filesystem::path& folder, std::string_view extension,
                                  std::vector<std::filesystem::path>& out, int depth = 0);

// The debugger wants instrumented scripts: it is open and has a breakpoint.
bool debugger_armed(const engine::DebugGate& gate);

// Compiles `source` as the script `name` in a new environment (over the
// library environment when there is one) and runs its top level under a
// fresh budget; instrumented when the debugger is armed. On success it
// replaces an earlier load of that name, clears the UI texts scripts set
// and revives the script's failed entities (and a failed game script,
// without a second start). A failure, "<name>: <message>", changes nothing.
// Its top-level code stops at the debugger's breakpoints in this file
// (`AtBreakpoints`), or runs through (`Never`), as when play ends and the
// scripts' files run again.
enum class TopLevelStops : uint8_t { AtBreakpoints, Never };
Status instrument_chunk(ScriptHost& host, std::string_view name, std::string_view source,
                        TopLevelStops stops = TopLevelStops::AtBreakpoints);

}  // namespace hv::play
