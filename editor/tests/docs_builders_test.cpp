// The pages built from the game's "help", "api" and "extensions" answers,
// and how an answer is put into the Docs view's page list.

#include <gtest/gtest.h>

#include "editor/docs/docs_answers.h"
#include "editor/docs/docs_builders.h"
#include "json/text/reader.h"

namespace hv::editor {
namespace {

// A bad literal is reported with EXPECT because ASSERT would need a void function. The caller then
// gets a default Value, so the test goes on and is still marked as failed.
json::Value builder_input(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v.has_value() ? std::move(*v) : json::Value();
}

// One line per block: kind letter, level, text or cells, anchor.
std::vector<std::string> block_shape(const std::vector<DocBlock>& blocks) {
  std::vector<std::string> out;
  for (const DocBlock& b : blocks) {
    switch (b.kind) {
      // Of the kinds printed here, only headings show a level and an anchor: level 3, text "wait"
      // and anchor "wait" give "h3 wait #wait".
      case DocBlockKind::Heading: out.push_back("h" + std::to_string(b.level) + " " + b.text + " #" + b.anchor); break;
      case DocBlockKind::Paragraph: out.push_back("p " + b.text); break;
      // The language is printed as its enum number, so expected texts must be built from kPlain or
      // kLuau instead of a digit written out.
      case DocBlockKind::Code: out.push_back("c" + std::to_string(int(b.language)) + " " + b.text); break;
      case DocBlockKind::List: {
        std::string s = "l";
        for (const ListItem& i : b.items) s += " [" + i.text + "]";
        out.push_back(s);
        break;
      }
      case DocBlockKind::Table: {
        std::string s = "t";
        for (const auto& h : b.header) s += " " + h;
        // Body cells run on with " |" and nothing marks the end of a row: two rows of one cell
        // read the same as one row of two.
        for (const auto& r : b.rows)
          for (const auto& c : r) s += " |" + c;
        out.push_back(s);
        break;
      }
      // A kind without a case of its own still takes a place in the result, so an unexpected block
      // fails the comparison instead of vanishing from it.
      default: out.push_back("?"); break;
    }
  }
  return out;
}
using Shape = std::vector<std::string>;

// An answer applied with the builders the editor uses.
void answer(DocsView& view, DocsRequestKind kind, const json::Value& reply) {
  apply_docs_answer(view, kind, reply, docs_page_builders());
}
// Cast the same way as in block_shape, so that "c" plus one of these matches the start of its code
// lines.
constexpr int kPlain = int(code::CodeLanguage::PlainText), kLuau = int(code::CodeLanguage::Luau);

// Commands come out sorted by name. One with args shows the name, two spaces and the args ("wait
// ms"); with args missing, empty or not a string, the code line is the JSON object that calls it.
// The about text follows as a paragraph only when it is not empty.
TEST(DocsBuilders, CommandReference) {
  struct Case {
    const char* result;
    Shape want;
  };
  const std::string plain = std::to_string(kPlain);
  const Case cases[] = {
      {R"j({"send": "POST JSON to <port>"})j", {"p POST JSON to `<port>`"}},
      {R"j({"commands": [{"cmd": "wait", "args": "ms", "about": "Waits."}]})j",
       {"h3 wait #wait", "c" + plain + " wait  ms", "p Waits."}},
      {R"j({"commands": [{"cmd": "wait", "args": ""}, {"cmd": "go"}]})j",
       {"h3 go #go", "c" + plain + R"j( {"cmd": "go"})j", "h3 wait #wait", "c" + plain + R"j( {"cmd": "wait"})j"}},
      // Stable by bytes: the two b entries keep the reply's order.
      {R"j({"commands": [{"cmd": "b", "about": "first"}, {"cmd": "a"}, {"cmd": "b", "about": "second"}]})j",
       {"h3 a #a", "c" + plain + R"j( {"cmd": "a"})j", "h3 b #b", "c" + plain + R"j( {"cmd": "b"})j", "p first", "h3 b #b",
        "c" + plain + R"j( {"cmd": "b"})j", "p second"}},
      // A shorter prefix first; entries without a string cmd skipped; a
      // mistyped member reads as missing.
      {R"j({"send": 4, "commands": [{"cmd": "ab"}, {"cmd": 3}, "x", {"cmd": "a", "args": 5, "about": ""}]})j",
       {"h3 a #a", "c" + plain + R"j( {"cmd": "a"})j", "h3 ab #ab", "c" + plain + R"j( {"cmd": "ab"})j"}},
      {R"j({"commands": {"cmd": "wait"}})j", {}},
      {R"j([])j", {}},
      // A name with a quote is written as JSON would.
      {R"j({"commands": [{"cmd": "say \"hi\""}]})j", {"h3 say \"hi\" #say-hi", "c" + plain + R"j( {"cmd": "say \"hi\""})j"}},
  };
  // The rows have no names, so the JSON input is printed to tell which one failed.
  for (const Case& c : cases) EXPECT_EQ(block_shape(command_reference_blocks(builder_input(c.result))), c.want) << c.result;
}

