// The editor's unsaved work when a change on disk loads the scene again: it
// goes to the scene's autosave first, which the status answers as kept, and
// only when the reload would lose it.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/terrain/terrain.h"
#include "engine/terrain/terrain_build.h"
#include "play/tests/game_command_fixture.h"

namespace hv::play::testing {
namespace {

constexpr std::string_view kAutosave = ".halvern/autosave/scenes/main.json";
constexpr std::string_view kRenamed = R"({"entities": [{"name": "crate", "mesh": "cube"}]})";

// The position of the entity of that name in a scene's text, as JSON text.
std::string position_in(std::string_view scene, std::string_view name) {
  Result<json::Value> doc = json::parse(scene);
  const json::Value* entities = doc ? doc->find("entities") : nullptr;
  if (!entities) return "<no entities>";
  for (const json::Value& e : entities->items())
    if (json::string_member(e, "name") == name && e.find("position")) return json::to_text(*e.find("position"));
  return "<none>";
}

class KeptEdits : public GameCommandTest {
 public:
  void configure(engine::SimStart& start) override {
    start.start_paused = with_editor_;
    if (before_open_) before_open_(start);
  }
  void SetUp() override {
    GameCommandTest::SetUp();
    // Each poll scans the folder itself, rather than taking the watcher's
    // latest snapshot, which may not have seen the change yet.
    hooks.game->watch.watcher.reset();
  }

  // A case of its own: the game opened afresh, with or without the editor.
  void start_over(bool with_editor = true) {
    with_editor_ = with_editor;
    TearDown();
    SetUp();
  }

