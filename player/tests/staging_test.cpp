// The update task: downloading a release into its stage, the failure texts,
// and the whole run with its outcome, last-error.txt and relaunch.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/tests/fake_http_server.h"
#include "player/tests/update_fixture.h"
#include "player/toolchain/body_file.h"
#include "player/update/staging.h"

namespace hv::player {
namespace {

namespace fs = std::filesystem;
using net::testing::FakeReply;
using testing::payload_json;
using testing::read_test_file;
using testing::sha256_of;
using testing::TempFolder;
using testing::TestFile;
using testing::TestKeys;
using testing::write_test_file;

using testing::kOwn;
constexpr std::uint64_t kNew = kOwn + 1;

FakeReply file_reply(std::string body, int status = 200) {
  FakeReply r;
  r.status = status;
  r.headers = {{"Content-Type", "application/octet-stream"}};
  r.pieces = {std::move(body)};
  return r;
}

class UpdateDownload : public ::testing::Test {
 protected:
  net::testing::FakeHttpServer server;
  TempFolder root;
  TestKeys keys;
  UpdateProgress progress;

  UpdateJob job(const std::vector<TestFile>& files) {
    UpdateJob j;
    j.base_url = server.url() + "//";
    j.update_dir = root / "update";
    j.install_dir = root / "install";
    std::string text = payload_json(kNew, files);
    j.payload = parse_payload(text).value();
    j.manifest_text = keys.manifest(text);
    j.args = {(root / "install" / "halvernplay").string(), "--theme", "light"};
    j.own_release = kOwn;
    j.update_key = keys.key;
    return j;
  }
  fs::path stage() { return root / "update" / std::to_string(kNew); }
  std::string url(std::string name) { return server.url() + "/v1/client/linux-x86_64/files/" + name; }
};

TEST_F(UpdateDownload, FilesLandInTheStageWithTheMarkerLast) {
  UpdateJob j = job({{"halvernplay", "launcher bytes"}, {"halvern-agent", "agent"}});
  // A stage left by an interrupted run, with a folder where the marker goes.
  write_test_file(stage() / "stray", "x");
  fs::create_directories(stage() / "ready");
  j.payload.files[0].sha256 = sha256_of("launcher bytes");
  for (char& c : j.payload.files[0].sha256) c = static_cast<char>(std::toupper(c));
  server.push(file_reply("launcher bytes"));
  server.push(file_reply("agent"));
  ASSERT_TRUE(download_update_files(j, progress));
  EXPECT_EQ(read_test_file(stage() / "ready"), j.manifest_text);
  EXPECT_EQ(read_test_file(stage() / "halvernplay"), "launcher bytes");
  EXPECT_FALSE(fs::exists(stage() / "stray"));
  EXPECT_TRUE((fs::status(stage() / "halvern-agent").permissions() & fs::perms::owner_exec) != fs::perms::none);
  EXPECT_EQ(progress.total.load(), 19u);
  EXPECT_EQ(progress.downloaded.load(), 19u);
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/v1/client/linux-x86_64/files/halvernplay");
  EXPECT_EQ(seen[1].target, "/v1/client/linux-x86_64/files/halvern-agent");
  EXPECT_EQ(seen[0].header("User-Agent"), "HalvernPlay/0.1");
}

TEST_F(UpdateDownload, AReadyStageIsUsedWithoutARequest) {
  UpdateJob j = job({{"halvernplay", "abc"}, {"halvern-play", "defg"}});
  write_test_file(stage() / "ready", "earlier");
  ASSERT_TRUE(download_update_files(j, progress));
  EXPECT_EQ(progress.total.load(), 7u);
  EXPECT_EQ(progress.downloaded.load(), 0u);
  EXPECT_EQ(read_test_file(stage() / "ready"), "earlier");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdateDownload, EveryFailureLeavesNoStage) {
  struct Case {
    std::string what;
    std::function<void(UpdateJob&)> setup;
    std::string message;  // or its beginning, when it ends with ": "
  } cases[] = {
      {"404", [&](UpdateJob&) { server.push(file_reply("nope", 404)); }, "GET " + url("halvernplay") + ": HTTP 404"},
      {"digest",
       [&](UpdateJob&) { server.push(file_reply("other")); },
       "update file halvernplay: SHA-256 mismatch (wanted " + sha256_of("launcher") + ", got " + sha256_of("other") +
           ")"},
      {"size",
       [&](UpdateJob& j) {
         j.payload.files[0].size = 9;
         server.push(file_reply("launcher"));
       },
       "update file halvernplay has the wrong size"},
      {"cut off",
       [&](UpdateJob&) {
         FakeReply r = file_reply("laun");
         r.missing = 4;
         server.push(r);
       },
       "update file halvernplay: download read: "},
      {"second file",
       [&](UpdateJob&) {
         server.push(file_reply("launcher"));
         server.push(file_reply("", 500));
       },
       "GET " + url("halvern-play") + ": HTTP 500"},
      {"stage cannot be made",
       [&](UpdateJob& j) {
         j.update_dir = root / "a-file";
         write_test_file(j.update_dir, "");
       },
       "update folder: "},
  };
  for (const Case& c : cases) {
    UpdateJob j = job({{"halvernplay", "launcher"}, {"halvern-play", "engine"}});
    // A stage left without its marker goes before the new download.
    c.setup(j);
    auto r = download_update_files(j, progress);
    ASSERT_FALSE(r) << c.what;
    std::string want = c.message;
    if (want.ends_with(": "))
      EXPECT_TRUE(r.error().message.starts_with(want)) << c.what << ": " << r.error().message;
    else
      EXPECT_EQ(r.error().message, want) << c.what;
    EXPECT_FALSE(fs::exists(stage())) << c.what;
  }
  server.stop();
  auto refused = download_update_files(job({{"halvernplay", "x"}}), progress);
  EXPECT_TRUE(refused.error().message.starts_with("GET " + url("halvernplay") + ": ")) << refused.error().message;
}

TEST_F(UpdateDownload, TheByteLimitAllowsExactly200MiB) {
  // In memory, where flushing 200 MiB to disk costs nothing.
  fs::path shm = fs::path("/dev/shm") / ("hv-player-limit-" + std::to_string(::getpid()));
  if (!fs::is_directory("/dev/shm")) shm = root / "shm";
  const std::string mib(1 << 20, 'b');
  for (std::size_t extra : {0, 1}) {
    // The body as 200 pieces of 1 MiB and `extra` bytes more.
    net::testing::FakeReply reply = file_reply(std::string(extra, 'b'));
    reply.pieces.insert(reply.pieces.begin(), 200, mib);
    crypto_hash_sha256_state hash;
    crypto_hash_sha256_init(&hash);
    for (const std::string& piece : reply.pieces)
      crypto_hash_sha256_update(&hash, reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&hash, digest);
    UpdateJob j = job({{"halvernplay", "x"}});
    j.payload.files[0] = {"halvernplay", 209'715'200 + extra, sha256_hex(digest)};
    j.update_dir = shm;
    fs::path staged = shm / std::to_string(kNew);
    server.push(std::move(reply));
    auto r = download_update_files(j, progress);
    if (extra == 0) {
      EXPECT_TRUE(r) << r.error().message;
      EXPECT_EQ(fs::file_size(staged / "halvernplay"), 209'715'200u);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, "update file halvernplay: file is over the 209715200 byte limit");
      EXPECT_FALSE(fs::exists(staged));
    }
    fs::remove_all(shm);
  }
}

// The whole task; the release's launcher is a script that notes its arguments.
class UpdateTask : public UpdateDownload {
 protected:
  fs::path noted = root / "relaunched.txt";
  std::string launcher_script(std::string tag) {
    return "#!/bin/sh\n# " + tag + "\necho \"$@\" > '" + noted.string() + ".tmp'\nmv '" + noted.string() + ".tmp' '" +
           noted.string() + "'\n";
  }
  std::string wait_noted() {
    for (int i = 0; i < 500 && !fs::exists(noted); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return read_test_file(noted);
  }
  UpdateOutcome run(UpdateJob j) {
    auto queue = std::make_shared<OutcomeQueue>();
    auto shared = std::make_shared<UpdateProgress>();
    run_update_task(std::move(j), shared, queue);
    auto got = queue->try_recv();
    EXPECT_TRUE(got.has_value());
    EXPECT_TRUE(queue->closed());
    EXPECT_FALSE(queue->try_recv().has_value()) << "exactly one outcome";
    return got.value_or(fail("no outcome"));
  }
};

TEST_F(UpdateTask, SuccessInstallsAndRelaunchesTheNewLauncher) {
  std::string fresh = launcher_script("new");
  write_test_file(root / "install" / "halvernplay", launcher_script("old"));
  fs::permissions(root / "install" / "halvernplay", fs::perms::owner_all);
  write_test_file(root / "update" / "last-error.txt", "an old failure");
  server.push(file_reply(fresh));
  UpdateOutcome r = run(job({{"halvernplay", fresh}}));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(read_test_file(root / "install" / "halvernplay"), fresh);
  EXPECT_EQ(wait_noted(), "--theme light --skip-update\n");
  EXPECT_EQ(read_test_file(root / "update" / "last-error.txt"), "an old failure");
  EXPECT_FALSE(fs::exists(stage()));
}

TEST_F(UpdateTask, AFailureIsNotedAndTheOldLauncherStarted) {
  write_test_file(root / "install" / "halvernplay", launcher_script("old"));
  fs::permissions(root / "install" / "halvernplay", fs::perms::owner_all);
  server.push(file_reply("x", 404));
  UpdateOutcome r = run(job({{"halvernplay", "new"}}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "GET " + url("halvernplay") + ": HTTP 404");
  EXPECT_EQ(read_test_file(root / "update" / "last-error.txt"), r.error().message);
  EXPECT_EQ(wait_noted(), "--theme light --skip-update\n");
}

TEST_F(UpdateTask, AFailedRelaunchReplacesTheOutcomeButNotTheNote) {
  server.push(file_reply("x", 404));
  UpdateOutcome r = run(job({{"halvernplay", "new"}}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "start update: No such file or directory");
  EXPECT_EQ(read_test_file(root / "update" / "last-error.txt"), "GET " + url("halvernplay") + ": HTTP 404");
}

TEST_F(UpdateTask, AStageThatIsNotNewerIsNotFound) {
  // The job's release is taken as not newer by the apply: it reports
  // nothing staged, and the task says so.
  UpdateJob j = job({{"halvernplay", "new"}});
  j.own_release = kNew;
  write_test_file(stage() / "ready", "m");
  UpdateOutcome r = run(std::move(j));
  ASSERT_FALSE(r);
  EXPECT_EQ(read_test_file(root / "update" / "last-error.txt"), "the downloaded update was not found");
}

}  // namespace
}  // namespace hv::player
