// The sound, generate_sound and generate_music commands through the game's
// command routing, on a project folder of the test's own and an engine whose
// mixer renders offline: replies, the sounds made, and the files on disk.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "audio/engine/audio_engine.h"
#include "engine/commands/route.h"
#include "engine/sim/sim_start.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "play/commands/execute.h"
#include "play/commands/game_table.h"
#include "play/tests/game_fixture.h"
#include "platform/fs/files.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;
using engine::EngineCommandResult;
using testing::ProjectTest;

// Each command goes in as JSON text through route_engine_command, with the hooks' game commands
// behind it, and its outcome is compared in up to four places: the reply, the audio engine's names
// and voices, the game's sound_names and the project folder. The fixture opens the game, puts in
// the offline audio engine and then loads the game, in that order. A made sound passes through
// making, saving and playing, so a late refusal leaves the earlier steps standing. The tests lean
// on that order when they look for what a refused command left behind.
constexpr std::string_view kTone = R"({"wave": "sine", "freq": 440, "duration": 0.35})";

// world, frame and hooks belong to one test, so voice numbers, listed sounds and the watcher's
// state never pass from one test to the next.
class SoundCommands : public ProjectTest {
 protected:
  // The base set-up comes first because the project folder and write() come from it, and both JSON
  // files exist before the hooks are given the folder.
  void SetUp() override {
    ProjectTest::SetUp();
    write("game.json", "{}");
    write("scenes/main.json", "{}");
    engine::SimStart start;
    start.project_folder = project.string();
    hooks.open_game(start);
    // Assigned before load_game, so the load works on the engine the tests inspect; assigning it
    // afterwards would throw away whatever the load had put into the old one.
    world.engine.audio = audio::create_offline_audio_engine(48000);
    hooks.load_game(world.engine, world.exchange);
    // The tests read hooks.game without a check, and a fatal failure here keeps the test body from
    // running at all.
    ASSERT_TRUE(hooks.game);
  }

  EngineCommandResult run(std::string_view name, const std::string& args_text) {
    Result<json::Value> args = json::parse(args_text);
    EXPECT_TRUE(args) << args_text;
    // Hands the routing only the result part of the game's answer. No answer stays std::nullopt,
    // so a command the game does not take is not mistaken for one that failed.
    const engine::GameExecutor game = [&](engine::Engine& e, std::string_view n,
                                          const json::Value& a) -> std::optional<EngineCommandResult> {
      std::optional<engine::GameAnswer> answer = hooks.run_game_command(e, world.exchange, n, a);
      if (!answer) return std::nullopt;
      return std::move(answer->result);
    };
    return engine::route_engine_command(world.engine, frame, name, *args, hooks.commands(), &game);
  }
  // A wrong kind of result is recorded but does not stop the test, because the function has to
  // return a value; the message carries the command, its arguments and the failure text.
  json::Value ok(std::string_view name, const std::string& args) {
    EngineCommandResult r = run(name, args);
    EXPECT_EQ(r.kind, EngineCommandResult::Kind::Reply) << name << " " << args << ": " << r.text;
    return std::move(r.value);
  }
  std::string failed(std::string_view name, const std::string& args) {
    EngineCommandResult r = run(name, args);
    EXPECT_EQ(r.kind, EngineCommandResult::Kind::Failed) << name << " " << args;
    return r.text;
  }
  bool has_sound(std::string_view name) const {
    for (const std::string& n : world.engine.audio.sound_names())
      if (n == name) return true;
    return false;
  }
  std::string file(std::string_view relative) const { return read_file(project / std::string(relative)).value_or("<none>"); }

  // Members go in reverse order, so the hooks are destroyed before the world they were loaded
  // with.
  testing::World world;
  engine::FrameInfo frame;
  CommandHooks hooks;
};

