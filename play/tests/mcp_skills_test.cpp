// Skills: the built-in ones, the user's own in the per-user folder, the
// skill tools and the `skills` command line.
#include <gtest/gtest.h>

#include "platform/fs/files.h"
#include "platform/os/process.h"
#include "play/mcp/builtin_texts.h"
#include "play/mcp/skills.h"
#include "play/tests/mcp_support.h"

namespace hv::play {
namespace {

class McpSkills : public McpTest {
 protected:
  void put(const std::string& file, const std::string& text) { ASSERT_TRUE(write_file_atomic(skills_dir() / file, text)); }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const Skill& s : list_skills()) out.push_back(s.name);
    return out;
  }
};

TEST_F(McpSkills, TheBuiltInSkills) {
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"planning", "Use when a request has more than one feature, before docs or files: turns it into steps, picks engine features, orders them for a playable game soonest."},
      {"scene-building", "Use when you build or restyle anything the player sees (level, building, props, model from shapes), or it looks bad, flat or empty."},
      {"game-ui", "Use when you build a HUD, main menu, pause screen, inventory screen, dialogue box or any on-screen text."},
      {"game-feel", "Use when a game feels flat or you add a player action (pick up, hit, jump, win, lose): sound, particles, glow, hit-stop."},
      {"performance", "Use when a game stutters, runs slowly, hitches while moving, or you add many entities, lights, particles or big meshes."},
      {"security", "Use when you prepare a game for export or players, store settings, add multiplayer or a Go server, or are asked if something is safe to ship."},
      {"multiplayer", "Use when players must see each other, share state, host or join a session, or you edit the Go server in server/."},
      {"open-world", "Use when you build terrain, scatter trees, import LibreTerrain data, add water, sky, weather, or stream a big world in cells."},
      {"characters-and-ai", "Use when you add people, animals, enemies, companions or vehicles: character bodies, nav, ai behavior files, animated models."},
      {"rpg-systems", "Use when a game needs data tables, stats and timed effects, inventories, dialogue, quests, or save and load."},
      {"playtesting", "Use when you must prove a game works: tests in tests/, finding why a script misbehaves, screenshots and checkpoints."},
      {"shipping", "Use when a game is getting ready for players: export, exe name, version, icon, licenses, settings menus, a last pass before release."},
      {"scripting", "Use when you write or fix Luau logic: game and entity scripts, timers, state machines, spawning, eval, and Luau pitfalls in this engine."},
      {"extensions", "Use when the user wants to make, change or install an extension: shared Luau functions, Workshop commands and docs pages."},
      {"genre-patterns", "Use when the user names a genre (shooter, platformer, racing, survival, puzzle, colony sim, tower defense): loop, camera, controls, engine features."},
      {"level-design", "Use when you lay out a level, map, arena, dungeon or town: blockout, landmarks, sight lines, pacing, encounter placement, and the metrics that keep it playable."},
      {"camera-and-controls", "Use when you set up the camera, mouse look, orbit or chase cameras, input.json mapping, gamepad support, or tune how movement feels (acceleration, jump, coyote time)."},
      {"audio-and-music", "Use when you plan or add sound: which actions need a sound, buses and mixing, footsteps, UI clicks, ambience, and music that changes with the game state."},
      {"progression-and-balance", "Use when you tune game numbers: XP and level curves, enemy and item stats, economy sources and sinks, difficulty, loot, data tables."},
  };
  const std::vector<Skill> skills = list_skills();
  ASSERT_EQ(skills.size(), expected.size());
  for (std::size_t i = 0; i < skills.size(); ++i) {
    EXPECT_EQ(skills[i].name, expected[i].first);
    EXPECT_EQ(skills[i].description, expected[i].second) << skills[i].name;
    EXPECT_TRUE(skills[i].built_in);
    EXPECT_TRUE(skills[i].body.starts_with("# ")) << skills[i].name;
    if (skills[i].name != "planning") {
      EXPECT_NE(skills[i].body.find("\n## Read first"), std::string::npos) << skills[i].name;
    }
    const std::string_view file = builtin_skill_text(skills[i].name);
    EXPECT_TRUE(file.starts_with("---\r\nname: " + skills[i].name + "\r\ndescription: ")) << skills[i].name;
    EXPECT_LE(skills[i].body.size(), kSkillBodyBytes) << skills[i].name;
  }
}

