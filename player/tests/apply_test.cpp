// Installing a ready stage, the relaunch and the start-up's clean-up.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "player/tests/update_fixture.h"
#include "player/update/apply.h"

namespace hv::player {
namespace {

namespace fs = std::filesystem;
using testing::payload_json;
using testing::read_test_file;
using testing::TempFolder;
using testing::TestFile;
using testing::TestKeys;
using testing::write_test_file;

using testing::kOwn;

// Runs the update installer against real folders and checks both sides afterwards. The fixture
// puts an old launcher and engine in the install folder, its stage helper writes release folders
// whose marker is a manifest signed with the fixture's key, and apply runs with that same key.
// Refusals must leave the installed programs as they were, and a failure halfway must put them
// back. The relaunch test starts a shell script in the launcher's place, and the last test covers
// what an earlier update left behind.
TEST(StageCandidates, NamesAndMarkers) {
  EXPECT_EQ(parse_release_name("20261119185625"), 20261119185625u);
  // One plus and leading zeros are accepted, so several folder names can stand for the same
  // release. The apply refuses such spellings later, when it compares the folder name with the
  // signed release.
  EXPECT_EQ(parse_release_name("+7"), 7u);
  EXPECT_EQ(parse_release_name("007"), 7u);
  // The largest 64-bit value still parses. One more, in the list below, is refused instead of
  // wrapping round to 0.
  EXPECT_EQ(parse_release_name("18446744073709551615"), UINT64_MAX);
  for (std::string_view bad : {"", "+", "-1", "++1", "1a", " 1", "18446744073709551616", "last-error.txt"})
    EXPECT_FALSE(parse_release_name(bad)) << bad;

  TempFolder dir;
  auto entry = [&](std::string name) { return fs::directory_entry(dir / name); };
  // "m" is no manifest, yet this folder is accepted below: a candidate is chosen by its name and
  // by having a marker, and the marker's content is checked only on apply.
  write_test_file(dir / "20261119185625" / "ready", "m");
  fs::create_directories(dir / "20261119185626" / "ready");
  write_test_file(dir / "20261119185627" / "x", "");
  // The link leads to a regular file, so a check that followed links would accept this folder.
  fs::create_symlink(dir / "20261119185625" / "ready", dir / "20261119185627" / "ready");
  // This name equals the running release. A candidate must be strictly newer, so ...625 passes and
  // ...624 does not.
  write_test_file(dir / "20261119185624" / "ready", "m");
  auto good = stage_candidate(entry("20261119185625"), kOwn);
  ASSERT_TRUE(good);
  EXPECT_EQ(good->release, 20261119185625u);
  EXPECT_EQ(good->path, dir / "20261119185625");
  EXPECT_FALSE(stage_candidate(entry("20261119185626"), kOwn)) << "a folder named ready";
  EXPECT_FALSE(stage_candidate(entry("20261119185627"), kOwn)) << "a link named ready";
  EXPECT_FALSE(stage_candidate(entry("20261119185624"), kOwn)) << "not newer";
  EXPECT_EQ(old_path("/a/halvernplay"), fs::path("/a/halvernplay.old"));
}

class ApplyStage : public ::testing::Test {
 public:
  // The root must stay declared before the two paths, because their initialisers use it.
  TempFolder root;
  fs::path install = root / "install", updates = root / "update";
  TestKeys keys;
  void SetUp() override {
    write_test_file(install / "halvernplay", "old launcher");
    write_test_file(install / "halvern-play", "old engine");
  }
  // A ready stage named `name` (its release by default) holding `files`.
  fs::path stage(std::uint64_t release, const std::vector<TestFile>& files, std::string name = {}) {
    // A different name lets a test build a folder that disagrees with the release signed inside
    // it.
    fs::path dir = updates / (name.empty() ? std::to_string(release) : name);
    for (const TestFile& f : files) write_test_file(dir / f.name, f.content);
    // The manifest describes `files` as passed in. A test that rewrites a program afterwards
    // therefore leaves a stage whose manifest still describes the first content.
    write_test_file(dir / "ready", keys.manifest(payload_json(release, files)));
    return dir;
  }
  Result<ApplyOutcome> apply() { return apply_staged_update(install, updates, kOwn, keys.key); }
  std::string text(std::string name) { return read_test_file(install / name); }
};

TEST_F(ApplyStage, NothingStagedWithoutAFolderOrACandidate) {
  // SetUp creates only the install folder, so the update folder does not exist yet. That is a
  // normal result and not an error.
  auto r = apply();
  ASSERT_TRUE(r);
  EXPECT_TRUE(std::holds_alternative<NothingStaged>(*r));
  // The stage is complete and signed, but its release equals the running one, so it is passed
  // over.
  stage(kOwn, {{"halvernplay", "x"}});
  EXPECT_TRUE(std::holds_alternative<NothingStaged>(apply().value()));
}

TEST_F(ApplyStage, TheNewestStageIsInstalledAndANewProgramAdded) {
  stage(kOwn + 1, {{"halvernplay", "one"}});
  fs::path newest = stage(kOwn + 2, {{"halvernplay", "two"}, {"halvern-agent", "agent"}});
  // The backup name is already taken. The apply has to replace this copy, or a rollback would
  // bring back the wrong launcher.
  write_test_file(install / "halvernplay.old", "a copy from an earlier update");
  auto r = apply();
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(std::get<Applied>(*r).release, kOwn + 2);
  EXPECT_EQ(text("halvernplay"), "two");
  EXPECT_EQ(text("halvernplay.old"), "old launcher");
  EXPECT_EQ(text("halvern-agent"), "agent");
  // There was no agent before, so there was nothing to back up.
  EXPECT_FALSE(fs::exists(install / "halvern-agent.old"));
  EXPECT_EQ(text("halvern-play"), "old engine");
  EXPECT_FALSE(fs::exists(newest));
  // The older stage is not touched here. Once the new release runs, it is no longer newer, and the
  // start-up's clean-up removes it.
  EXPECT_TRUE(fs::exists(updates / std::to_string(kOwn + 1)));
}

TEST_F(ApplyStage, EveryCheckRunsBeforeTheInstallFolderIsTouched) {
  struct Case {
    std::string what;
    // Returns the path that the installer should pick up. The loop needs it for the expected
    // message and to check that the stage was removed.
    std::function<fs::path(ApplyStage&)> make;
    std::string message;
  } cases[] = {
      {"marker tampered",
       [](ApplyStage& t) {
         fs::path s = t.stage(kOwn + 1, {{"halvernplay", "new"}});
         // The marker is still a regular file, so the folder stays a candidate and the failure
         // comes from reading the manifest.
         write_test_file(s / "ready", "{}");
         return s;
       },
       "update manifest: missing field `signed` at line 1 column 2"},
      {"signed by another key",
       [](ApplyStage& t) {
         fs::path s = t.stage(kOwn + 1, {{"halvernplay", "new"}});
         TestKeys other;
         // The payload is the same as the fixture's, so only the signature can give this stage
         // away.
         write_test_file(s / "ready", other.manifest(payload_json(kOwn + 1, {{"halvernplay", "new"}})));
         return s;
       },
       "update signature does not match"},
      {"leading zero", [](ApplyStage& t) { return t.stage(kOwn + 1, {{"halvernplay", "new"}}, "0" + std::to_string(kOwn + 1)); },
       "update folder does not match its release"},
      {"leading plus", [](ApplyStage& t) { return t.stage(kOwn + 1, {{"halvernplay", "new"}}, "+" + std::to_string(kOwn + 1)); },
       "update folder does not match its release"},
      {"wrong size",
       [](ApplyStage& t) {
         fs::path s = t.stage(kOwn + 1, {{"halvernplay", "new"}});
         // Four bytes where the manifest says three.
         write_test_file(s / "halvernplay", "new!");
         return s;
       },
       "staged halvernplay does not match the manifest"},
      {"wrong digest",
       [](ApplyStage& t) {
         fs::path s = t.stage(kOwn + 1, {{"halvernplay", "new"}, {"halvern-play", "eng"}});
         // "ENG" is as long as "eng", so the size matches and only the digest differs. The
         // launcher in this stage is intact, so the unchanged install folder shows that all
         // programs are checked before the first is moved.
         write_test_file(s / "halvern-play", "ENG");
         return s;
       },
       "staged halvern-play does not match the manifest"},
      {"missing file",
       [](ApplyStage& t) {
         fs::path s = t.stage(kOwn + 1, {{"halvernplay", "new"}});
         fs::remove(s / "halvernplay");
         return s;
       },
       (fs::path("STAGE") / "halvernplay").string() + ": No such file or directory"},
      // A link would be moved into the install folder as it is, pointing
      // at a file that may change after the check.
      {"staged program is a link",
       [](ApplyStage& t) {
         fs::path s = t.stage(kOwn + 1, {{"halvernplay", "new"}});
         // The target holds exactly the content the manifest describes. Size and digest would
         // match when read through the link, so the link itself has to be refused.
         write_test_file(t.root / "elsewhere" / "halvernplay", "new");
         fs::remove(s / "halvernplay");
         fs::create_symlink(t.root / "elsewhere" / "halvernplay", s / "halvernplay");
         return s;
       },
       "staged halvernplay is a link"},
      {"staged program is a folder",
       [](ApplyStage& t) {
         fs::path s = t.stage(kOwn + 1, {{"halvernplay", "new"}});
         fs::remove(s / "halvernplay");
         fs::create_directories(s / "halvernplay");
         return s;
       },
       "staged halvernplay is not a regular file"},
      {"stage folder is a link",
       [](ApplyStage& t) {
         // "elsewhere" does not parse as a release, so the link made below is the only candidate.
         fs::path real = t.stage(kOwn + 1, {{"halvernplay", "new"}}, "elsewhere");
         fs::path s = t.updates / std::to_string(kOwn + 1);
         fs::create_directory_symlink(real, s);
         return s;
       },
       "update folder is a link"},
  };
  for (const Case& c : cases) {
    fs::path s = c.make(*this);
    auto r = apply();
    ASSERT_FALSE(r) << c.what;
    std::string want = c.message;
    // The temporary folder is known only at run time, so the five letters of "STAGE" are swapped
    // for the real path: "STAGE/halvernplay: ..." becomes the stage's path followed by
    // "/halvernplay: ...".
    if (want.starts_with("STAGE")) want = s.string() + want.substr(5);
    EXPECT_EQ(r.error().message, want) << c.what;
    // A refused stage is deleted, so it does not fail again at each start. The loop relies on this
    // too, as the cases share one fixture and reuse release kOwn + 1.
    EXPECT_FALSE(fs::exists(s)) << c.what;
    EXPECT_EQ(text("halvernplay"), "old launcher") << c.what;
    EXPECT_FALSE(fs::exists(install / "halvernplay.old")) << c.what;
  }
}

TEST_F(ApplyStage, AFailedReplacementRollsBackAndKeepsTheStage) {
  // The agent is new to the folder; the engine's old copy cannot be cleared.
  fs::path s = stage(kOwn + 1, {{"halvernplay", "new"}, {"halvern-agent", "agent"}, {"halvern-play", "eng"}});
  // A folder with something in it cannot be removed as a single file can. The engine's backup step
  // fails, after the launcher has already been replaced.
  write_test_file(install / "halvern-play.old" / "blocker", "");
  auto r = apply();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with("clear " + (install / "halvern-play.old").string() + ": "))
      << r.error().message;
  EXPECT_EQ(text("halvernplay"), "old launcher");
  EXPECT_EQ(text("halvern-play"), "old engine");
  EXPECT_FALSE(fs::exists(install / "halvern-agent")) << "a program the release added is deleted again";
  // The rollback moves the backup back to its own name, so no .old file remains.
  EXPECT_FALSE(fs::exists(install / "halvernplay.old"));
  // With its marker still there, the folder remains a candidate for the next apply although a
  // program is now missing from it.
  EXPECT_TRUE(fs::exists(s / "ready"));
  EXPECT_TRUE(fs::exists(s / "halvern-play"));
  EXPECT_FALSE(fs::exists(s / "halvernplay")) << "moved out of the stage before the rollback";
  // The next apply of that stage fails its file check and removes it.
  EXPECT_TRUE(apply().error().message.ends_with(": No such file or directory"));
  EXPECT_FALSE(fs::exists(s));
}

// Another file system for the stage, so the rename fails and the copy runs.
fs::path other_device_folder(const fs::path& beside) {
  struct stat a{}, b{};
  // An empty path means that /dev/shm cannot be used or is on the same device as the test folder.
  // The caller then skips the test, since a rename would simply work.
  if (::stat(beside.c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev) return {};
  return fs::path("/dev/shm") / ("hv-player-" + std::to_string(::getpid()) + "-" + beside.filename().string());
}

TEST_F(ApplyStage, ACopyStandsInForARenameAcrossFileSystems) {
  fs::path other = other_device_folder(root.path);
  if (other.empty()) GTEST_SKIP() << "no second file system";
  // This folder lies outside the fixture's root, so the test clears it itself, here and at the
  // end.
  fs::remove_all(other);
  // Both stage() and apply() read this member, so the change redirects them together.
  updates = other;
  stage(kOwn + 1, {{"halvernplay", "new"}, {"halvern-play", "eng"}});
  // The engine's temporary copy cannot be made: its program goes back.
  fs::create_directories(install / "halvern-play.new" / "blocker");
  auto r = apply();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with("copy " + (install / "halvern-play").string() + ": ")) << r.error().message;
  EXPECT_EQ(text("halvernplay"), "old launcher");
  EXPECT_EQ(text("halvern-play"), "old engine");
  fs::remove_all(install / "halvern-play.new");
  fs::remove_all(other);
  // The stage is built anew so that the second attempt does not depend on what the failed one left
  // in it.
  stage(kOwn + 1, {{"halvernplay", "new"}, {"halvern-play", "eng"}});
  ASSERT_TRUE(apply());
  EXPECT_EQ(text("halvernplay"), "new");
  EXPECT_EQ(text("halvern-play"), "eng");
  EXPECT_FALSE(fs::exists(other / std::to_string(kOwn + 1)));
  fs::remove_all(other);
}

TEST(Relaunch, ArgumentsEndWithOneSkipUpdate) {
  TempFolder dir;
  fs::path out = dir / "args.txt";
  // The script writes to a .tmp file and renames it when done. The loop below waits only for the
  // file to exist, and so cannot read half-written output.
  write_test_file(dir / "halvernplay", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + out.string() + ".tmp'\nmv '" +
                                           out.string() + ".tmp' '" + out.string() + "'\n");
  fs::permissions(dir / "halvernplay", fs::perms::owner_all);
  // The first argument is the old program path and is dropped. In the third case both
  // `--skip-update` are taken out and one is added at the end, while `--skip-updates` stays
  // because only the exact word counts.
  struct Case {
    std::vector<std::string> args;
    std::string seen;
  } cases[] = {
      {{"/x/halvernplay", "--theme", "--skip-update"}, "--theme\n--skip-update\n"},
      {{"/x/halvernplay"}, "--skip-update\n"},
      {{"/x/halvernplay", "--skip-update", "--skip-updates", "--skip-update"}, "--skip-updates\n--skip-update\n"},
  };
  for (const Case& c : cases) {
    // Without this the wait would end at once on the previous case's output.
    fs::remove(out);
    ASSERT_TRUE(relaunch_launcher(dir.path, c.args));
    // The script writes its output in its own time, so this polls for up to 500 x 10 ms, or 5
    // seconds.
    for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(read_test_file(out), c.seen);
  }
  auto missing = relaunch_launcher(dir / "nowhere", {"p"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "start update: No such file or directory");
}

TEST(Leftovers, CopiesGoUnlessTheProgramIsMissingAndOldStagesGo) {
  TempFolder root;
  fs::path install = root / "install", updates = root / "update";
  write_test_file(install / "halvernplay", "new");
  write_test_file(install / "halvernplay.old", "old");
  // The program itself is missing, as after an update that stopped between backup and replacement.
  // This copy is the only engine left, so it must be renamed back and not deleted.
  write_test_file(install / "halvern-play.old", "the only engine");
  write_test_file(install / "halvern-agent", "agent");
  write_test_file(install / "other.old", "not ours");
  for (std::uint64_t r : {kOwn - 1, kOwn, kOwn + 1}) write_test_file(updates / std::to_string(r) / "ready", "m");
  // The plus sign parses, so this counts as release kOwn. It has no marker and is still removed:
  // old stages are recognised by name alone.
  write_test_file(updates / ("+" + std::to_string(kOwn)) / "x", "");
  write_test_file(updates / "last-error.txt", "e");
  // Neither this name nor last-error.txt parses as a release, so both stay.
  write_test_file(updates / "notes" / "x", "");
  clear_update_leftovers(install, updates, kOwn);
  EXPECT_FALSE(fs::exists(install / "halvernplay.old"));
  EXPECT_EQ(read_test_file(install / "halvernplay"), "new");
  EXPECT_EQ(read_test_file(install / "halvern-play"), "the only engine");
  EXPECT_FALSE(fs::exists(install / "halvern-play.old"));
  EXPECT_TRUE(fs::exists(install / "other.old"));
  EXPECT_FALSE(fs::exists(updates / std::to_string(kOwn - 1)));
  EXPECT_FALSE(fs::exists(updates / std::to_string(kOwn)));
  EXPECT_FALSE(fs::exists(updates / ("+" + std::to_string(kOwn))));
  EXPECT_TRUE(fs::exists(updates / std::to_string(kOwn + 1)));
  EXPECT_TRUE(fs::exists(updates / "last-error.txt"));
  EXPECT_TRUE(fs::exists(updates / "notes"));
}

}  // namespace
}  // namespace hv::player
