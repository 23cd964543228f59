#pragma once
// The pieces of a project load that stand on their own: the manifest's load
// checks, the network policy, the texture memory limit of a player's run,
// and the extensions' library scripts.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/net/address_policy.h"
#include "play/project_files/manifest.h"

namespace hv::play {

class ScriptHost;

inline constexpr std::size_t kLibraryScripts = 64;

// The load checks of game.json, each independent, in the order version,
// company, copyright, icon.
std::vector<std::string> manifest_load_problems(const Manifest& manifest, const std::filesystem::path& folder);

// The relay policy of a run: the manifest's as it is for the creator; for a
// player, LAN off and no private or loopback servers, with a message for
// each thing taken away.
struct PolicyChoice {
  engine::NetPolicy policy;
  std::vector<std::string> messages;
};
PolicyChoice net_policy_for(const Manifest& manifest, bool player);

// The most texture pixels a player's run keeps: a quarter of the memory (2
// GiB when unknown), at most three quarters of a GPU's own memory, held to
// 512 MiB .. 16 GiB.
uint64_t texture_memory_limit(std::optional<uint64_t> physical_memory, std::optional<uint64_t> gpu_memory);
// The limit of this machine: from the published hardware description, or,
// before a GPU is known, from the memory alone.
uint64_t player_texture_memory_limit();

// Runs the game's extensions' library scripts (at most 64 over all of
// them, each with a full call budget) and keeps what they define as the
// environment every game script falls back to. The problems, extension
// errors first, in order.
std::vector<std::string> load_library_scripts(ScriptHost& host, const std::filesystem::path& folder);

// Where the player's settings.json lives: beside the --saves folder (in its
// parent) when one is given, else in the project's settings folder.
std::filesystem::path player_settings_path(const std::filesystem::path& folder,
                                           const std::optional<std::filesystem::path>& saves_folder);

}  // namespace hv::play