// Entries are grouped by kind under a heading with their count, and sorted by name within the
// group. The anchor joins kind and name, as in "method-a", and the code line falls back to the
// name when there is no signature. A function with no name is still counted and gives an empty
// heading, while an empty keyword list gives no heading and the non-string keyword 3 is dropped.
TEST(DocsBuilders, ScriptApi) {
  struct Case {
    const char* result;
    Shape want;
  };
  const std::string luau = std::to_string(kLuau);
  const Case cases[] = {
      // Three methods and no functions: Methods (3) alone; no kind, nowhere.
      {R"j({"functions": [{"name": "b", "kind": "method", "signature": "b(x)"}, {"name": "a", "kind": "method"},
                         {"name": "c", "kind": "method", "about": "Cees."}, {"name": "lost"}]})j",
       {"h2 Methods (3) #methods-3", "h3 a #method-a", "c" + luau + " a", "h3 b #method-b", "c" + luau + " b(x)",
        "h3 c #method-c", "c" + luau + " c", "p Cees."}},
      // Groups in their order whatever the reply's; keywords last, in reply order.
      {R"j({"keywords": ["and", 3, "or"], "functions": [{"name": "hp", "kind": "property"},
          {"name": "spawn", "kind": "function", "signature": "spawn(name: string)"}]})j",
       {"h2 Functions (1) #functions-1", "h3 spawn #function-spawn", "c" + luau + " spawn(name: string)",
        "h2 Properties (1) #properties-1", "h3 hp #property-hp", "c" + luau + " hp", "h2 Keywords #keywords",
        "p `and` `or`"}},
      {R"j({"functions": [{"kind": "function"}], "keywords": []})j", {"h2 Functions (1) #functions-1", "h3  #function-", "c" + luau + " "}},
      {R"j({"functions": "none", "keywords": "and"})j", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(block_shape(script_api_blocks(builder_input(c.result))), c.want) << c.result;
}