TEST(McpSkillNames, Checks) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"boss-fights", ""},
      {"a", ""},
      {"a1-", ""},
      {"", "the name is empty"},
      {std::string(40, 'a'), ""},
      {std::string(41, 'a'), "the name is over 40 characters"},
      {"Boss", "the name \"Boss\" must be lowercase letters, digits and dashes, starting with a letter, such as boss-fights"},
      {"1up", "the name \"1up\" must be lowercase letters, digits and dashes, starting with a letter, such as boss-fights"},
      {"a_b", "the name \"a_b\" must be lowercase letters, digits and dashes, starting with a letter, such as boss-fights"},
      {"a\"b", "the name \"a\\\"b\" must be lowercase letters, digits and dashes, starting with a letter, such as boss-fights"},
  };
  for (const auto& [name, error] : cases) {
    Status s = check_skill_name(name);
    EXPECT_EQ(s ? std::string() : s.error().message, error) << name;
  }
  EXPECT_TRUE(is_built_in_skill(" Planning "));
  EXPECT_FALSE(is_built_in_skill("plan"));
}

TEST_F(McpSkills, SavingChecksInOrder) {
  const std::string body(16384, 'x');
  struct Case {
    std::string name, description, body, error;
  };
  const std::vector<Case> cases = {
      {" Boss-Fights ", "Use when x", "b",
       "the name \"Boss-Fights\" must be lowercase letters, digits and dashes, starting with a letter, such as boss-fights"},
      {"planning", "Use when x", "b", "planning is a built-in skill; pick another name"},
      {std::string(41, 'a'), "Use when x", "b", "the name is over 40 characters"},
      {"boss", "  ", "b", "the description is empty; say when to use the skill, such as \"Use when a game has boss fights\""},
      {"boss", "Use when\nx", "b", "the description must be one line"},
      {"boss", std::string(301, 'd'), "b", "the description is 301 bytes; the most is 300"},
      {"boss", "Use when x", " \n ", "the body is empty"},
      {"boss", "Use when x", " " + body + "y ", "the body is 16385 bytes; the most is 16384"},
  };
  for (const Case& c : cases) {
    auto saved = save_skill(skills_dir(), c.name, c.description, c.body);
    ASSERT_FALSE(saved) << c.name;
    EXPECT_EQ(saved.error().message, c.error) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(skills_dir()));
  EXPECT_TRUE(save_skill(skills_dir(), "edge", std::string(300, 'd'), " " + body + " "));
}

TEST_F(McpSkills, ASavedSkillIsListedReadAndDeleted) {
  auto path = save_skill(skills_dir(), " boss-fights ", " Use when a game has boss fights. ", "\n# Boss fights\n\nPhases.\n\n");
  ASSERT_TRUE(path) << path.error().message;
  EXPECT_EQ(*path, skills_dir() / "boss-fights.md");
  EXPECT_EQ(*read_file(*path),
            "---\nname: boss-fights\ndescription: Use when a game has boss fights.\n---\n\n# Boss fights\n\nPhases.\n");
  const std::vector<Skill> skills = list_skills();
  ASSERT_EQ(skills.size(), 20u);
  EXPECT_EQ(skills.back().name, "boss-fights");
  EXPECT_FALSE(skills.back().built_in);
  EXPECT_EQ(skills.back().body, "# Boss fights\n\nPhases.");
  const std::string listing = skills_listing(skills);
  EXPECT_TRUE(listing.starts_with("Skills (call skill with a name to read one):\n- planning: Use when"));
  EXPECT_TRUE(listing.ends_with("\n- boss-fights (the user's): Use when a game has boss fights.\n"));

  EXPECT_EQ(*read_skill(skills, "BOSS_FIGHTS"), "# Boss fights\n\nPhases.");
  EXPECT_EQ(*read_skill(skills, " Level Design "), skills[15].body);
  EXPECT_EQ(*read_skill(skills, "  "), listing);
  auto missing = read_skill(skills, " dragons ");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.starts_with("no skill named \"dragons\"; the skills are planning, scene-building, "));
  EXPECT_TRUE(missing.error().message.ends_with(", progression-and-balance, boss-fights"));

  json::Value r = skill_save_tool(skills_dir(), *json::parse("{\"name\":\" boss-fights \",\"description\":\"Use when bosses.\",\"body\":\"# B\"}"));
  EXPECT_FALSE(result_is_error(r));
  EXPECT_EQ(result_text(r), "Saved the skill boss-fights to " + (skills_dir() / "boss-fights.md").string() +
                                ". Every agent now sees it in the skill list.");
  EXPECT_EQ(result_text(skill_save_tool(std::nullopt, json::Value::object())), "this system has no per-user folder for skills");
  EXPECT_EQ(result_text(skill_save_tool(skills_dir(), *json::parse("{\"name\":5}"))), "the name is empty");

  EXPECT_EQ(delete_user_skill(skills_dir(), "planning").error().message, "planning is built in and cannot be deleted");
  EXPECT_EQ(delete_user_skill(skills_dir(), "dragons").error().message, "there is no skill of yours named dragons");
  EXPECT_EQ(delete_user_skill(std::nullopt, "boss-fights").error().message, "this system has no per-user folder for skills");
  EXPECT_TRUE(delete_user_skill(skills_dir(), "boss-fights"));
  EXPECT_EQ(list_skills().size(), 19u);
}

