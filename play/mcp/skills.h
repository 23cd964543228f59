#pragma once
// Skills: short Markdown guides an agent reads before one kind of task. The
// built-in ones are compiled in; a user's own live in the per-user folder
// "Halvern Engine/config/skills" as <name>.md, outside every game, so every
// agent sees them.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/chat/agent_host.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::play {

namespace fs = std::filesystem;

using editor::Skill;

inline constexpr std::size_t kSkillNameChars = 40;
inline constexpr std::size_t kSkillDescriptionBytes = 300;
inline constexpr std::size_t kSkillBodyBytes = 16384;
// A user's skill file larger than this is left out of the list.
inline constexpr std::uintmax_t kSkillFileBytes = 16940;

// The per-user folders under the roaming application-data folder; none when
// the system has no such folder.
std::optional<fs::path> skills_folder();
std::optional<fs::path> agent_logs_folder();

inline constexpr std::string_view kNoSkillsFolder = "this system has no per-user folder for skills";

// The file text split into its description and body.
struct SkillText {
  std::string description;
  std::string body;
};
SkillText parse_skill_text(std::string_view text);

// The built-in skills in their order, then the user's from `folder` sorted
// by name; files that cannot be used are left out without a word.
std::vector<Skill> list_skills(const std::optional<fs::path>& folder);
std::vector<Skill> list_skills();

Status check_skill_name(std::string_view name);
bool is_built_in_skill(std::string_view name);

// Writes "<folder>/<name>.md" with front matter; the path written.
Result<fs::path> save_skill(const fs::path& folder, std::string_view name, std::string_view description,
                            std::string_view body);
Status delete_user_skill(const std::optional<fs::path>& folder, std::string_view name);

// "Skills (call skill with a name to read one):" and one line per skill.
std::string skills_listing(const std::vector<Skill>& skills);

// The body of the skill whose name matches `name` when both are reduced to
// lower-case letters and digits; the listing when `name` is empty.
Result<std::string> read_skill(const std::vector<Skill>& skills, std::string_view name);

// The skill_save tool over its arguments object, saving into `folder`.
json::Value skill_save_tool(const std::optional<fs::path>& folder, const json::Value& args);

// Each skill as <target>/halvern-<name>/SKILL.md; the folder names written.
Result<std::vector<std::string>> skills_export(const std::vector<Skill>& skills, const fs::path& target);

}  // namespace hv::play