TEST_F(SoundCommands, SoundRendersSavesAtomicallyAndAnswersItsShape) {
  const json::Value reply = ok("sound", R"({"name": "beep", "synth": )" + std::string(kTone) + "}");
  const fs::path saved = project / "sounds" / "beep.json";
  // 0.35 held in single precision and widened to double prints as 0.3499999940395355, which is why
  // the reply differs from the 0.35 kept in the saved file. The voice is null as nothing was asked
  // to play.
  EXPECT_EQ(json::to_text(reply), R"({"duration":0.3499999940395355,"name":"beep","saved":")" + saved.string() +
                                      R"(","voice":null})");
  EXPECT_TRUE(has_sound("beep"));
  // The description as given, pretty with sorted keys and a final line feed.
  EXPECT_EQ(file("sounds/beep.json"), "{\n  \"duration\": 0.35,\n  \"freq\": 440,\n  \"wave\": \"sine\"\n}\n");
  EXPECT_FALSE(fs::exists(project / "sounds" / "beep.json.tmp"));

  // Made again: one entry in the game's list; the project command lists it.
  ok("sound", R"({"name": "beep", "synth": {"wave": "square", "freq": 220, "duration": 0.1}})");
  // sound_names must hold a name once however often the sound is made; a plain append would give 2
  // here.
  EXPECT_EQ(std::count(hooks.game->sound_names.begin(), hooks.game->sound_names.end(), "beep"), 1);
  EXPECT_NE(file("sounds/beep.json").find("square"), std::string::npos);

  const json::Value played = ok("sound", R"({"name": "blip", "save": false, "play": true, "synth": )" +
                                             std::string(kTone) + "}");
  // The reply keeps its "saved" key when nothing is written and sets it to null, so find() gives a
  // value here and not a null pointer.
  EXPECT_TRUE(played.find("saved")->is_null());
  ASSERT_TRUE(played.find("voice")->is_integer());
  // The voice in the reply is the audio engine's own number for it, usable directly with
  // is_playing.
  EXPECT_TRUE(world.engine.audio.is_playing(played.find("voice")->number().u));
  EXPECT_FALSE(fs::exists(project / "sounds" / "blip.json"));
}

TEST_F(SoundCommands, RefusalsAnswerTheirTexts) {
  const std::string tone(kTone);
  struct Case {
    std::string_view cmd;
    std::string args;
    std::string error;
  };
  // Sixty-five letters are one too many; the call after the loop shows that 64 are taken. Rows
  // with a missing name, a name of the wrong type and a name with a bad character are kept apart
  // because the commands word them differently.
  const Case cases[] = {
      {"sound", R"({"synth": )" + tone + "}", "give \"name\": letters, digits, _ or -"},
      {"sound", R"({"name": 5, "synth": )" + tone + "}", "give \"name\": letters, digits, _ or -"},
      {"sound", R"({"name": ")" + std::string(65, 'a') + R"(", "synth": )" + tone + "}",
       "give \"name\": letters, digits, _ or -"},
      {"sound", R"({"name": "a"})", "give \"synth\": a sound description"},
      {"sound", R"({"name": "a", "synth": {"layers": []}})", "synth: bad synth description: missing `duration`"},
      {"generate_sound", R"({"kind": "coin"})", "give \"name\""},
      {"generate_sound", R"({"name": "a.b", "kind": "coin"})", "give \"name\": letters, digits, _ or -"},
      {"generate_sound", R"({"name": "a"})", "give \"kind\""},
      {"generate_music", R"({"name": 1, "kind": "menu"})", "give \"name\""},
      {"generate_music", R"({"name": "bed", "kind": 2})", "give \"kind\""},
      {"generate_music", R"({"name": "bed", "kind": "menu", "duration": 0})", "`duration` must be above 0"},
      {"generate_music", R"({"name": "bed", "kind": "menu", "duration": -3.5})", "`duration` must be above 0"},
      // The effect's kind is said lowered, the music's as given.
      {"generate_sound", R"({"name": "a", "kind": "Meow"})",
       "unknown sound kind meow; use click, confirm, cancel, hover, coin, pickup, powerup, hit, hurt, die, jump, land, "
       "footstep, explode, whoosh, laser, open, close, error, success, notify, blip, chirp"},
      {"generate_music", R"({"name": "a", "kind": "Polka"})",
       "unknown music kind Polka; use menu, explore, battle, victory, defeat, chill, tense"},
      // A description that is no object reaches the reader; one the renderer
      // refuses answers the renderer's text.
      {"sound", R"({"name": "a", "synth": "sine"})", "synth: invalid type: string \"sine\", expected struct SynthDesc"},
      {"sound", R"({"name": "a", "synth": {"wave": "sine", "freq": -5, "duration": 1}})",
       "synth: bad synth description: `freq` must be between 20 and 20000, got -5"},
  };
  for (const Case& c : cases) EXPECT_EQ(failed(c.cmd, c.args), c.error) << c.cmd << " " << c.args;
  // The rows all ran on one game, so these two checks cover the whole table: no refusal listed a
  // sound or so much as created the sounds folder.
  EXPECT_TRUE(hooks.game->sound_names.empty());
  EXPECT_FALSE(fs::exists(project / "sounds"));

  // Unsaved, so the only file that can appear in sounds/ afterwards is the one from the refused
  // play below.
  ok("sound", R"({"name": ")" + std::string(64, 'a') + R"(", "save": false, "synth": )" + tone + "}");
  // A later step's failure keeps the sound made and saved.
  EXPECT_EQ(failed("sound", R"({"name": "beep", "play": true, "bus": "loud", "synth": )" + tone + "}"),
            "sound: no bus \"loud\"; the buses are music, sfx, voice and ui");
  EXPECT_TRUE(has_sound("beep"));
  EXPECT_TRUE(fs::exists(project / "sounds" / "beep.json"));
}