  // Another program writes the scene; its time is set apart from every
  // earlier one, so that the paused tick's poll sees the change.
  void change_on_disk(std::string_view text = kRenamed) {
    write("scenes/main.json", text);
    retime("scenes/main.json", -10 - changes_++);
    hooks.poll_file_changes(world.engine, world.exchange);
  }
  // Another program writes the scene, and no poll has seen it yet.
  void write_unseen(std::string_view text = kRenamed) {
    write("scenes/main.json", text);
    retime("scenes/main.json", -10 - changes_++);
  }
  // Another program writes back what the scene's file holds.
  void write_back_unseen() { write_unseen(on_disk("scenes/main.json")); }
  void move_box(std::string_view to = "[5, 0, 0]") { ok("set", R"({"name": "box", "position": )" + std::string(to) + "}"); }
  void move_crate(std::string_view to) { ok("set", R"({"name": "crate", "position": )" + std::string(to) + "}"); }
  // The editor's view moved and its fly speed changed: no edit of the scene.
  void look_around() { ok("camera", R"({"position": [4, 5, 6], "yaw": 30, "pitch": -10, "speed": 9})"); }
  void save() { ok("save_scene"); }
  void autosave() { ok("autosave", R"({"action": "save"})"); }
  json::Value autosave_action(std::string_view action) {
    return ok("autosave", R"({"action": ")" + std::string(action) + "\"}");
  }
  // Whether the autosave is one a reload kept, and offered as newer than the scene.
  bool kept() {
    const json::Value status = ok("autosave", R"({"action": "status"})");
    return status.find("kept")->as_bool() && status.find("newer")->as_bool();
  }
  // Whether the status of a kept autosave says the world is as its scene file holds it.
  bool unchanged() {
    const json::Value status = ok("autosave", R"({"action": "status"})");
    const json::Value* said = status.find("unchanged");
    return said && said->as_bool();
  }
  bool has_autosave() const { return fs::exists(project / std::string(kAutosave)); }
  // The box's edit kept by a change on disk (and offered, when `asked`),
  // then the crate moved: what an autosave that sets the kept edits aside meets.
  void kept_then_moved(bool asked) {
    move_box();
    change_on_disk();
    if (asked) EXPECT_TRUE(kept());
    ok("set", R"({"name": "crate", "position": [0, 2, 0]})");
  }
  // An earlier session's autosave, newer than the scene, as the editor's
  // question at its start finds it.
  void offer_earlier() {
    write(kAutosave, R"({"entities": [{"name": "earlier", "mesh": "cube"}]})");
    ASSERT_TRUE(ok("autosave", R"({"action": "status"})").find("newer")->as_bool());
  }
  // The names of the files beside the scene's autosave, in name order.
  std::vector<std::string> kept_files() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(project / ".halvern/autosave/scenes", ec)) {
      const std::string name = e.path().filename().string();
      if (name != "main.json") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // The game opened again on the same project, as at the next start.
  void start_again() {
    hooks.game.reset();
    engine::SimStart start;
    start.project_folder = project.string();
    configure(start);
    hooks.open_game(start);
    hooks.load_game(world.engine, world.exchange);
    hooks.game->watch.watcher.reset();
  }
  // The path of the edits set aside that an answer names as waiting, or "".
  static std::string waiting(const json::Value& answer) {
    const json::Value* aside = answer.find("kept_aside");
    return aside ? json::string_member(*aside, "path") : "";
  }
  std::string world_names() {
    std::string names;
    const json::Value list = ok("list");
    for (const json::Value& e : list.find("entities")->items())
      names += std::string(e.find("name")->as_string()) + " ";
    return names;
  }

  // A case that opens on a project of its own: changed, after the
  // fixture's files are written, before the game opens.
  // The world is empty, as a new run's is.
  void start_over_with(std::function<void(engine::SimStart&)> change) {
    before_open_ = std::move(change);
    hooks.game->clear_world(world.engine);
    start_over();
  }

  bool with_editor_ = true;
  std::function<void(engine::SimStart&)> before_open_;
  long changes_ = 0;
};

TEST_F(KeptEdits, AnEditLostToAChangeOnDiskIsKeptInTheAutosave) {
  move_box();
  change_on_disk();
  EXPECT_EQ(world_names(), "crate ") << "the world shows the file as it now is";
  ASSERT_TRUE(has_autosave());
  const std::string autosave = on_disk(kAutosave);
  EXPECT_NE(autosave.find("\"box\""), std::string::npos) << autosave;
  EXPECT_NE(autosave.find("5"), std::string::npos) << "the box where the edit moved it: " << autosave;
  EXPECT_TRUE(kept());

  // Restored, the edit is back, and it is unsaved work again: the next
  // change on disk keeps it once more.
  ok("autosave", R"({"action": "restore"})");
  EXPECT_EQ(world_names(), "box ");
  EXPECT_FALSE(kept()) << "a restored autosave is not offered again";
  change_on_disk();
  EXPECT_TRUE(kept());

  // Discarded, nothing is offered.
  ok("autosave", R"({"action": "discard"})");
  EXPECT_FALSE(has_autosave());
  EXPECT_FALSE(kept());
}

// The reload command loses no more than a change on disk does: the edits it
// would lose go to the autosave, on offer; with none, nothing is written.
TEST_F(KeptEdits, TheReloadCommandKeepsTheEditsItWouldLose) {
  ok("reload");
  EXPECT_FALSE(has_autosave());
  move_box();
  ok("reload");
  ASSERT_TRUE(has_autosave());
  EXPECT_EQ(position_in(on_disk(kAutosave), "box"), "[5.0,0.0,0.0]");
  EXPECT_TRUE(kept());
  EXPECT_TRUE(unchanged()) << "the world is the scene file's again";
}

// The status of a kept autosave says whether the world is still the one the
// reload loaded, so that the editor knows when nothing it holds is unsaved.
TEST_F(KeptEdits, AKeptAutosavesStatusSaysWhetherTheWorldIsStillTheFiles) {
  move_box();
  change_on_disk();
  ASSERT_TRUE(kept());
  EXPECT_TRUE(unchanged()) << "the world is the file's as the reload loaded it";
  look_around();
  EXPECT_TRUE(unchanged()) << "the view moved, no edit";
  ok("set", R"({"name": "crate", "position": [0, 2, 0]})");
  ASSERT_TRUE(kept());
  EXPECT_FALSE(unchanged()) << "an edit after the reload";
}

TEST_F(KeptEdits, TheEditorsOwnAutosaveIsNotTakenForAKeptOne) {
  move_box();
  change_on_disk();
  ASSERT_TRUE(kept());
  ok("autosave", R"({"action": "save"})");
  EXPECT_FALSE(kept());
}

// Saving the scene makes its autosave old and removes it, but not one the
// editor offers: the edits a reload kept there are not in the saved scene,
// and stay until the person restores or discards them.
TEST_F(KeptEdits, ASceneSaveLeavesAnAutosaveOnOffer) {
  kept_then_moved(true);
  save();
  ASSERT_TRUE(has_autosave()) << "the box's edit is only there";
  EXPECT_NE(on_disk(kAutosave).find("\"box\""), std::string::npos);
  ok("autosave", R"({"action": "restore"})");
  EXPECT_EQ(world_names(), "box ");

  // The editor's own autosave, offered to nobody, goes with the save.
  ok("autosave", R"({"action": "save"})");
  ASSERT_TRUE(has_autosave());
  save();
  EXPECT_FALSE(has_autosave());
}

// A save before the editor asked about the edits a reload kept: the saved
// scene is newer than they are, so they go beside the autosave, where the
// answers about it name them for the editor to offer, this run or the next.
TEST_F(KeptEdits, ASaveBeforeTheQuestionSetsKeptEditsAsideOnOffer) {
  constexpr std::string_view kBeside = ".halvern/autosave/scenes/main.kept.json";
  move_box();
  change_on_disk();
  save();
  EXPECT_EQ(position_in(on_disk(kBeside), "box"), "[5.0,0.0,0.0]") << "the kept edits";
  EXPECT_FALSE(has_autosave());
  const json::Value status = autosave_action("status");
  const json::Value* aside = status.find("kept_aside");
  ASSERT_TRUE(aside) << json::to_text(status);
  EXPECT_EQ(json::string_member(*aside, "path"), kBeside);
}

// Edits made while an autosave is on offer are autosaved too: the offered
// one is set aside, beside the new, and the answer says where; the game's
// next autosave, its own, sets nothing aside.
TEST_F(KeptEdits, AnAutosaveSetsTheOneOnOfferAside) {
  constexpr std::string_view kBeside = ".halvern/autosave/scenes/main.kept.json";
  kept_then_moved(true);
  const json::Value first = ok("autosave", R"({"action": "save"})");
  EXPECT_EQ(json::string_member(first, "set_aside"), kBeside);
  EXPECT_EQ(position_in(on_disk(kBeside), "box"), "[5.0,0.0,0.0]") << "the edits that were on offer";
  EXPECT_EQ(position_in(on_disk(kAutosave), "crate"), "[0.0,2.0,0.0]") << "the edits made since";
  ok("set", R"({"name": "crate", "position": [0, 3, 0]})");
  const json::Value second = ok("autosave", R"({"action": "save"})");
  EXPECT_FALSE(second.find("set_aside"));
  EXPECT_EQ(position_in(on_disk(kBeside), "box"), "[5.0,0.0,0.0]");
  EXPECT_EQ(position_in(on_disk(kAutosave), "crate"), "[0.0,3.0,0.0]");

  // Another offer, set aside in its turn, goes beside both: nothing kept is
  // written over.
  ok("set", R"({"name": "crate", "position": [0, 4, 0]})");
  change_on_disk();
  ASSERT_TRUE(kept());
  const json::Value third = ok("autosave", R"({"action": "save"})");
  EXPECT_EQ(json::string_member(third, "set_aside"), ".halvern/autosave/scenes/main.kept-2.json");
  EXPECT_EQ(position_in(on_disk(kBeside), "box"), "[5.0,0.0,0.0]") << "the first kept edits";
  EXPECT_EQ(position_in(on_disk(".halvern/autosave/scenes/main.kept-2.json"), "crate"), "[0.0,4.0,0.0]");
}

// The offer stands once set aside: Restore brings back the edits that were
// on offer, and the later edits' autosave goes beside; Discard drops the
// offered edits alone, and the autosave keeps the later ones.
TEST_F(KeptEdits, AnOfferSetAsideIsWhatRestoreAndDiscardWorkOn) {
  constexpr std::string_view kBeside = ".halvern/autosave/scenes/main.kept.json";
  constexpr std::string_view kLater = ".halvern/autosave/scenes/main.kept-2.json";
  for (const bool restore : {true, false}) {
    SCOPED_TRACE(restore ? "restore" : "discard");
    start_over();
    kept_then_moved(true);
    ASSERT_EQ(json::string_member(ok("autosave", R"({"action": "save"})"), "set_aside"), kBeside);
    if (restore) {
      ok("autosave", R"({"action": "restore"})");
      EXPECT_EQ(world_names(), "box ");
      EXPECT_EQ(position_in(on_disk(kAutosave), "box"), "[5.0,0.0,0.0]") << "the restored edits are the autosave";
      EXPECT_EQ(position_in(on_disk(kLater), "crate"), "[0.0,2.0,0.0]") << "the later edits, beside";
      EXPECT_FALSE(fs::exists(project / std::string(kBeside)));
    } else {
      ok("autosave", R"({"action": "discard"})");
      EXPECT_EQ(world_names(), "crate ");
      EXPECT_FALSE(fs::exists(project / std::string(kBeside))) << "the offered edits are gone";
      EXPECT_EQ(position_in(on_disk(kAutosave), "crate"), "[0.0,2.0,0.0]") << "the later edits stay";
    }
    // Either way the offer is over: the next autosave sets nothing aside.
    ok("set", R"({"name": ")" + std::string(restore ? "box" : "crate") + R"(", "position": [0, 9, 0]})");
    EXPECT_FALSE(ok("autosave", R"({"action": "save"})").find("set_aside"));
  }
}

// The autosave named by its own path is that file, though an offer stands
// set aside: a live session's member restores the host's scene written
// there (having kept its own world, it asks for no copy), and the editor
// discards its own autosave after an agent's change is taken back, the
// earlier session's offer left as it is.
TEST_F(KeptEdits, TheAutosaveNamedByItsPathIsThatFileWhateverOfferIsSetAside) {
  constexpr std::string_view kBeside = ".halvern/autosave/scenes/main.kept.json";
  for (const bool restore : {true, false}) {
    SCOPED_TRACE(restore ? "restore" : "discard");
    start_over();
    kept_then_moved(true);
    ASSERT_EQ(json::string_member(ok("autosave", R"({"action": "save"})"), "set_aside"), kBeside);
    const std::string offered = on_disk(kBeside);
    if (restore) {
      write(kAutosave, R"({"entities": [{"name": "host", "mesh": "cube"}]})");
      ok("set", R"({"name": "crate", "position": [0, 7, 0]})");
      const json::Value answer =
          ok("autosave", R"({"action": "restore", "path": ".halvern/autosave/scenes/main.json", "replaced_kept": true})");
      EXPECT_EQ(world_names(), "host ");
      EXPECT_FALSE(answer.find("set_aside")) << "the caller kept the world it replaced";
      EXPECT_EQ(kept_files(), std::vector<std::string>{"main.kept.json"});
    } else {
      const json::Value answer = ok("autosave", R"({"action": "discard", "path": ".halvern/autosave/scenes/main.json"})");
      EXPECT_TRUE(answer.find("discarded")->as_bool());
      EXPECT_FALSE(fs::exists(project / std::string(kAutosave)));
    }
    EXPECT_EQ(on_disk(kBeside), offered) << "the offer set aside stays";
  }
}

// A restore replaces the world: edits it holds that no file has yet (made
// since the start, or since the last autosave) go beside the autosave first,
// and the answer says where; a world that holds nothing new keeps nothing.
TEST_F(KeptEdits, ARestoreKeepsTheEditsItWouldReplace) {
  struct Case {
    const char* what;
    void (*before)(KeptEdits&);
    const char* restored;                 // the world's names once restored
    std::vector<std::string> files;       // the files beside the autosave after it
    std::string_view kept_in;             // where the replaced edits went; empty when nothing was kept
    const char* kept_name;                // the entity whose edit they hold
    const char* kept_at;
  };
  const Case cases[] = {
      {"an earlier session's autosave, restored before any edit",
       [](KeptEdits& t) { t.offer_earlier(); }, "earlier ", {}, "", "", ""},
      {"an earlier session's autosave, restored after the view moved only",
       [](KeptEdits& t) {
         t.offer_earlier();
         t.look_around();
       },
       "earlier ", {}, "", "", ""},
      {"an earlier session's autosave, restored after an edit no autosave has",
       [](KeptEdits& t) {
         t.offer_earlier();
         t.move_box();
       },
       "earlier ", {"main.kept.json"}, ".halvern/autosave/scenes/main.kept.json", "box", "[5.0,0.0,0.0]"},
      // The later edits' autosave goes beside, as before.
      {"an offer set aside, with no edit since the autosave that set it aside",
       [](KeptEdits& t) {
         t.kept_then_moved(true);
         t.autosave();
       },
       "box ", {"main.kept-2.json"}, "", "", ""},
      {"an offer set aside, with an edit since the autosave that set it aside",
       [](KeptEdits& t) {
         t.kept_then_moved(true);
         t.autosave();
         t.move_crate("[0, 6, 0]");
       },
       "box ", {"main.kept-2.json", "main.kept-3.json"}, ".halvern/autosave/scenes/main.kept-2.json", "crate",
       "[0.0,6.0,0.0]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_over();
    c.before(*this);
    const json::Value restored = ok("autosave", R"({"action": "restore"})");
    EXPECT_EQ(world_names(), c.restored);
    EXPECT_EQ(kept_files(), c.files);
    EXPECT_EQ(json::string_member(restored, "set_aside"), c.kept_in);
    if (!c.kept_in.empty()) {
      EXPECT_EQ(position_in(on_disk(c.kept_in), c.kept_name), c.kept_at) << "the replaced edits";
    }
  }
}

// Edits set aside beside the autosave are never left unseen: the status,
// and the answer to a restore or discard that ends an offer, name the first
// of them, with its time, for the editor to offer next.
TEST_F(KeptEdits, AnswersNameTheEditsSetAside) {
  constexpr std::string_view kBeside = ".halvern/autosave/scenes/main.kept.json";
  constexpr std::string_view kSecond = ".halvern/autosave/scenes/main.kept-2.json";
  struct Case {
    const char* what;
    json::Value (*answer)(KeptEdits&);
    std::string_view named;
  };
  const Case cases[] = {
      {"the next start, after the edits a reload kept went beside and the scene was saved",
       [](KeptEdits& t) {
         t.kept_then_moved(false);
         t.autosave();
         t.save();
         t.start_again();
         const json::Value status = t.autosave_action("status");
         EXPECT_FALSE(status.find("exists")->as_bool()) << "the autosave went with the save";
         return status;
       },
       kBeside},
      {"the discard of an earlier session's offer, with a reload's edits kept beside it",
       [](KeptEdits& t) {
         t.offer_earlier();
         t.move_box();
         t.change_on_disk();
         return t.autosave_action("discard");
       },
       kBeside},
      {"the restore of an offer set aside, whose later edits go beside",
       [](KeptEdits& t) {
         t.kept_then_moved(true);
         t.autosave();
         EXPECT_EQ(waiting(t.autosave_action("status")), "") << "the offer itself is not named";
         return t.autosave_action("restore");
       },
       kSecond},
      {"a discard with nothing beside", [](KeptEdits& t) { return t.autosave_action("discard"); },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_over();
    const json::Value answer = c.answer(*this);
    EXPECT_EQ(waiting(answer), c.named) << json::to_text(answer);
    if (const json::Value* aside = answer.find("kept_aside"); aside && !c.named.empty()) {
      const json::Value* time = aside->find("time");
      EXPECT_TRUE(time && time->is_number()) << json::to_text(answer);
    }
  }
}

// Restore and discard of edits set aside that the editor names work on that
// file alone: restored, it takes the autosave's place, and the autosave goes
// beside in its turn; discarded, it alone is gone.
TEST_F(KeptEdits, RestoreAndDiscardOfEditsSetAsideWorkOnThatFile) {
  constexpr std::string_view kBeside = ".halvern/autosave/scenes/main.kept.json";
  const std::string named = R"({"action": "%", "path": ".halvern/autosave/scenes/main.kept.json"})";
  const auto with = [&](std::string_view action) {
    std::string args = named;
    return args.replace(args.find('%'), 1, action);
  };
  for (const bool restore : {true, false}) {
    SCOPED_TRACE(restore ? "restore" : "discard");
    start_over();
    // An earlier session's autosave on offer, and a reload's edits beside it.
    offer_earlier();
    move_box();
    change_on_disk();
    ASSERT_EQ(position_in(on_disk(kBeside), "box"), "[5.0,0.0,0.0]");
    const std::string earlier = on_disk(kAutosave);
    if (restore) {
      const json::Value answer = ok("autosave", with("restore"));
      EXPECT_EQ(world_names(), "box ");
      EXPECT_EQ(position_in(on_disk(kAutosave), "box"), "[5.0,0.0,0.0]") << "the restored edits are the autosave";
      EXPECT_EQ(kept_files(), std::vector<std::string>{"main.kept-2.json"});
      EXPECT_EQ(on_disk(".halvern/autosave/scenes/main.kept-2.json"), earlier)
          << "the earlier session's autosave, beside in its turn";
      EXPECT_EQ(waiting(answer), ".halvern/autosave/scenes/main.kept-2.json");
    } else {
      const json::Value answer = ok("autosave", with("discard"));
      EXPECT_TRUE(answer.find("discarded")->as_bool());
      EXPECT_EQ(world_names(), "crate ");
      EXPECT_EQ(kept_files(), std::vector<std::string>{});
      EXPECT_EQ(on_disk(kAutosave), earlier) << "the autosave stays";
      EXPECT_EQ(waiting(answer), "");
    }
  }
}

// Only a file set aside beside the scene's own autosave can be named.
TEST_F(KeptEdits, OnlyEditsSetAsideCanBeNamed) {
  write(".halvern/autosave/scenes/other.kept.json", R"({"entities": []})");
  write(".halvern/autosave/scenes/main.kept-x.json", R"({"entities": []})");
  for (const char* path : {"scenes/main.json", ".halvern/autosave/scenes/other.kept.json",
                           ".halvern/autosave/scenes/main.kept-x.json", ".halvern/autosave/main.kept.json",
                           ".halvern/autosave/scenes/../scenes/main.kept.json"}) {
    SCOPED_TRACE(path);
    for (const char* action : {"restore", "discard"}) {
      json::Value args = json::Value::object();
      args.set("action", action);
      args.set("path", path);
      EXPECT_NE(failed("autosave", json::to_text(args)).find("names no edits set aside beside"), std::string::npos);
    }
  }
  EXPECT_EQ(world_names(), "box ");
  EXPECT_TRUE(fs::exists(project / "scenes/main.json"));
  EXPECT_EQ(kept_files(), (std::vector<std::string>{"main.kept-x.json", "other.kept.json"}));
}

// Edits a reload kept are not written over by an autosave that comes
// before the editor asked about them (quitting, or the Workshop's): they go
// beside.
TEST_F(KeptEdits, AnAutosaveBeforeTheQuestionSetsKeptEditsAside) {
  constexpr std::string_view kBeside = ".halvern/autosave/scenes/main.kept.json";
  kept_then_moved(false);
  EXPECT_EQ(json::string_member(ok("autosave", R"({"action": "save"})"), "set_aside"), kBeside);
  EXPECT_EQ(position_in(on_disk(kBeside), "box"), "[5.0,0.0,0.0]") << "the kept edits";
  EXPECT_EQ(position_in(on_disk(kAutosave), "crate"), "[0.0,2.0,0.0]");
}

// Edits a reload keeps after the offer was set aside are offered in its
// place: the status says where the set-aside one stays, and Restore brings
// back the kept edits, not the older ones.
TEST_F(KeptEdits, EditsKeptAfterAnOfferWasSetAsideAreOfferedInItsPlace) {
  constexpr std::string_view kBeside = ".halvern/autosave/scenes/main.kept.json";
  kept_then_moved(true);
  ASSERT_EQ(json::string_member(ok("autosave", R"({"action": "save"})"), "set_aside"), kBeside);
  ok("set", R"({"name": "crate", "position": [0, 6, 0]})");
  ok("reload");
  const json::Value status = ok("autosave", R"({"action": "status"})");
  EXPECT_TRUE(status.find("kept")->as_bool() && status.find("newer")->as_bool());
  EXPECT_EQ(json::string_member(status, "set_aside"), kBeside);
  ok("autosave", R"({"action": "restore"})");
  EXPECT_EQ(world_names(), "crate ");
  EXPECT_EQ(position_in(on_disk(kAutosave), "crate"), "[0.0,6.0,0.0]") << "the kept edits";
  EXPECT_EQ(position_in(on_disk(kBeside), "box"), "[5.0,0.0,0.0]") << "the older ones stay where they went";
}

// While an offer set aside stands the editor asks nothing: edits a reload
// keeps meanwhile go beside at the next autosave, and the band's Restore
// still brings back the offer it shows.
TEST_F(KeptEdits, EditsKeptWhileAnOfferSetAsideStandsGoBesideIt) {
  constexpr std::string_view kBeside = ".halvern/autosave/scenes/main.kept.json";
  constexpr std::string_view kLater = ".halvern/autosave/scenes/main.kept-2.json";
  kept_then_moved(true);
  ASSERT_EQ(json::string_member(ok("autosave", R"({"action": "save"})"), "set_aside"), kBeside);
  ok("set", R"({"name": "crate", "position": [0, 6, 0]})");
  ok("reload");
  ok("set", R"({"name": "crate", "position": [0, 7, 0]})");
  EXPECT_EQ(json::string_member(ok("autosave", R"({"action": "save"})"), "set_aside"), kLater);
  EXPECT_EQ(position_in(on_disk(kLater), "crate"), "[0.0,6.0,0.0]") << "the edits the reload kept";
  ok("autosave", R"({"action": "restore"})");
  EXPECT_EQ(world_names(), "box ") << "the offer the band shows";
  EXPECT_EQ(position_in(on_disk(kLater), "crate"), "[0.0,6.0,0.0]") << "still beside";
}

// Two reloads before the editor asks: the second's edits go beside the
// first's, which stay where the editor will find them.
TEST_F(KeptEdits, ASecondReloadKeepsItsEditsBesideTheFirsts) {
  constexpr std::string_view kBeside = ".halvern/autosave/scenes/main.kept.json";
  move_box();
  ok("reload");
  ok("set", R"({"name": "box", "position": [0, 3, 0]})");
  ok("reload");
  EXPECT_EQ(position_in(on_disk(kAutosave), "box"), "[5.0,0.0,0.0]") << "the first reload's";
  EXPECT_EQ(position_in(on_disk(kBeside), "box"), "[0.0,3.0,0.0]") << "the second's";
  EXPECT_TRUE(kept());
}

// An autosave on offer is not written over: the edits go beside it, and
// the errors say where. An older one the editor was never offered is.
TEST_F(KeptEdits, AnAutosaveOnOfferIsNotWrittenOver) {
  constexpr std::string_view kBeside = ".halvern/autosave/scenes/main.kept.json";
  const std::string earlier = R"({"entities": [{"name": "earlier", "mesh": "cube"}]})";
  write(kAutosave, earlier);
  retime(kAutosave, -100);
  move_box();
  change_on_disk();
  ASSERT_TRUE(kept()) << "an autosave older than the scene is not on offer";

  // The kept one is on offer now: the next reload keeps its edits beside it.
  ok("set", R"({"name": "crate", "position": [3, 0, 0]})");
  change_on_disk();
  EXPECT_EQ(position_in(on_disk(kAutosave), "box"), "[5.0,0.0,0.0]") << "the first edits, still on offer";
  EXPECT_EQ(position_in(on_disk(kBeside), "crate"), "[3.0,0.0,0.0]");
  EXPECT_NE(json::to_text(ok("errors")).find(std::string("kept in ") + std::string(kBeside)), std::string::npos);

  // An earlier session's, newer than the scene, as the editor's question at
  // its start finds it.
  ok("autosave", R"({"action": "discard"})");
  write(kAutosave, earlier);
  ASSERT_TRUE(ok("autosave", R"({"action": "status"})").find("newer")->as_bool());
  ok("set", R"({"name": "crate", "position": [4, 0, 0]})");
  change_on_disk();
  EXPECT_EQ(on_disk(kAutosave), earlier);
  EXPECT_EQ(position_in(on_disk(kBeside), "crate"), "[3.0,0.0,0.0]") << "the edits kept before stay";
  EXPECT_EQ(position_in(on_disk(".halvern/autosave/scenes/main.kept-2.json"), "crate"), "[4.0,0.0,0.0]");
  EXPECT_FALSE(kept()) << "the earlier one is not offered as kept";

  // Once restored it is this run's own: the next reload keeps the edits in it.
  ok("autosave", R"({"action": "restore"})");
  ok("set", R"({"name": "earlier", "position": [7, 0, 0]})");
  change_on_disk();
  EXPECT_TRUE(kept());
  EXPECT_EQ(position_in(on_disk(kAutosave), "earlier"), "[7.0,0.0,0.0]") << "the restored world with its edit";
}

// The autosave is the program's own file: a link planted where it goes is
// not followed out of the project, by the editor's autosave or a reload's.
TEST_F(KeptEdits, AutosavesFollowNoPlantedLink) {
  const fs::path outside = root_ / "outside";
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, project / ".halvern");
  EXPECT_NE(failed("autosave", R"({"action": "save"})"), "");
  move_box();
  change_on_disk();
  EXPECT_TRUE(fs::is_empty(outside)) << "nothing written through the link";
  EXPECT_NE(json::to_text(ok("errors")).find("could not be kept"), std::string::npos) << "the reload says so";
}

// Where the reload loses nothing, nothing is written.
TEST_F(KeptEdits, NothingIsKeptWhereNothingWouldBeLost) {
  struct Case {
    const char* what;
    bool with_editor;
    void (*before)(KeptEdits&);
  };
  const Case cases[] = {
      {"no edit since the scene loaded", true, [](KeptEdits&) {}},
      {"the edit saved", true,
       [](KeptEdits& t) {
         t.move_box();
         t.save();
       }},
      {"an edit undone by hand", true,
       [](KeptEdits& t) {
         t.move_box();
         t.move_box("[0, 0, 0]");
       }},
      {"the view moved only", true, [](KeptEdits& t) { t.look_around(); }},
      {"a game without an editor", false, [](KeptEdits& t) { t.move_box(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_over(c.with_editor);
    c.before(*this);
    change_on_disk();
    EXPECT_EQ(world_names(), "crate ");
    EXPECT_FALSE(has_autosave());
  }
}

// A save that finds the scene's file changed on disk since the game loaded
// or wrote it does not write over that change: it is the change the next
// poll loads, the edits it replaces kept as any change on disk keeps them.
// A file that only the game wrote, or one written back as the game last
// wrote it, is saved over as ever.
TEST_F(KeptEdits, ASaveDoesNotWriteOverAChangeOnDiskNotLoadedYet) {
  struct Case {
    const char* what;
    bool with_editor;
    void (*before)(KeptEdits&);
    bool saved;
    bool keeps_edits;  // the refused save's edits go to the autosave
  };
  const Case cases[] = {
      {"an edit, then another program's change", true,
       [](KeptEdits& t) {
         t.move_box();
         t.write_unseen();
       },
       false, true},
      {"no edit, then another program's change", true, [](KeptEdits& t) { t.write_unseen(); }, false, false},
      {"a game without an editor", false,
       [](KeptEdits& t) {
         t.move_box();
         t.write_unseen();
       },
       false, false},
      {"the file written back as the game last wrote it", true,
       [](KeptEdits& t) {
         t.move_box();
         t.save();
         t.move_box("[7, 0, 0]");
         t.write_back_unseen();
       },
       true, false},
      {"the game's own earlier save", true,
       [](KeptEdits& t) {
         t.move_box();
         t.save();
         t.move_box("[7, 0, 0]");
       },
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_over(c.with_editor);
    c.before(*this);
    if (c.saved) {
      save();
      EXPECT_EQ(position_in(on_disk("scenes/main.json"), "box"), "[7.0,0.0,0.0]");
      continue;
    }
    const std::string refused = failed("save_scene");
    EXPECT_TRUE(refused.starts_with("Not saved: scenes/main.json changed on disk since it was loaded or saved here"))
        << refused;
    EXPECT_EQ(refused.find("autosave") != std::string::npos, c.keeps_edits)
        << "says where the edits go only where they go there: " << refused;
    EXPECT_EQ(on_disk("scenes/main.json"), kRenamed) << "the other program's change stands";
    // The poll loads the change as it would have without the save.
    hooks.poll_file_changes(world.engine, world.exchange);
    EXPECT_EQ(world_names(), "crate ");
    EXPECT_EQ(has_autosave(), c.keeps_edits);
    if (c.keeps_edits) {
      EXPECT_TRUE(kept());
      EXPECT_EQ(position_in(on_disk(kAutosave), "box"), "[5.0,0.0,0.0]");
    }
    // Loaded, the file is the game's to save over again.
    move_crate("[0, 3, 0]");
    save();
    EXPECT_EQ(position_in(on_disk("scenes/main.json"), "crate"), "[0.0,3.0,0.0]");
  }
}

// Another program's change to another file, made just before a scene save
// and not polled yet, still loads at the next poll: the save takes only its
// own file's time as seen.
TEST_F(KeptEdits, AChangeToAnotherFileJustBeforeASaveStillLoads) {
  write("game.json", "{\"title\": \"Changed outside\"}");
  retime("game.json", -10);
  move_box();
  save();
  hooks.poll_file_changes(world.engine, world.exchange);
  EXPECT_EQ(hooks.game->manifest.title, "Changed outside");
}

// A peer's save that brings the file to what the world already shows (as
// in a live session) loses nothing: the world is not kept.
TEST_F(KeptEdits, AFileThatShowsTheWorldAsItIsKeepsNothing) {
  move_box();
  ok("save_scene", R"({"path": "scenes/copy.json"})");
  change_on_disk(on_disk("scenes/copy.json"));
  EXPECT_FALSE(has_autosave());
}

// Nor is the scene loaded again: its entities keep their ids, which the
// editor's undo steps name, and the next change on disk that differs loads.
TEST_F(KeptEdits, AFileThatShowsTheWorldAsItIsLoadsNothing) {
  const auto ids = [this] {
    std::string out;
    const json::Value list = ok("list");
    for (const json::Value& e : list.find("entities")->items()) out += json::to_text(*e.find("id")) + " ";
    return out;
  };
  move_box();
  const std::string before = ids();
  ok("save_scene", R"({"path": "scenes/copy.json"})");
  const std::string world = on_disk("scenes/copy.json");
  change_on_disk(world);
  EXPECT_EQ(ids(), before);
  // Nor when a file command (the Workshop's save, the agent's write) writes it.
  json::Value write = json::Value::object();
  write.set("path", "scenes/main.json");
  write.set("text", world);
  ok("write_file", json::to_text(write));
  EXPECT_EQ(ids(), before);
  EXPECT_EQ(world_names(), "box ");
  change_on_disk();
  EXPECT_EQ(world_names(), "crate ");
}

// A scene that does not load at the start is the scene in force all the
// same: the world made in its place autosaves where that scene's edits go,
// the file that did not load is not written over, not even after a restore,
// and the reload that reads the mended file offers the work back.
TEST_F(KeptEdits, ASceneThatDidNotLoadAtTheStartKeepsItsAutosaveAndItsFile) {
  const struct {
    const char* what;
    std::string_view text;
  } cases[] = {
      {"cut short", R"({"entities": [{"name": "box", "mesh": "cu)"},
      {"an unknown field", R"({"entities": [{"name": "box", "mesh": "cube", "parent": "crate"}]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start_over_with([&](engine::SimStart&) { write("scenes/main.json", c.text); });
    EXPECT_EQ(world_names(), "");
    ok("spawn", R"({"name": "made", "mesh": "cube"})");
    EXPECT_EQ(json::string_member(autosave_action("save"), "path"), kAutosave);
    ASSERT_TRUE(fs::is_directory(project / ".halvern/autosave")) << "the autosave folder is never written as a file";
    EXPECT_NE(on_disk(kAutosave).find("\"made\""), std::string::npos);

    const std::string refused = failed("save_scene");
    EXPECT_NE(refused.find("scenes/main.json did not load"), std::string::npos) << refused;
    EXPECT_EQ(on_disk("scenes/main.json"), c.text) << "the file that did not load is left as it is";
    ok("autosave", R"({"action": "restore"})");
    EXPECT_EQ(world_names(), "made ");
    EXPECT_NE(failed("save_scene").find("did not load"), std::string::npos) << "a restore does not mend the file";
    EXPECT_EQ(on_disk("scenes/main.json"), c.text);

    // Mended by another program, it loads, and the work is on offer.
    change_on_disk();
    EXPECT_EQ(world_names(), "crate ");
    EXPECT_TRUE(kept());
    EXPECT_NE(on_disk(kAutosave).find("\"made\""), std::string::npos);
    ok("autosave", R"({"action": "restore"})");
    EXPECT_EQ(world_names(), "made ");
    save();
    EXPECT_NE(on_disk("scenes/main.json").find("\"made\""), std::string::npos) << "the mended scene saves";
  }
}

// Once a file command (the Workshop's save) writes the world over the file
// that did not load, the file holds the world, and the scene saves.
TEST_F(KeptEdits, ASceneThatDidNotLoadSavesOnceItsFileHoldsTheWorld) {
  start_over_with([&](engine::SimStart&) { write("scenes/main.json", R"({"entities": [)"); });
  ok("spawn", R"({"name": "made", "mesh": "cube"})");
  ok("save_scene", R"({"path": "scenes/copy.json"})");
  EXPECT_NE(failed("save_scene").find("did not load"), std::string::npos);
  json::Value write = json::Value::object();
  write.set("path", "scenes/main.json");
  write.set("text", on_disk("scenes/copy.json"));
  ok("write_file", json::to_text(write));
  EXPECT_EQ(world_names(), "made ");
  ok("set", R"({"name": "made", "position": [0, 3, 0]})");
  save();
  EXPECT_EQ(position_in(on_disk("scenes/main.json"), "made"), "[0.0,3.0,0.0]");
}

// Where no scene file is, there is nothing to write over: the first save
// makes it, and the autosave before it goes to the scene's own place.
TEST_F(KeptEdits, AMissingSceneIsMadeByTheFirstSave) {
  start_over_with([&](engine::SimStart&) { fs::remove(project / "scenes/main.json"); });
  EXPECT_EQ(world_names(), "");
  ok("spawn", R"({"name": "made", "mesh": "cube"})");
  EXPECT_EQ(json::string_member(autosave_action("save"), "path"), kAutosave);
  save();
  EXPECT_NE(on_disk("scenes/main.json").find("\"made\""), std::string::npos);
  EXPECT_FALSE(has_autosave()) << "the saved scene makes its autosave old";
}

// A folder without a manifest, opened in the Workshop, has no scene:
// nothing autosaves, and nothing is written where the autosave folder goes.
TEST_F(KeptEdits, WithoutASceneThereIsNoAutosave) {
  start_over_with([&](engine::SimStart& start) {
    fs::remove(project / "game.json");
    fs::remove(project / "scenes/main.json");
    start.code_mode = true;
  });
  ASSERT_TRUE(hooks.game->no_manifest);
  ok("spawn", R"({"name": "made", "mesh": "cube"})");
  for (std::string_view action : {"save", "status", "restore", "discard"}) {
    const std::string refused = failed("autosave", R"({"action": ")" + std::string(action) + "\"}");
    EXPECT_NE(refused.find("no scene is in force"), std::string::npos) << action << ": " << refused;
  }
  EXPECT_FALSE(fs::exists(project / ".halvern/autosave"));
}

// An autosave an earlier build left as a plain file where the autosave
// folder goes stops no later autosave: it is moved beside the scene's
// autosave, kept as edits set aside that the offer names, and said.
TEST_F(KeptEdits, AnAutosaveLeftAsAFileWhereItsFolderGoesIsKeptAside) {
  constexpr std::string_view kStray = R"({"entities": [{"name": "stray", "mesh": "cube"}]})";
  constexpr std::string_view kKept = ".halvern/autosave/scenes/main.kept.json";
  const struct {
    const char* what;
    std::function<void()> meet;
    bool box_kept;
  } cases[] = {
      {"the editor's first question", [&] { autosave_action("status"); }, false},
      {"an autosave", [&] { move_box(); autosave(); }, true},
      {"a reload that keeps edits", [&] { move_box(); change_on_disk(); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start_over();
    write(".halvern/autosave", kStray);
    c.meet();
    EXPECT_EQ(on_disk(kKept), kStray);
    if (c.box_kept) {
      EXPECT_EQ(position_in(on_disk(kAutosave), "box"), "[5.0,0.0,0.0]");
    }
    EXPECT_EQ(waiting(autosave_action("status")), kKept);
    const std::string errors = json::to_text(ok("errors"));
    EXPECT_NE(errors.find(std::string("it is kept as ") + std::string(kKept)), std::string::npos) << errors;
    // It restores as any edits set aside do.
    ok("autosave", R"({"action": "restore", "path": ")" + std::string(kKept) + R"("})");
    EXPECT_EQ(world_names(), "stray ");
  }
}

// A scene with land, as the editor edits it: the brush work lies in no
// file's text, and a change on disk that loads the scene again drops it.
constexpr std::string_view kLand = R"({"terrain": {"size": 64, "spacing": 1, "height": 12, "erosion": 0,
  "layers": [{"color": "#336622"}, {"color": "#998855"}]},
  "entities": [{"name": "box", "mesh": "cube"}]})";
constexpr std::string_view kLandRenamed = R"({"terrain": {"size": 64, "spacing": 1, "height": 12, "erosion": 0,
  "layers": [{"color": "#336622"}, {"color": "#998855"}]},
  "entities": [{"name": "crate", "mesh": "cube"}]})";

class KeptLand : public KeptEdits {
 public:
  void configure(engine::SimStart& start) override {
    KeptEdits::configure(start);
    // Once: a start again finds the scene as the earlier session left it.
    if (on_disk("scenes/main.json") != kLand) write("scenes/main.json", kLand);
  }
  void SetUp() override {
    KeptEdits::SetUp();
    ASSERT_TRUE(land().desc);
  }
  engine::Terrain& land() { return world.engine.terrain; }
  // The heights once the land is built.
  std::vector<float> built() {
    engine::TerrainBuilder::wait_ready(land());
    EXPECT_TRUE(land().heights) << (land().messages.empty() ? "" : land().messages.back());
    return land().heights ? land().heights->heights : std::vector<float>{};
  }
  std::vector<float> splat() {
    engine::TerrainBuilder::wait_ready(land());
    return land().splat ? land().splat->weights : std::vector<float>{};
  }
  void sculpt(int x, std::string_view mode = "raise") {
    built();
    ok("sculpt", R"({"x": )" + std::to_string(x) + R"(, "z": 4, "mode": ")" + std::string(mode) +
                     R"(", "radius": 7, "strength": 1})");
  }
  void paint(int x) {
    built();
    ok("paint", R"({"x": )" + std::to_string(x) + R"(, "z": -6, "layer": 1, "radius": 8, "strength": 1})");
  }
  // The images a kept world's text names for its land, "" where it names none.
  std::string heightmap_in(std::string_view kept) const {
    Result<json::Value> scene = json::parse(on_disk(kept));
    const json::Value* terrain = scene ? scene->find("terrain") : nullptr;
    const json::Value* named = terrain ? terrain->find("heightmap") : nullptr;
    return named && named->is_string() ? std::string(named->as_string()) : "";
  }
  std::string first_splat_in(std::string_view kept) const {
    Result<json::Value> scene = json::parse(on_disk(kept));
    const json::Value* terrain = scene ? scene->find("terrain") : nullptr;
    const json::Value* named = terrain ? terrain->find("splat") : nullptr;
    if (!named || !named->is_array() || named->items().empty() || !named->items()[0].is_string()) return "";
    return std::string(named->items()[0].as_string());
  }
  bool exists(std::string_view relative) const { return fs::exists(project / std::string(relative)); }
  json::Value restore(std::string_view path = "") {
    if (path.empty()) return ok("autosave", R"({"action": "restore"})");
    return ok("autosave", R"({"action": "restore", "path": ")" + std::string(path) + R"("})");
  }
};

