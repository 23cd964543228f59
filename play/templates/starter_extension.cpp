/*
 * Builds the files of a new extension in memory by putting an id and a name into fixed templates.
 * The name is prepared differently for each kind of file: escaped for the JSON manifest, flattened
 * to one line for the script comments, and left as given for the docs page. fill_template then
 * puts the prepared text in.
 */
#include "play/templates/starter_extension.h"

#include <string>

#include "json/text/json_quote.h"
#include "platform/text/quote.h"
#include "platform/text/replace_all.h"

namespace hv::play {

namespace {

constexpr std::string_view kExtensionJson = R"({
  "id": "{id}",
  "name": "{name}",
  "version": "0.1.0",
  "description": "What {name} adds.",
  "scripts": ["scripts/lib.luau"],
  "commands": [
    {
      "name": "Count Entities",
      "script": "commands/count.luau",
      "about": "Logs how many entities the scene has."
    }
  ]
})";

constexpr std::string_view kIndexPage = R"(# {name}

What {name} adds to the game.

Each .md file in this docs folder is a page of the editor's Docs view; index.md comes first.)";

constexpr std::string_view kLibraryScript = R"(-- Library functions of {name}: every script of the game can call them.

-- The distance between two points over the ground, leaving out height.
function flat_distance(a, b)
  local dx = b.x - a.x
  local dz = b.z - a.z
  return math.sqrt(dx * dx + dz * dz)
end)";

constexpr std::string_view kCountCommand = R"(-- Count Entities of {name}: logs how many entities the scene has and
-- returns the count.
local n = #entities()
print(n .. " entities")
return n)";

// The id goes in first, so a "{name}" inside the id is replaced as well, while an "{id}" inside
// the name stays as written.
std::string fill_template(std::string_view text, std::string_view id, std::string_view name) {
  std::string out(text);
  replace_all(out, "{id}", id);
  replace_all(out, "{name}", name);
  return out;
}

// The name on one comment line: a line break in it would end the comment
// and leave the rest of the name as code.
std::string comment_line_text(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return out;
}

}  // namespace

std::vector<StarterFile> starter_extension_files(std::string_view id, std::string_view name) {
  std::string quoted = json::json_quote(name);
  // The template has its own quotes, so the outer pair is cut off: My "Kit" goes in as My \"Kit\".
  // This is a view into quoted, which must outlive its use below.
  const std::string_view json_name = std::string_view(quoted).substr(1, quoted.size() - 2);
  const std::string comment_name = comment_line_text(name);
  return {
      {"extension.json", fill_template(kExtensionJson, id, json_name)},
      {"docs/index.md", fill_template(kIndexPage, id, name)},
      {"scripts/lib.luau", fill_template(kLibraryScript, id, comment_name)},
      {"commands/count.luau", fill_template(kCountCommand, id, comment_name)},
  };
}

}  // namespace hv::play
