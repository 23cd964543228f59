// The pages built from the game's answers. A member of another type than
// expected reads as missing and its default applies; nothing here fails.

#include "editor/docs/docs_builders.h"

#include <algorithm>

#include "code/workspace/reply_records.h"
#include "editor/chat/chat_text.h"

namespace hv::editor {
namespace {

// The view points into the object's string, so it is good only while the answer lives. A missing
// member and an empty string look the same here; answer_string tells them apart.
std::string_view answer_text(const json::Value& object, std::string_view key) {
  const json::Value* v = object.is_object() ? object.find(key) : nullptr;
  return v && v->is_string() ? v->as_string() : std::string_view();
}

// Returns the value rather than its text, so callers can tell a missing member from an empty one:
// an empty "signature" is kept, a missing one falls back to the name.
const json::Value* answer_string(const json::Value& object, std::string_view key) {
  const json::Value* v = object.is_object() ? object.find(key) : nullptr;
  return v && v->is_string() ? v : nullptr;
}

// Pointers into the object's array, so callers can sort and filter without copying values. They
// dangle once the answer goes away; a member that is no array gives an empty list.
std::vector<const json::Value*> array_items(const json::Value& object, std::string_view key) {
  std::vector<const json::Value*> out;
  const json::Value* v = object.is_object() ? object.find(key) : nullptr;
  if (v && v->is_array())
    for (const json::Value& item : v->items()) out.push_back(&item);
  return out;
}

// Stable, by the member's bytes; a missing member sorts as "".
void sort_by(std::vector<const json::Value*>& items, std::string_view key) {
  std::stable_sort(items.begin(), items.end(), [key](const json::Value* a, const json::Value* b) {
    return answer_text(*a, key) < answer_text(*b, key);
  });
}

DocBlock heading(std::string text, std::string anchor, int level) {
  return DocBlock{.kind = DocBlockKind::Heading, .text = std::move(text), .anchor = std::move(anchor), .level = level};
}
DocBlock paragraph(std::string text) { return DocBlock{.kind = DocBlockKind::Paragraph, .text = std::move(text)}; }
DocBlock code_block(std::string text, code::CodeLanguage language) {
  return DocBlock{.kind = DocBlockKind::Code, .text = std::move(text), .language = language};
}

// The marks go before the anchor is made; otherwise a link's target would end up in it.
std::string slug(std::string_view text) { return heading_anchor(plain_text(text)); }

std::string ticked(std::string_view text) { return "`" + std::string(text) + "`"; }

// "<" gets a backtick before it, ">" one after it: placeholders read as code.
std::string tick_placeholders(std::string_view text) {
  // "move <id>" becomes "move `<id>`", which the inline reader takes as code. Each bracket is
  // handled alone, with no check that they pair up.
  std::string out;
  for (char c : text) {
    if (c == '<') out += '`';
    out += c;
    if (c == '>') out += '`';
  }
  return out;
}

// Loops, so "notes.md.md" becomes "notes". Only a lower-case ".md" is cut, and a file named just
// ".md" ends up empty.
std::string without_md_suffixes(std::string_view file) {
  while (file.size() >= 3 && file.substr(file.size() - 3) == ".md") file.remove_suffix(3);
  return std::string(file);
}

}  // namespace

std::vector<DocBlock> command_reference_blocks(const json::Value& result) {
  std::vector<DocBlock> blocks;
  if (const json::Value* send = answer_string(result, "send")) blocks.push_back(paragraph(tick_placeholders(send->as_string())));
  std::vector<const json::Value*> commands = array_items(result, "commands");
  sort_by(commands, "cmd");
  for (const json::Value* c : commands) {
    const json::Value* name = answer_string(*c, "cmd");
    // Entries without a "cmd" string are skipped; the sort put them in front as empty text.
    if (!name) continue;
    const std::string cmd(name->as_string());
    blocks.push_back(heading(cmd, slug(cmd), 3));
    const std::string_view args = answer_text(*c, "args");
    // With arguments the block reads as the command, two blanks and the arguments; without, it is
    // a JSON object: for "save", {"cmd": "save"}. The name goes through the JSON writer so that
    // quotes in it are escaped.
    blocks.push_back(code_block(!args.empty() ? cmd + "  " + std::string(args) : "{\"cmd\": " + code::compact_json_text(json::Value(cmd)) + "}",
                                code::CodeLanguage::PlainText));
    if (const std::string_view about = answer_text(*c, "about"); !about.empty()) blocks.push_back(paragraph(std::string(about)));
  }
  return blocks;
}

std::vector<DocBlock> script_api_blocks(const json::Value& result) {
  std::vector<DocBlock> blocks;
  const std::vector<const json::Value*> functions = array_items(result, "functions");
  // The table sets the order of the groups, and a member whose kind is not in it is left out of
  // the page.
  static constexpr std::pair<std::string_view, std::string_view> kGroups[] = {
      {"function", "Functions"}, {"method", "Methods"}, {"property", "Properties"}};
  for (const auto& [kind, title] : kGroups) {
    std::vector<const json::Value*> members;
    for (const json::Value* f : functions)
      if (const json::Value* k = answer_string(*f, "kind"); k && k->as_string() == kind) members.push_back(f);
    if (members.empty()) continue;
    sort_by(members, "name");
    // The count is part of the heading and so of its anchor: 12 functions give "Functions (12)"
    // and the anchor "functions-12", which changes when the count does.
    const std::string group = std::string(title) + " (" + std::to_string(members.size()) + ")";
    blocks.push_back(heading(group, slug(group), 2));
    for (const json::Value* m : members) {
      const std::string name(answer_text(*m, "name"));
      // The kind in front keeps anchors apart when a method and a property share a name: "size"
      // gives "method-size" and "property-size".
      blocks.push_back(heading(name, std::string(kind) + "-" + slug(name), 3));
      const json::Value* signature = answer_string(*m, "signature");
      // Game scripts are Luau, so are the signatures.
      blocks.push_back(code_block(signature ? std::string(signature->as_string()) : name, code::CodeLanguage::Luau));
      if (const std::string_view about = answer_text(*m, "about"); !about.empty())
        blocks.push_back(paragraph(std::string(about)));
    }
  }
  const std::vector<std::string> keywords = json_string_items(result.is_object() ? result.find("keywords") : nullptr);
  if (!keywords.empty()) {
    blocks.push_back(heading("Keywords", "keywords", 2));
    std::string line;
    for (const std::string& k : keywords) line += (line.empty() ? "" : " ") + ticked(k);
    blocks.push_back(paragraph(std::move(line)));
  }
  return blocks;
}

std::vector<DocsPage> extension_docs_pages(const json::Value& result) {
  std::vector<DocsPage> pages;
  for (const json::Value* e : array_items(result, "extensions")) {
    const std::string id(answer_text(*e, "id"));
    // A missing name falls back to the id; the outcome is the group the extension's pages are
    // listed under.
    const json::Value* name_value = answer_string(*e, "name");
    const std::string name = name_value ? std::string(name_value->as_string()) : id;
    const json::Value* docs = e->is_object() ? e->find("docs") : nullptr;
    // Pages come from the docs files alone: without a docs array, or with an empty one, the
    // extension adds nothing.
    if (!docs || !docs->is_array()) continue;
    std::size_t j = 0;
    for (const json::Value& d : docs->items()) {
      const std::string file(answer_text(d, "file"));
      std::vector<DocBlock> blocks;
      // Only the first page of an extension opens with its description and the version table;
      // later files start with their own text.
      if (j == 0) {
        if (const json::Value* about = answer_string(*e, "description")) blocks.push_back(paragraph(std::string(about->as_string())));
        blocks.push_back(DocBlock{.kind = DocBlockKind::Table,
                                  .header = {"Extension", "Version", "Installed in"},
                                  .rows = {{ticked(id), ticked(answer_text(*e, "version")), ticked(answer_text(*e, "folder"))}}});
      }
      // Level-1 headings are left out, as docs_guide_sections does for the built-in texts, because
      // the page carries its title separately.
      for (DocBlock& b : parse_markdown(answer_text(d, "text")))
        if (!(b.kind == DocBlockKind::Heading && b.level == 1)) blocks.push_back(std::move(b));
      const json::Value* title = answer_string(d, "title");
      // For the extension "boats" and the file "Setup.md" the page id is "ext-boats-setup". The
      // origin marks the page for replacement by the next "extensions" answer and lets links
      // between files of the same extension resolve.
      pages.push_back(DocsPage{.id = "ext-" + id + "-" + slug(without_md_suffixes(file)),
                               .title = title ? std::string(title->as_string()) : file,
                               .group = name,
                               .blocks = std::move(blocks),
                               .origin = DocsOrigin{.extension = id, .path = file}});
      ++j;
    }
  }
  // Errors share one page behind all the others. It has no origin, so place_extension_pages finds
  // it by its id when it clears old pages; without errors there is no such page.
  const std::vector<const json::Value*> errors = array_items(result, "errors");
  if (!errors.empty()) {
    DocBlock list{.kind = DocBlockKind::List};
    for (const json::Value* e : errors)
      list.items.push_back(ListItem{.text = ticked(answer_text(*e, "path")) + ": " + std::string(answer_text(*e, "error"))});
    pages.push_back(DocsPage{.id = std::string(kExtensionProblemsId), .title = "Extension problems", .group = "Extensions",
                             .blocks = {std::move(list)}});
  }
  return pages;
}

}  // namespace hv::editor