// Sculpting and painting lie in no file's text: a change on disk that loads
// the scene again keeps them, with images of their own, in the autosave
// (or beside the autosave on offer, whose images it leaves as they are),
// and a restore brings the land back as it was, unsaved again.
TEST_F(KeptLand, BrushWorkLostToAChangeOnDiskIsKeptWithItsImages) {
  struct Case {
    const char* what;
    bool offer_first;          // an autosave with land is on offer already
    bool by_reload_command;    // the reload command, not a change on disk
    std::string_view kept_in;  // where the brush work goes
    std::string_view images;   // the names of its images, to "-sculpt.exr"
  };
  const Case cases[] = {
      {"the autosave itself", false, false, kAutosave, ".halvern/autosave/terrain/main"},
      {"the autosave itself, by the reload command", false, true, kAutosave, ".halvern/autosave/terrain/main"},
      {"beside an autosave with land on offer", true, false, ".halvern/autosave/scenes/main.kept.json",
       ".halvern/autosave/terrain/main.kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_over();
    std::string offered_image;
    if (c.offer_first) {
      sculpt(-20, "lower");
      change_on_disk(kLandRenamed);
      ASSERT_TRUE(kept());
      offered_image = on_disk(".halvern/autosave/terrain/main-sculpt.exr");
      ASSERT_FALSE(offered_image.empty());
    }
    sculpt(10);
    paint(-10);
    const std::vector<float> heights = built(), weights = splat();
    if (c.by_reload_command)
      ok("reload");
    else
      change_on_disk(c.offer_first ? kLand : kLandRenamed);
    EXPECT_NE(built(), heights) << "the land is the file's again";
    EXPECT_FALSE(land().edited || land().painted);
    ASSERT_TRUE(exists(c.kept_in));
    EXPECT_EQ(heightmap_in(c.kept_in), std::string(c.images) + "-sculpt.exr");
    EXPECT_EQ(first_splat_in(c.kept_in), std::string(c.images) + "-splat-1.png");
    EXPECT_TRUE(exists(std::string(c.images) + "-sculpt.exr"));
    if (c.offer_first) {
      EXPECT_TRUE(on_disk(".halvern/autosave/terrain/main-sculpt.exr") == offered_image) << "the offer's land is as it was";
    } else {
      EXPECT_TRUE(kept());
      EXPECT_TRUE(unchanged()) << "the world is the file's";
    }

    restore(c.kept_in == kAutosave ? "" : c.kept_in);
    EXPECT_EQ(built(), heights) << "the sculpting, back";
    EXPECT_EQ(splat(), weights) << "the painting, back";
    EXPECT_TRUE(land().edited && land().painted) << "unsaved again";
  }
}

// A reload that cannot read its scene leaves the land as it stood, its
// brush work unsaved and the editor's: nothing is kept.
TEST_F(KeptLand, AReloadThatCannotReadItsSceneKeepsNoLand) {
  sculpt(10);
  const std::vector<float> heights = built();
  change_on_disk(R"({"terrain": {"size": 64,, "entities": []})");
  EXPECT_EQ(built(), heights);
  EXPECT_TRUE(land().edited);
  EXPECT_FALSE(has_autosave());
  EXPECT_FALSE(exists(".halvern/autosave/terrain/main-sculpt.exr"));
}

// The land's brush work is an edit the status counts: once the world holds
// some, it is no longer the one the reload that kept the edits loaded.
TEST_F(KeptLand, BrushWorkAfterAKeepingReloadIsUnsaved) {
  sculpt(10);
  change_on_disk(kLandRenamed);
  ASSERT_TRUE(kept());
  ASSERT_TRUE(unchanged());
  sculpt(-10);
  EXPECT_FALSE(unchanged());
}

// An autosave on offer whose land lies in the autosave's own images is set
// aside by the next autosave with those images, under names of their own
// that its text names, so that autosaves go on; Restore brings its land
// back, and the later work, set aside in its turn, keeps its own land too.
TEST_F(KeptLand, AnAutosaveSetsAnOfferWithLandAsideWithItsImages) {
  constexpr std::string_view kBeside = ".halvern/autosave/scenes/main.kept.json";
  constexpr std::string_view kLatest = ".halvern/autosave/scenes/main.kept-2.json";
  constexpr std::string_view kLater = ".halvern/autosave/scenes/main.kept-3.json";
  constexpr std::string_view kOwnImage = ".halvern/autosave/terrain/main-sculpt.exr";
  // An earlier session's autosave with land, on offer at this start.
  sculpt(10);
  const std::vector<float> earlier = built();
  autosave();
  const std::string earlier_image = on_disk(kOwnImage);
  start_again();
  ASSERT_TRUE(autosave_action("status").find("newer")->as_bool());

  sculpt(-10, "lower");
  const json::Value first = autosave_action("save");
  EXPECT_EQ(json::string_member(first, "set_aside"), kBeside);
  EXPECT_EQ(heightmap_in(kBeside), ".halvern/autosave/terrain/main.kept-sculpt.exr");
  EXPECT_TRUE(on_disk(".halvern/autosave/terrain/main.kept-sculpt.exr") == earlier_image) << "the offer's land";
  EXPECT_EQ(heightmap_in(kAutosave), kOwnImage);
  // The next autosave sets nothing aside, and writes over none of it.
  sculpt(-4, "lower");
  const std::vector<float> later = built();
  EXPECT_FALSE(autosave_action("save").find("set_aside"));
  EXPECT_TRUE(on_disk(".halvern/autosave/terrain/main.kept-sculpt.exr") == earlier_image);

  // The band's Restore: the offer's land is back; the work since the
  // autosave is kept beside, and so is the later autosave, with images of
  // its own, which the next autosave leaves alone.
  sculpt(15);
  const std::vector<float> latest = built();
  EXPECT_EQ(json::string_member(restore(), "set_aside"), kLatest);
  EXPECT_EQ(built(), earlier);
  EXPECT_EQ(kept_files(), (std::vector<std::string>{"main.kept-2.json", "main.kept-3.json"}));
  EXPECT_EQ(heightmap_in(kLater), ".halvern/autosave/terrain/main.kept-3-sculpt.exr");
  sculpt(20);
  autosave();
  restore(kLater);
  EXPECT_EQ(built(), later) << "the later autosave's land, as it was";
  restore(kLatest);
  EXPECT_EQ(built(), latest) << "the work since it, as it was";
}

// An autosave that fails after it set the offer aside puts it back, its land
// with it, still on offer: the next autosave sets it aside again rather than
// write over it.
TEST_F(KeptLand, AFailedAutosaveLeavesTheOfferWithItsLandOnOffer) {
  sculpt(10);
  const std::vector<float> earlier = built();
  autosave();
  start_again();
  ASSERT_TRUE(autosave_action("status").find("newer")->as_bool());
  sculpt(-10, "lower");
  paint(5);
  // Where the painting's image goes, a folder: that image cannot be written.
  const fs::path blocked = project / ".halvern/autosave/terrain/main-splat-1.png";
  fs::create_directories(blocked);
  EXPECT_NE(failed("autosave", R"({"action": "save"})"), "");
  EXPECT_EQ(kept_files(), std::vector<std::string>{});
  EXPECT_EQ(heightmap_in(kAutosave), ".halvern/autosave/terrain/main.kept-sculpt.exr") << "its land, where it went";

  fs::remove(blocked);
  EXPECT_EQ(json::string_member(autosave_action("save"), "set_aside"), ".halvern/autosave/scenes/main.kept.json");
  restore();
  EXPECT_EQ(built(), earlier);
}

}  // namespace
}  // namespace hv::play::testing