TEST_F(McpSkills, FilesThatAreNotSkillsAreLeftOut) {
  put("alpha.md", "# Alpha\nno front matter\n");
  put("beta.md", "---\r\nname: ignored\r\ndescription:  Use when beta. \r\n---\r\n\r\n# Beta\r\n");
  put("Capital.md", "# C");
  put("gamma.md.bak", "# G");
  put("delta.MD", "# D");
  put("planning.md", "# mine");
  put(".md", "# nothing");
  put("big.md", std::string(16941, 'x'));
  put("edge.md", std::string(16940, 'x'));
  put("broken.md", "# \xff\xfe");
  std::filesystem::create_directories(skills_dir() / "folder.md");
  EXPECT_EQ(names().size(), 22u);
  std::vector<Skill> skills = list_skills();
  EXPECT_EQ(skills[19].name, "alpha");
  EXPECT_EQ(skills[19].description, "");
  EXPECT_EQ(skills[19].body, "# Alpha\nno front matter");
  EXPECT_EQ(skills[20].name, "beta");
  EXPECT_EQ(skills[20].description, "Use when beta.");
  EXPECT_EQ(skills[20].body, "# Beta");
  EXPECT_EQ(skills[21].name, "edge");
}

TEST_F(McpSkills, ExportWritesEverySkillForOutsideAgents) {
  ASSERT_TRUE(save_skill(skills_dir(), "boss-fights", "Use when bosses.", "# Boss\n\nbody"));
  const auto out = dir_ / "out" / "skills";
  auto written = skills_export(list_skills(), out);
  ASSERT_TRUE(written);
  ASSERT_EQ(written->size(), 20u);
  EXPECT_EQ(written->front(), "halvern-planning");
  EXPECT_EQ(written->back(), "halvern-boss-fights");
  EXPECT_EQ(*read_file(out / "halvern-boss-fights" / "SKILL.md"),
            "---\nname: halvern-boss-fights\ndescription: Use when bosses.\n---\n\n# Boss\n\nbody\n");
  const std::string planning = *read_file(out / "halvern-planning" / "SKILL.md");
  EXPECT_TRUE(planning.starts_with("---\nname: halvern-planning\ndescription: Use when a request has more than one feature"));

  ASSERT_TRUE(write_file_atomic(dir_ / "blocked", "a file"));
  auto failed = skills_export(list_skills(), dir_ / "blocked");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().message.starts_with("could not make " + (dir_ / "blocked" / "halvern-planning").string() + ": "));
}

TEST_F(McpSkills, TheCommandLine) {
  auto run = [&](std::vector<std::string> args) {
    ProcessSpec spec{.program = HV_PLAY_PROGRAM, .args = std::move(args)};
    spec.env = {{"XDG_CONFIG_HOME", (dir_ / "config").string()}};
    auto r = run_captured(spec);
    EXPECT_TRUE(r);
    return *r;
  };
  ASSERT_TRUE(save_skill(skills_dir(), "boss-fights", "Use when bosses.", "# Boss"));
  CapturedRun listed = run({"skills"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out, skills_listing(list_skills()));
  EXPECT_EQ(listed.err, "");

  const auto out = dir_ / "exported";
  CapturedRun exported = run({"skills", "export", out.string(), "ignored"});
  EXPECT_EQ(exported.status, 0);
  EXPECT_TRUE(exported.out.starts_with("Wrote 20 skills to " + out.string() + ": halvern-planning, halvern-scene-building, "));
  EXPECT_TRUE(exported.out.ends_with(", halvern-boss-fights\n"));
  EXPECT_TRUE(std::filesystem::exists(out / "halvern-rpg-systems" / "SKILL.md"));

  ASSERT_TRUE(write_file_atomic(dir_ / "plain", "x"));
  CapturedRun failed = run({"skills", "export", (dir_ / "plain").string()});
  EXPECT_EQ(failed.status, 1);
  EXPECT_TRUE(failed.err.starts_with((dir_ / "plain").string() + ": could not make ")) << failed.err;

  for (auto args : std::vector<std::vector<std::string>>{{"skills", "list"}, {"skills", "export"}, {"skills", "show", "x"}}) {
    CapturedRun bad = run(args);
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.err.starts_with("Usage:\n")) << bad.err;
    EXPECT_NE(bad.err.find("halvern-play skills [export <dir>]"), std::string::npos);
  }
}

}  // namespace
}  // namespace hv::play
