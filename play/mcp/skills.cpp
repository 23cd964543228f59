/*
 * Merges the guides compiled into the program with the Markdown files in a user's folder, and
 * saves, deletes, looks up and exports them. Saving wraps the description and body in front matter
 * between two --- lines, and listing takes that layout apart again, so the writer and the parser
 * must change together. Nothing is cached here: a listing reads the folder afresh, while lookup
 * and export work on the vector the caller passes in. Saving, deleting and listing share one name
 * check, so a file whose name could not have been saved is not listed either.
 */
#include "platform/text/ascii_case.h"
#include "play/mcp/skills.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "json/files/text_file.h"
#include "platform/fs/files.h"
#include "platform/os/folders.h"
#include "platform/text/ascii_space.h"
#include "platform/text/quote.h"
#include "platform/text/utf8.h"
#include "play/mcp/builtin_texts.h"
#include "play/mcp/tool_result.h"

namespace hv::play {
namespace {

// Builds the path without touching the disk; save_skill makes the skills folder when it writes.
// Without a base folder the result is nullopt, which list_skills answers with the built-in skills
// alone and the saving tool and delete_user_skill with an error.
std::optional<fs::path> user_folder(std::initializer_list<const char*> parts) {
  fs::path base = roaming_data_folder();
  if (base.empty()) return std::nullopt;
  fs::path out = base / "Halvern Engine";
  for (const char* p : parts) out /= p;
  return out;
}

// Letters and digits only, letters lower-cased: how a request finds a skill.
std::string skill_key(std::string_view name) {
  std::string key;
  for (char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key += ascii_lower(c);
  }
  return key;
}

std::string error_text(const std::error_code& ec) { return system_error_text(ec.value()); }

}  // namespace

std::optional<fs::path> skills_folder() { return user_folder({"config", "skills"}); }
std::optional<fs::path> agent_logs_folder() { return user_folder({"data", "agent-logs"}); }

// Text without the opening dashes, or without a closing "\n---", comes back whole as the body with
// an empty description. In "---\nname: a\ndescription: Use it\n---\n\nBody" the close is at 31, so
// the front matter is the 28 bytes from 3 and the body is "Body".
SkillText parse_skill_text(std::string_view text) {
  SkillText out;
  if (!text.starts_with("---")) {
    out.body = std::string(text);
    return out;
  }
  // Starting at 3 lets the newline that ends the opening line also begin the closing mark, so
  // empty front matter closes at 3.
  std::size_t close = text.find("\n---", 3);
  if (close == std::string_view::npos) {
    out.body = std::string(text);
    return out;
  }
  std::string_view front = text.substr(3, close - 3);
  std::size_t start = 0;
  while (start <= front.size()) {
    std::size_t end = front.find('\n', start);
    std::string_view line = front.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with("description:")) {
      // 12 is the length of "description:". The first such line wins, and the other keys, name
      // among them, are ignored: list_skills takes the name from the file name.
      out.description = std::string(trim_ascii_space(line.substr(12)));
      break;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // 4 covers the newline and three dashes of the closing mark. After it only line breaks are
  // dropped, so an indented first line keeps its spaces here.
  std::string_view rest = text.substr(close + 4);
  while (!rest.empty() && (rest.front() == '\r' || rest.front() == '\n')) rest.remove_prefix(1);
  out.body = std::string(rest);
  return out;
}

// The name becomes a file name, so no dot, slash or space may pass. The length is checked before
// the letters, so a long name with bad letters is reported as too long.
Status check_skill_name(std::string_view name) {
  if (name.empty()) return fail("the name is empty");
  if (hv::count_chars(name) > kSkillNameChars) return fail("the name is over 40 characters");
  bool ok = name.front() >= 'a' && name.front() <= 'z';
  for (char c : name) ok = ok && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-');
  if (!ok)
    return fail("the name " + quote(name) +
                " must be lowercase letters, digits and dashes, starting with a letter, such as boss-fights");
  return {};
}

// Only the argument is trimmed and lower-cased, so a built-in name must itself be lower-case to be
// found. Dashes count here, unlike in read_skill: "bossfights" is not "boss-fights".
bool is_built_in_skill(std::string_view name) {
  const std::string lowered = ascii_lower(trim_ascii_space(name));
  auto names = builtin_skill_names();
  return std::find(names.begin(), names.end(), lowered) != names.end();
}

std::vector<Skill> list_skills(const std::optional<fs::path>& folder) {
  std::vector<Skill> skills;
  for (std::string_view name : builtin_skill_names()) {
    SkillText t = parse_skill_text(builtin_skill_text(name));
    skills.push_back({std::string(name), std::move(t.description), std::string(trim_ascii_space(t.body)), true});
  }
  if (!folder) return skills;
  std::vector<Skill> own;
  std::error_code ec;
  // A missing folder sets ec, so the loop is not entered and the built-in skills are returned
  // alone. An error while stepping ends the loop but keeps the skills read so far.
  fs::directory_iterator it(*folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    const std::string file = path.filename().string();
    if (file.size() <= 3 || !file.ends_with(".md")) continue;
    const std::string name = file.substr(0, file.size() - 3);
    // A file named after a built-in skill is passed over, so it can neither replace that skill nor
    // appear beside it.
    if (!json::is_utf8(name) || !check_skill_name(name) || is_built_in_skill(name)) continue;
    std::error_code size_ec;
    if (!it->is_regular_file(size_ec) || it->file_size(size_ec) > kSkillFileBytes || size_ec) continue;
    // The size is tested again on the text itself, because the file can grow between the first
    // check and the read.
    auto text = read_file(path, kSkillFileBytes + 1);
    if (!text || text->size() > kSkillFileBytes || !json::is_utf8(*text)) continue;
    SkillText t = parse_skill_text(*text);
    own.push_back({name, std::move(t.description), std::string(trim_ascii_space(t.body)), false});
  }
  // Directory order is unspecified, hence the sort. The built-in skills stay in front, which
  // matters to read_skill, where the first match wins.
  std::sort(own.begin(), own.end(), [](const Skill& a, const Skill& b) { return a.name < b.name; });
  skills.insert(skills.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
  return skills;
}

std::vector<Skill> list_skills() { return list_skills(skills_folder()); }

// The limits here must keep a saved file within what list_skills accepts: 40 bytes of name, 300 of
// description, 16384 of body and 31 of front matter and line ends make 16755, under the 16940 of
// kSkillFileBytes.
Result<fs::path> save_skill(const fs::path& folder, std::string_view name, std::string_view description,
                            std::string_view body) {
  name = trim_ascii_space(name);
  if (auto ok = check_skill_name(name); !ok) return std::unexpected(ok.error());
  if (is_built_in_skill(name)) return fail(std::string(name) + " is a built-in skill; pick another name");
  description = trim_ascii_space(description);
  if (description.empty())
    return fail("the description is empty; say when to use the skill, such as \"Use when a game has boss fights\"");
  // parse_skill_text reads a single line, so a second one would be lost, and one starting with ---
  // would end the front matter early.
  if (description.find_first_of("\r\n") != std::string_view::npos) return fail("the description must be one line");
  if (description.size() > kSkillDescriptionBytes)
    return fail("the description is " + std::to_string(description.size()) + " bytes; the most is 300");
  body = trim_ascii_space(body);
  if (body.empty()) return fail("the body is empty");
  if (body.size() > kSkillBodyBytes)
    return fail("the body is " + std::to_string(body.size()) + " bytes; the most is 16384");
  std::error_code ec;
  // Comes after the checks, so a refused skill leaves no folder behind. ec is tested instead of
  // the return value, which is false when the folder already exists.
  fs::create_directories(folder, ec);
  if (ec) return fail("could not make " + folder.string() + ": " + error_text(ec));
  fs::path path = folder / (std::string(name) + ".md");
  std::string text = "---\nname: " + std::string(name) + "\ndescription: " + std::string(description) + "\n---\n\n" +
                     std::string(body) + "\n";
  if (auto written = write_file_atomic(path, text); !written)
    return fail("could not write " + path.string() + ": " + written.error().message);
  return path;
}

// The name is not trimmed as in save_skill, so one with spaces around it is refused. It is checked
// before it becomes part of a path.
Status delete_user_skill(const std::optional<fs::path>& folder, std::string_view name) {
  if (!folder) return fail(std::string(kNoSkillsFolder));
  if (auto ok = check_skill_name(name); !ok) return ok;
  if (is_built_in_skill(name)) return fail(std::string(name) + " is built in and cannot be deleted");
  fs::path path = *folder / (std::string(name) + ".md");
  std::error_code ec;
  // remove returns false both for a missing file and for a failure; only ec tells them apart.
  if (fs::remove(path, ec)) return {};
  if (!ec) return fail("there is no skill of yours named " + std::string(name));
  return fail("could not delete " + path.string() + ": " + error_text(ec));
}

std::string skills_listing(const std::vector<Skill>& skills) {
  std::string text = "Skills (call skill with a name to read one):\n";
  for (const Skill& s : skills)
    text += "- " + s.name + (s.built_in ? "" : " (the user's)") + ": " + s.description + "\n";
  return text;
}

Result<std::string> read_skill(const std::vector<Skill>& skills, std::string_view name) {
  name = trim_ascii_space(name);
  if (name.empty()) return skills_listing(skills);
  // "Boss Fights" and "boss_fights" both become "bossfights" and find boss-fights. Two skills can
  // share a key; the one earlier in the vector is then returned.
  const std::string key = skill_key(name);
  for (const Skill& s : skills)
    if (skill_key(s.name) == key) return s.body;
  std::string names;
  for (std::size_t i = 0; i < skills.size(); ++i) names += (i ? ", " : "") + skills[i].name;
  return fail("no skill named " + quote(name) + "; the skills are " + names);
}

json::Value skill_save_tool(const std::optional<fs::path>& folder, const json::Value& args) {
  // A missing argument or one that is not a string becomes empty text, so save_skill's own message
  // names what is lacking.
  auto text_arg = [&](std::string_view key) -> std::string_view {
    const json::Value* v = args.is_object() ? args.find(key) : nullptr;
    return v && v->is_string() ? v->as_string() : std::string_view();
  };
  if (!folder) return text_tool_result(kNoSkillsFolder, true);
  auto saved = save_skill(*folder, text_arg("name"), text_arg("description"), text_arg("body"));
  if (!saved) return text_tool_result(saved.error().message, true);
  return text_tool_result("Saved the skill " + std::string(trim_ascii_space(text_arg("name"))) + " to " +
                              saved->string() + ". Every agent now sees it in the skill list.",
                          false);
}

// Stops at the first failure. Folders written before it stay on disk, but their names are not
// returned.
Result<std::vector<std::string>> skills_export(const std::vector<Skill>& skills, const fs::path& target) {
  std::vector<std::string> written;
  for (const Skill& s : skills) {
    const std::string folder_name = "halvern-" + s.name;
    fs::path folder = target / folder_name;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail("could not make " + folder.string() + ": " + error_text(ec));
    fs::path file = folder / "SKILL.md";
    // The name in the front matter is the prefixed folder name, so the two agree.
    std::string text = "---\nname: " + folder_name + "\ndescription: " + s.description + "\n---\n\n" +
                       std::string(trim_ascii_space_end(s.body)) + "\n";
    if (auto ok = write_file_atomic(file, text); !ok)
      return fail("could not write " + file.string() + ": " + ok.error().message);
    written.push_back(folder_name);
  }
  return written;
}

}  // namespace hv::play