TEST(DocsBuilders, ExtensionPages) {
  // Four pages come of this: two from dice, none from quiet, whose docs is no array, one from
  // bare, whose file has no text, and one for the errors.
  const json::Value result = builder_input(R"j({"extensions": [
      {"id": "dice", "name": "Dice", "version": "1.0", "description": "Rolls.", "folder": "extensions/dice",
       "docs": [{"file": "guide.md", "title": "Dice guide", "text": "# Dropped\nRoll them.\n## Faces\nSix."},
                {"file": "more.md.md", "text": "More."}]},
      {"id": "quiet", "description": "No pages.", "docs": "none"},
      {"id": "bare", "docs": [{"file": "a.md"}]}],
    "errors": [{"path": "extensions/bad", "error": "no manifest"}, {}]})j");
  const std::vector<DocsPage> pages = extension_docs_pages(result);
  // ASSERT, since the lines below index up to pages[3].
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(pages[0].id, "ext-dice-guide");
  EXPECT_EQ(pages[0].title, "Dice guide");
  EXPECT_EQ(pages[0].group, "Dice");
  EXPECT_EQ(pages[0].origin, (DocsOrigin{"dice", "guide.md"}));
  // The text's opening "# Dropped" is absent from the blocks; the page is titled from the reply.
  // The description and the table come before the file's own text.
  EXPECT_EQ(block_shape(pages[0].blocks),
            (Shape{"p Rolls.", "t Extension Version Installed in |`dice` |`1.0` |`extensions/dice`", "p Roll them.",
                   "h2 Faces #faces", "p Six."}));
  // Both ".md" endings are gone from the id, while the title keeps the file name whole.
  EXPECT_EQ(pages[1].id, "ext-dice-more");
  EXPECT_EQ(pages[1].title, "more.md.md") << "a page without a title is named by its file";
  EXPECT_EQ(block_shape(pages[1].blocks), (Shape{"p More."})) << "only the first page has the description and the table";
  // No description, name or version: the id names the group, the cells are empty.
  EXPECT_EQ(pages[2].id, "ext-bare-a");
  EXPECT_EQ(pages[2].group, "bare");
  EXPECT_EQ(block_shape(pages[2].blocks), (Shape{"t Extension Version Installed in |`bare` |`` |``"}));
  EXPECT_EQ(pages[3].id, "extension-problems");
  EXPECT_EQ(pages[3].title, "Extension problems");
  EXPECT_EQ(pages[3].group, "Extensions");
  // The problems page comes from no extension's file, so it has no origin.
  EXPECT_FALSE(pages[3].origin);
  // An error entry without members still gets its list item, with an empty path and an empty
  // message.
  EXPECT_EQ(block_shape(pages[3].blocks), (Shape{"l [`extensions/bad`: no manifest] [``: ]"}));

  EXPECT_TRUE(extension_docs_pages(builder_input(R"j({"extensions": [], "errors": []})j")).empty()) << "no problems page for no problems";
  // A description alone makes no page: without docs there is no first page to carry it.
  EXPECT_TRUE(extension_docs_pages(builder_input(R"j({"extensions": [{"id": "x", "description": "d"}]})j")).empty());
}

// The result is pasted in as text, so it must be valid JSON by itself; otherwise builder_input
// reports the whole reply.
json::Value ok_answer(std::string_view result) { return builder_input(std::string(R"j({"ok": true, "result": )j") + std::string(result) + "}"); }

std::size_t page_of(const DocsView& view, std::string_view id) {
  for (std::size_t i = 0; i < view.pages.size(); ++i)
    if (view.pages[i].id == id) return i;
  // The test is marked as failed but goes on with page 0. An index returned from here holds only
  // until the page list changes.
  ADD_FAILURE() << "no page " << id;
  return 0;
}

TEST(DocsBuilders, AnswersFillTheGeneratedPages) {
  DocsView view = build_docs_pages("## Getting started\nHello.", "Intro.");
  const std::size_t commands = page_of(view, kCommandReferenceId);
  // Until the answer arrives the page has a status in place of content; a good answer clears it.
  EXPECT_EQ(view.pages[commands].status, std::string(kReadingFromTheGame));
  answer(view, DocsRequestKind::Help, ok_answer(R"j({"commands": [{"cmd": "wait", "args": "ms"}]})j"));
  EXPECT_FALSE(view.pages[commands].status);
  EXPECT_EQ(block_shape(view.pages[commands].blocks), (Shape{"h3 wait #wait", "c" + std::to_string(kPlain) + " wait  ms"}));
  // The index knows the new heading.
  EXPECT_TRUE(std::any_of(view.index.begin(), view.index.end(),
                          [&](const DocsIndexEntry& e) { return e.page == commands && e.anchor == "wait"; }));

  const std::size_t api = page_of(view, kScriptApiId);
  struct Failure {
    const char* reply;
    const char* status;
  };
  // Only a boolean true in "ok" counts as success: the string "yes" fails even with a result
  // beside it. Without an error text the status says "no reply".
  for (const Failure& f : {Failure{R"j({"ok": false, "error": "busy"})j", "The game did not answer: busy"},
                           Failure{R"j({"ok": false})j", "The game did not answer: no reply"},
                           Failure{R"j({"ok": "yes", "result": {}})j", "The game did not answer: no reply"}}) {
    // Set anew for each reply. Building from the empty result of the third would leave no blocks,
    // so a count of 1 shows that nothing was built.
    view.pages[api].blocks = {DocBlock{.text = "old"}};
    answer(view, DocsRequestKind::Api, builder_input(f.reply));
    EXPECT_EQ(view.pages[api].status, std::string(f.status)) << f.reply;
    EXPECT_EQ(view.pages[api].blocks.size(), 1u) << "a failure keeps the old blocks";
  }
  // A missing page: nothing happens.
  view.pages.erase(view.pages.begin() + long(api));
  const std::size_t before = view.pages.size();
  // A successful answer, so that the missing page is the only reason for nothing to change.
  answer(view, DocsRequestKind::Api, ok_answer(R"j({"keywords": ["and"]})j"));
  EXPECT_EQ(view.pages.size(), before);
}