// Where a save goes depends on what is on disk: a name that sounds.json already holds is written
// back there, and "saved" then names the bundle.
TEST_F(SoundCommands, ABundleEntryIsRewrittenInPlaceAndLinksOutAreRefused) {
  // Written after the game was loaded and with no reload, so the command has to find the entry in
  // the file itself.
  write("sounds.json", R"({"beep": {"wave": "sine", "duration": 1}, "other": {"duration": 2}})");
  const json::Value reply = ok("sound", R"({"name": "beep", "synth": )" + std::string(kTone) + "}");
  EXPECT_EQ(reply.find("saved")->as_string(), (project / "sounds.json").string());
  auto bundle = json::parse(file("sounds.json"));
  ASSERT_TRUE(bundle);
  // The entry is replaced whole, not merged: the old duration of 1 gives way to 0.35, while
  // "other" keeps its value.
  EXPECT_EQ(json::to_text(*bundle), R"({"beep":{"duration":0.35,"freq":440,"wave":"sine"},"other":{"duration":2}})");
  EXPECT_FALSE(fs::exists(project / "sounds" / "beep.json"));

  // sounds/ as a link out of the project: nothing is written through it.
  const fs::path outside = root_ / "outside";
  fs::create_directories(outside);
  // The link can only be made while sounds/ does not exist, or this call throws; the save into the
  // bundle has not created the folder.
  fs::create_directory_symlink(outside, project / "sounds");
  // Only the presence of a message is checked, not its wording.
  EXPECT_FALSE(failed("sound", R"({"name": "zap", "synth": )" + std::string(kTone) + "}").empty());
  EXPECT_TRUE(fs::is_empty(outside));
  // The refused save leaves the sound made and listed.
  EXPECT_TRUE(has_sound("zap"));
  EXPECT_EQ(hooks.game->sound_names, (std::vector<std::string>{"beep", "zap"}));
}

TEST_F(SoundCommands, SaveAndPlayActOnlyOnExactBooleansAndTheBusIsChosenByName) {
  struct Case {
    std::string options;
    bool saved;
    std::optional<audio::Bus> bus;  // none: not played
  };
  // Only true plays and only false skips the save. With "play": "yes", "save": 0 the sound stays
  // silent and is still saved, since neither value is a boolean and both defaults hold.
  const Case cases[] = {
      {R"("play": true)", true, audio::Bus::Sfx},
      {R"("play": true, "bus": "voice", "save": false)", false, audio::Bus::Voice},
      {R"("play": true, "bus": 3)", true, audio::Bus::Sfx},  // a bus that is no text is not read
      {R"("play": "yes", "save": 0)", true, std::nullopt},
      {R"("play": 1, "save": null)", true, std::nullopt},
      {R"("play": false, "save": false)", false, std::nullopt},
  };
  for (const Case& c : cases) {
    // Each row makes the same name again, so a file left by the row before would pass for this
    // row's save.
    fs::remove_all(project / "sounds");
    const json::Value reply = ok("sound", R"({"name": "beep", )" + c.options + R"(, "synth": )" + std::string(kTone) + "}");
    EXPECT_EQ(reply.find("saved")->is_string(), c.saved) << c.options;
    EXPECT_EQ(fs::exists(project / "sounds" / "beep.json"), c.saved) << c.options;
    const json::Value& voice = *reply.find("voice");
    // Fatal, because the voice's number is read below and a null has none.
    ASSERT_EQ(voice.is_integer(), c.bus.has_value()) << c.options;
    if (!c.bus) continue;
    const audio::PlayingSound& p = world.engine.audio.playing.at(voice.number().u);
    EXPECT_EQ(p.bus, *c.bus) << c.options;
    EXPECT_FALSE(p.positioned) << c.options;
  }
}

