// Documentation topics and the docs tool, over small texts made for the
// test and over the texts built into the program.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "editor/docs/docs_texts.h"
#include "engine/commands/command_set.h"
#include "platform/fs/files.h"
#include "play/commands/game_table.h"
#include "play/entry/usage.h"
#include "play/mcp/builtin_texts.h"
#include "play/mcp/doc_topics.h"
#include "play/mcp/skills.h"
#include "play/tests/mcp_support.h"

namespace hv::play {
namespace {

// Splits with a shift of 0, so the levels are those of the headings themselves.
std::vector<DocTopic> topics_of(std::string_view text) { return split_doc_topics(text, 0); }

TEST(McpDocs, SplittingAtHeadingsOutsideCode) {
  // The second argument is added to each level, so "#" becomes 2 and "###" becomes 4. Text before
  // the first heading is lost, and CR LF turns into LF. A heading is one to three "#" at the start
  // of a line, followed by a space and outside a fence; the near misses stay in the text of topic
  // One. The title of "### Three " loses its trailing space.
  auto topics = split_doc_topics(
      "lost line\r\n# Title\r\nintro\r\n## One\r\n```\r\n# not a heading\r\n#### nor this\r\n```\r\nbody\r\n"
      "#### four is text\r\n###Three without space\r\n  ## indented\r\n### Three \r\n",
      1);
  ASSERT_EQ(topics.size(), 3u);
  EXPECT_EQ(topics[0].title, "Title");
  EXPECT_EQ(topics[0].level, 2);
  EXPECT_EQ(topics[0].text, "# Title\nintro\n");
  EXPECT_EQ(topics[1].title, "One");
  EXPECT_EQ(topics[1].level, 3);
  EXPECT_EQ(topics[1].text,
            "## One\n```\n# not a heading\n#### nor this\n```\nbody\n#### four is text\n###Three without space\n  ## indented\n");
  EXPECT_EQ(topics[2].title, "Three");
  EXPECT_EQ(topics[2].level, 4);
  // A fence opened after white space counts too.
  EXPECT_EQ(topics_of("# A\n   ```lua\n# in code\n   ```\n# B\n").size(), 2u);
}

// A small reference: two sections with subsections and a word in texts only.
const char* const kSmall =
    "# Book\nabout the book\n"
    "## Navigation\nwalk around. zebra\n"
    "### nav.json\nsettings\n"
    "### The nav command\nask it\n"
    "## AI behaviors\nthink. zebra\n"
    "### Movement (needs nav)\nmove\n"
    "### Senses\nzebra\n"
    "## Sky\nzebra\n"
    "## Water\nzebra\n";

TEST(McpDocs, TitleMatchesGiveWholeSubtreesOnce) {
  auto topics = topics_of(kSmall);
  // The query is trimmed and compared without regard to case. Four titles hold "nav", but
  // Navigation brings its two subsections along, so they are not given again on their own.
  // Movement matches alone, without its parent AI behaviors. An empty line follows each block.
  const std::string answer = docs_answer(topics, "  NAV ", "manual");
  EXPECT_EQ(answer,
            "## Navigation\nwalk around. zebra\n### nav.json\nsettings\n### The nav command\nask it\n\n"
            "### Movement (needs nav)\nmove\n\n");
}

TEST(McpDocs, TextMatchesGiveAtMostFourTopicsWithoutSubsections) {
  auto topics = topics_of(kSmall);
  // No title holds "zebra", so the texts are searched. Five topics match and the fifth, Water, is
  // dropped. Navigation comes without nav.json and the other subsection, as they do not hold the
  // word.
  EXPECT_EQ(docs_answer(topics, "zebra", ""),
            "## Navigation\nwalk around. zebra\n\n## AI behaviors\nthink. zebra\n\n### Senses\nzebra\n\n## Sky\nzebra\n\n");
  EXPECT_EQ(docs_answer(topics, "quokka", ""),
            "Nothing in the docs mentions \"quokka\". Call docs without a topic for the section list.");
}

TEST(McpDocs, TheListAndTheManual) {
  auto topics = topics_of(kSmall);
  // An empty query gives the outline: level 2 as bullets and level 3 indented below them. The
  // level 1 title, Book, is left out.
  EXPECT_EQ(docs_answer(topics, "", ""),
            "Sections (call docs with a topic to read one):\n- Navigation\n  - nav.json\n  - The nav command\n"
            "- AI behaviors\n  - Movement (needs nav)\n  - Senses\n- Sky\n- Water\n");
  // These two names are answered with the third argument before the topics are searched, in any
  // case of letters.
  EXPECT_EQ(docs_answer(topics, "MANUAL", "the manual"), "the manual");
  EXPECT_EQ(docs_answer(topics, "agent manual", "the manual"), "the manual");
  // Lower-casing reaches beyond ASCII.
  auto accented = topics_of("## \xc3\x89t\xc3\xa9\ntext\n");
  EXPECT_EQ(docs_answer(accented, "\xc3\xa9t\xc3\xa9", ""), "## \xc3\x89t\xc3\xa9\ntext\n\n");
}

TEST(McpDocs, AnswersAreHeldNearTwentyFourKilobytes) {
  // The first topic is 15015 bytes and the second 12014, so together they pass the limit although
  // either would fit alone.
  const std::string a = "## Alpha part\n" + std::string(15000, 'a') + "\n";
  const std::string b = "## Beta part\n" + std::string(12000, 'b') + "\n";
  auto topics = topics_of(a + b);
  // The second topic is left out whole instead of being cut, and the note tells the reader that
  // more matched.
  EXPECT_EQ(docs_answer(topics, "part", ""), a + "\n" + "\n(More sections match; ask for a narrower topic.)\n");

  std::string big = "## Huge\n";
  // Makes 40000 bytes of text, so this one topic is larger than the whole limit and has to be cut.
  for (int i = 0; i < 20000; ++i) big += "\xc3\xa9";  // two bytes each
  big += "\n";
  const std::string cut = docs_answer(topics_of(big), "huge", "");
  EXPECT_TRUE(cut.ends_with("\n(Cut here; ask for a narrower topic.)\n"));
  const std::string kept = cut.substr(0, cut.size() - std::string("\n(Cut here; ask for a narrower topic.)\n").size());
  EXPECT_LE(kept.size(), kDocsAnswerBytes);
  // A cut in the middle of a two-byte character moves back by one byte, so the kept text may be
  // one byte short of the limit, but no more.
  EXPECT_GE(kept.size(), kDocsAnswerBytes - 1);
  EXPECT_EQ(kept.size() % 2, 0u);  // "## Huge\n" is 8 bytes; no character is split
}

TEST(McpBuiltinTexts, TheReferenceHasItsSections) {
  const std::vector<std::string> sections = {
      "Plan, build, test", "Commands", "Game loop", "Project folder", "Coordinates and units", "Scenes", "Prefabs",
      "Open worlds (Terra)", "Physics", "Sounds", "Multiplayer", "Models", "Textures", "Materials", "Scripts", "Input",
      "Player settings", "Data tables", "Stats and effects", "Navigation", "AI behaviors", "Particles",
      "Sky, time of day and weather", "Game UI", "Saving and loading", "Selling items", "Translations", "Dialogue",
      "Quests", "Cutscenes", "Inventories", "Playtests", "The command channel", "MCP server", "Scene editor",
      "Code editor", "Backups and crash reports", "Exporting", "Production-ready games", "A good loop", "Extensions",
      "VR"};
  auto topics = split_doc_topics(reference_text(), 0);
  ASSERT_FALSE(topics.empty());
  EXPECT_EQ(topics[0].title, "Building games with an AI agent");
  EXPECT_EQ(topics[0].level, 1);
  std::vector<std::string> level2;
  std::size_t level3 = 0, level1 = 0;
  for (const DocTopic& t : topics) {
    if (t.level == 1) ++level1;
    if (t.level == 2) level2.push_back(t.title);
    if (t.level == 3) ++level3;
  }
  EXPECT_EQ(level1, 1u);
  // Compares titles and order exactly: a section that is added, renamed or moved in the reference
  // needs the same change in the list above.
  EXPECT_EQ(level2, sections);
  // The subsections that links, the Docs outline and search anchor on, each
  // under its own section.
  const std::vector<std::pair<std::string, std::string>> subsections = {
      {"Plan, build, test", "Landmarks"},
      {"Scenes", "Lighting"},
      {"Scenes", "Lights"},
      {"Open worlds (Terra)", "World generation"},
      {"Open worlds (Terra)", "Cells"},
      {"Open worlds (Terra)", "Importing heightmaps from a terrain tool"},
      {"Open worlds (Terra)", "Streaming big heightmaps"},
      {"Open worlds (Terra)", "Sculpting"},
      {"Open worlds (Terra)", "Painting"},
      {"Open worlds (Terra)", "Undoing brush strokes"},
      {"Physics", "Characters"},
      {"Physics", "Joints"},
      {"Physics", "Ragdolls"},
      {"Models", "Animation graphs"},
      {"Models", "Imported models"},
      {"AI behaviors", "Conditions (`if`)"},
      {"AI behaviors", "Movement (`do`, one per state; needs nav)"},
      {"The command channel", "Watching events"},
      {"The command channel", "Debugging scripts"},
      {"The command channel", "Hardware budgets"},
      {"Scene editor", "Agent tab"},
      {"Code editor", "Code notes"},
      {"Code editor", "Docs view"},
      {"VR", "Simulated VR"},
  };
  for (const auto& [section, sub] : subsections) {
    std::string parent;
    bool found = false;
    for (const DocTopic& t : topics) {
      // Topics come in document order, so the last level 2 title seen is the parent of each level
      // 3 topic after it. A subsection of the same name under another section does not count.
      if (t.level == 2) parent = t.title;
      if (t.level == 3 && t.title == sub && parent == section) found = true;
    }
    EXPECT_TRUE(found) << section << " / " << sub;
  }
  // The list above is only a selection, so the reference must have more subsections than it names.
  EXPECT_GT(level3, subsections.size());
  // The reference has plain LF line ends, unlike the guide, manual and template, which have CR LF.
  EXPECT_EQ(reference_text().find('\r'), std::string_view::npos);
}

TEST(McpBuiltinTexts, TheGuideAndReferenceAreTheDocsViewsCopies) {
  // Compares addresses, not contents: both views must share one copy of the text in the program.
  // Two equal copies would fail.
  EXPECT_EQ(reference_text().data(), editor::docs_reference_text().data());
  EXPECT_EQ(guide_text().data(), editor::docs_guide_text().data());
  EXPECT_EQ(builtin_text("guide").data(), editor::docs_guide_text().data());
  EXPECT_FALSE(builtin_text("agent-manual").empty());
  // An unknown name gives an empty text, not an error.
  EXPECT_TRUE(builtin_text("no-such-text").empty());
}

// The help and the commands send people to docs/agents.md: the repository's
// file is the reference the program carries, and holds every section they
// name.
TEST(McpBuiltinTexts, DocsAgentsMdIsTheReferenceTheTextsNameWithItsSections) {
  Result<std::string> file = read_file(HV_SOURCE_DIR "/docs/agents.md");
  ASSERT_TRUE(file) << file.error().message;
  // The file in the source tree and the built-in text must be equal byte for byte, so a changed
  // line end is enough to fail.
  EXPECT_EQ(*file, reference_text());

  std::vector<std::string> texts{std::string(kUsage)};
  for (const engine::CommandRow* row : game_commands().rows()) texts.emplace_back(row->about);
  // Matches "See the MCP server section of docs/agents.md" as well as "see Playtests in
  // docs/agents.md" and captures the section's name. The name starts with a capital and holds only
  // letters and spaces. The short match (*?) keeps " section of" out of it.
  const std::regex named(R"([Ss]ee (?:the )?([A-Z][A-Za-z ]*?)(?: section of| in) docs/agents\.md)");
  std::vector<std::string> sections;
  for (const std::string& text : texts)
    for (std::sregex_iterator m(text.begin(), text.end(), named), end; m != end; ++m) sections.push_back((*m)[1]);
  // These two counts also show that the pattern finds anything at all; with an empty list the loop
  // at the end would check next to nothing.
  EXPECT_EQ(std::count(sections.begin(), sections.end(), "MCP server"), 1);
  EXPECT_EQ(std::count(sections.begin(), sections.end(), "Playtests"), 1);
  // Added by hand, so that this section is checked even if no text names it in the form the
  // pattern takes.
  sections.push_back("The command channel");
  for (const std::string& section : sections)
    EXPECT_NE(file->find("\n## " + section + "\n"), std::string::npos) << section;
}

TEST(McpBuiltinTexts, TheGuideManualTemplateAndSkillsUseCrLf) {
  auto guide = split_doc_topics(guide_text(), 1);
  std::vector<std::string> titles;
  for (const DocTopic& t : guide) titles.push_back(t.title);
  ASSERT_FALSE(titles.empty());
  // The first topic is the guide's own main heading, which is no section. The assertion above
  // makes sure there is an element to erase.
  titles.erase(titles.begin());
  EXPECT_EQ(titles, (std::vector<std::string>{"Getting started", "Requirements", "Your first game", "Building a level",
                                              "Making terrain", "People and animals", "Menus, HUD and saves",
                                              "Sharing your game", "Working with friends", "Working with an AI agent"}));
  // Split with a shift of 1, so "#" counts as level 2 and "##" as level 3. This lets the guide sit
  // under the reference as a section of its own.
  EXPECT_EQ(guide[0].level, 2);
  EXPECT_EQ(guide[1].level, 3);
  EXPECT_TRUE(guide_text().starts_with("# Halvern Engine guide\r\n"));
  EXPECT_NE(guide_text().find("[agents.md](agents.md)"), std::string_view::npos);
  // The guide follows the reference, one level deeper, under "Guides".
  const std::size_t reference_topics = split_doc_topics(reference_text(), 0).size();
  auto all = doc_topics();
  // Must be an assertion that stops the test, because the next lines index into the list at the
  // place where the guide begins.
  ASSERT_EQ(all.size(), reference_topics + guide.size());
  EXPECT_EQ(all[reference_topics].title, "Guides");
  EXPECT_EQ(all[reference_topics + 1].title, "Getting started");
  EXPECT_TRUE(agent_manual_text().starts_with("# Halvern Engine agent manual\r\n"));
  for (std::string_view text : {guide_text(), agent_manual_text(), prompt_template_text()}) {
    // Without this a text with no line breaks would pass the loop below unchecked. The loop then
    // asks for a CR before every LF, so one mixed line end fails.
    EXPECT_NE(text.find("\r\n"), std::string_view::npos);
    for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1))
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r');
  }
  const std::string_view prompt = prompt_template_text();
  // Checks that these placeholders, tags and names stand in the template letter for letter;
  // renaming one there fails here.
  for (const char* part : {"{dir}", "{skills}", "<how_you_work>", "<quality_bar>", "<web>", "<replies>", "<skills>",
                           "reply_mode", "Production-ready games"})
    EXPECT_NE(prompt.find(part), std::string_view::npos) << part;
}