TEST(DocsBuilders, ExtensionAnswersReplaceTheirPagesAndKeepTheShownOne) {
  DocsView view = build_docs_pages("## Getting started\nHello.", "Intro.");
  // Extension pages are appended from this index on: here a's two at built and built + 1, b's at
  // built + 2 and the problems page at built + 3.
  const std::size_t built = view.pages.size();
  answer(view, DocsRequestKind::Extensions, ok_answer(R"j({"extensions": [
      {"id": "a", "docs": [{"file": "one.md"}, {"file": "two.md"}]}, {"id": "b", "docs": [{"file": "x.md"}]}],
      "errors": [{"path": "p", "error": "e"}]})j"));
  ASSERT_EQ(view.pages.size(), built + 4);
  EXPECT_EQ(view.pages[built].id, "ext-a-one");
  EXPECT_EQ(view.pages.back().id, "extension-problems");
  // Showing b's page, with an older entry far down the list.
  view.navigate({.page = built + 1});
  // The history now holds built + 1 and built + 2, and the next answer leaves built as the last
  // valid index, so both entries have to be corrected.
  view.navigate({.anchor = "x", .page = built + 2});
  ASSERT_EQ(view.current().page, built + 2);

  // a is gone: b's page moves up and stays shown; the entry past the end resets.
  answer(view, DocsRequestKind::Extensions, ok_answer(R"j({"extensions": [{"id": "b", "docs": [{"file": "x.md"}]}],
                                                           "errors": []})j"));
  ASSERT_EQ(view.pages.size(), built + 1) << "the old problems page disappears";
  // Compared by id because the index changes: b's page moves from built + 2 to built.
  EXPECT_EQ(view.pages[view.current().page].id, "ext-b-x");
  EXPECT_EQ(view.current().anchor, std::optional<std::string>("x"));
  for (const DocsLocation& entry : view.history) EXPECT_LT(entry.page, view.pages.size());
  // b's page has no heading, and still the search index has an entry for it at its new place.
  EXPECT_TRUE(std::any_of(view.index.begin(), view.index.end(), [&](const DocsIndexEntry& e) { return e.page == built; }));

  // A failed answer: only a problems page naming "extensions".
  answer(view, DocsRequestKind::Extensions, builder_input(R"j({"ok": false, "error": "no game"})j"));
  // The count is the same as before, since b's page went and the problems page came; the id below
  // tells the two apart. A failed Api answer, by contrast, keeps the old blocks and sets a status.
  ASSERT_EQ(view.pages.size(), built + 1);
  EXPECT_EQ(view.pages.back().id, "extension-problems");
  EXPECT_EQ(block_shape(view.pages.back().blocks), (Shape{"l [`extensions`: no game]"}));
  EXPECT_LT(view.current().page, view.pages.size()) << "the page shown is gone; its place is still in the list";
}

}  // namespace
}  // namespace hv::editor