TEST_F(SoundCommands, MadeSoundsAreListedInOrderAndTheirSavesAreNotReloaded) {
  // Taken before any command, as the base for both comparisons: an unsaved sound must leave it
  // equal, a saved one must raise it.
  const uint64_t generation = hooks.game->watch.generation;
  ok("sound", R"({"name": "zeta", "save": false, "synth": )" + std::string(kTone) + "}");
  EXPECT_EQ(hooks.game->watch.generation, generation);  // nothing written, nothing to refresh
  ok("generate_sound", R"({"name": "Alpha", "kind": "coin"})");
  ok("sound", R"({"name": "beta", "synth": )" + std::string(kTone) + "}");
  EXPECT_GT(hooks.game->watch.generation, generation);
  // The watcher's snapshot already holds the files the commands wrote.
  EXPECT_TRUE(hooks.game->watch.snapshot.contains("sounds/beta.json"));
  EXPECT_TRUE(hooks.game->watch.snapshot.contains("sounds/Alpha.json"));
  // Made as zeta, Alpha, beta and listed as Alpha, beta, zeta: the list is sorted, not kept in the
  // order of making.
  EXPECT_EQ(json::to_text(*ok("project", "{}").find("sounds")), R"(["Alpha","beta","zeta"])");
}

// Needs no fixture, as it reads only the command table. The texts are compared whole, so a changed
// row in the table has to be changed here too.
TEST(SoundCommandRows, SummariesAndDescriptions) {
  struct Row {
    std::string_view name, args, about;
  };
  const Row rows[] = {
      {"sound",
       "name, synth (wave, freq, freq_end, duration, attack, decay, sustain, release, volume, layers), save? (default "
       "true), play? (default false)",
       "Make or replace a synthesized sound like sounds/*.json. Play it with play_sound(name) or the play command."},
      {"generate_sound",
       "name, kind (click|confirm|cancel|hover|coin|pickup|powerup|hit|hurt|die|jump|land|footstep|explode|whoosh|"
       "laser|open|close|error|success|notify|blip|chirp), seed?, save? (default true), play? (default false)",
       "Make a game SFX from a kind recipe and save it as sounds/<name>.json. Same result shape as sound. Prefer this "
       "over hand-written synth for common cues; use sound for one-offs."},
      {"generate_music",
       "name, kind (menu|explore|battle|victory|defeat|chill|tense), seed?, duration? (seconds, at most 30), save? "
       "(default true), play? (default false)",
       "Make a short loopable music bed as a synthesized sound. Play with play_sound(name, #{ loop: true, bus: "
       "\"music\" })."},
  };
  for (const Row& want : rows) {
    const engine::CommandRow* row = game_commands().find(want.name);
    // Fatal, since the row is dereferenced on the next lines.
    ASSERT_TRUE(row) << want.name;
    EXPECT_EQ(row->args, want.args) << want.name;
    EXPECT_EQ(row->about, want.about) << want.name;
  }
}

TEST_F(SoundCommands, GeneratorsAnswerKindSeedAndPlayOnTheirBus) {
  const json::Value coin = ok("generate_sound", R"({"name": "coin", "kind": "COIN", "seed": -5})");
  // The kind is matched without regard to case, yet the reply gives it back as it was written.
  EXPECT_EQ(coin.find("kind")->as_string(), "COIN");
  // A seed that is no whole number of 0 or more counts as 0: both -5 here and 1.5 below answer 0,
  // while 7 is kept.
  EXPECT_EQ(json::to_text(*coin.find("seed")), "0");
  EXPECT_EQ(ok("generate_sound", R"({"name": "coin", "kind": "coin", "seed": 1.5})").find("seed")->number().u, 0u);
  EXPECT_EQ(ok("generate_sound", R"({"name": "coin", "kind": "coin", "seed": 7})").find("seed")->number().u, 7u);
  EXPECT_TRUE(fs::exists(project / "sounds" / "coin.json"));
  EXPECT_TRUE(has_sound("coin"));

  struct Case {
    std::string args;
    audio::Bus bus;
  };
  // Music plays on the music bus unless the arguments name another; bus_hint says "music" in both
  // rows, even when the voice is on ui.
  const Case cases[] = {
      {R"({"name": "bed", "kind": "menu", "play": true})", audio::Bus::Music},
      {R"({"name": "bed", "kind": "menu", "play": true, "bus": "ui"})", audio::Bus::Ui},
  };
  for (const Case& c : cases) {
    const json::Value bed = ok("generate_music", c.args);
    EXPECT_EQ(bed.find("bus_hint")->as_string(), "music");
    ASSERT_TRUE(bed.find("voice")->is_integer()) << c.args;
    EXPECT_EQ(world.engine.audio.playing.at(bed.find("voice")->number().u).bus, c.bus) << c.args;
  }
  const json::Value long_bed = ok("generate_music", R"({"name": "long", "kind": "chill", "duration": 45, "save": false})");
  // A length over the limit is cut, 45 to 30, and not refused, unlike the lengths of 0 and below
  // in the refusal table.
  EXPECT_EQ(long_bed.find("duration")->as_double(), 30.0);
  EXPECT_TRUE(long_bed.find("saved")->is_null());
}

}  // namespace
}  // namespace hv::play