class McpDocsTool : public McpTest {};

TEST_F(McpDocsTool, BuiltInQueries) {
  auto text = [](std::string_view topic) { return result_text(docs_tool(topic)); };
  const std::string nav = text("nav");
  EXPECT_TRUE(nav.starts_with("## Navigation\n")) << nav.substr(0, 200);
  for (const char* heading : {"### nav.json\n", "### The nav field\n", "### The nav command\n",
                              "### Movement (`do`, one per state; needs nav)\n"})
    EXPECT_NE(nav.find(heading), std::string::npos) << heading;
  // First and last position are the same, so the heading occurs once: the subsection matches by
  // its own title too but is already part of the Navigation subtree.
  EXPECT_EQ(nav.find("### nav.json"), nav.rfind("### nav.json"));
  // A subsection that matches does not bring its parent section along.
  EXPECT_EQ(nav.find("## AI behaviors"), std::string::npos);

  const std::string ready = text("Production-ready games");
  EXPECT_TRUE(ready.starts_with("## Production-ready games\n"));
  // A title match includes the subsections, so at least one level 3 heading must follow.
  EXPECT_NE(ready.find("\n### "), std::string::npos);
  EXPECT_TRUE(text("getting started").starts_with("## Getting started\r\n") ||
              text("getting started").starts_with("## Getting started\n"));
  // This is the level 1 title, so its subtree is the whole reference, which is larger than an
  // answer may be and gets cut.
  const std::string whole = text("Building games with an AI agent");
  EXPECT_TRUE(whole.starts_with("# Building games with an AI agent\n"));
  EXPECT_TRUE(whole.ends_with("\n(Cut here; ask for a narrower topic.)\n"));
  // The manual is returned complete and with its CR LF line ends, without the splitting that turns
  // them into LF.
  EXPECT_EQ(text("manual"), agent_manual_text());
  EXPECT_TRUE(text("").starts_with("Sections (call docs with a topic to read one):\n- Plan, build, test\n"));
  EXPECT_NE(text("").find("\n- Guides\n  - Getting started\n"), std::string::npos);
  // A topic that is found nowhere is a normal answer that points to the section list, not a tool
  // error.
  EXPECT_FALSE(result_is_error(docs_tool("nothing-like-this-anywhere")));
}

}  // namespace
}  // namespace hv::play
