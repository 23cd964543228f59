// Whole collaboration sessions the way the editor runs them: the real
// halvern-collab on 127.0.0.1 at a free port, an owner who hosts, a friend
// who joins with a code and gets a copy, and that copy resumed by the next
// editor opened on it.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "editor/collab/collab_client.h"
#include "editor/collab/collab_step.h"
#include "editor/collab/hosting.h"
#include "editor/tests/collab_fixture.h"
#include "net/tests/free_ports.h"
#include "platform/tests/scoped_env.h"
#include "platform/text/base64.h"

namespace hv::editor {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using Clock = std::chrono::steady_clock;

// One editor's client with the state the editor keeps beside it.
struct Editor {
  CollabClient client;
  std::optional<fs::path> game;
  bool resume_checked = false;
  std::vector<fs::path> opened;
  std::vector<CollabNotice> notices;
  // The system's text for why an editor on a copy does not start, as
  // starting the program gives it after the folder; empty when it starts.
  std::string open_failure;

  void frame() {
    CollabFrame f = poll_collab_client(client, game, resume_checked, [this](const fs::path& folder) -> Status {
      opened.push_back(folder);
      if (!open_failure.empty()) return fail(folder.string() + ": " + open_failure);
      return {};
    });
    notices.insert(notices.end(), f.notices.begin(), f.notices.end());
  }
};

// Runs frames of every editor until `done` or 20 seconds; false on time-out.
bool frames_until(std::initializer_list<Editor*> editors, const std::function<bool()>& done) {
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    for (Editor* e : editors) e->frame();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

class CollabSession : public ::testing::Test {
 protected:
  CollabSession() : root_("session") {
    env_.set("HOME", root_.path().string());
    env_.set("XDG_CONFIG_HOME", (root_.path() / "config").string());
    env_.set("XDG_DATA_HOME", (root_.path() / "data").string());
    port_ = net::testing::free_port_pair();
  }

  void SetUp() override { ASSERT_NE(port_, 0) << "no free pair of ports"; }

  void configure(CollabClient& c, std::string_view store) {
    c.program_path = HV_COLLAB_PROGRAM;
    c.store_folder = root_.path() / store;
    c.projects_folder = root_.path() / "Halvern Projects";
    c.host_data_folder = root_.path() / "server";
    c.bind_address = "127.0.0.1";
    c.port = port_;
  }

  // An owner hosting a small game and a member live on its copy.
  void go_live(Editor& owner, Editor& member) {
    const fs::path game = root_.path() / "owner" / "Demo";
    root_.write("owner/Demo/game.json", R"({"title":"Demo"})");
    root_.write("owner/Demo/scenes/main.json", "{}");
    configure(owner.client, "owner-store");
    owner.game = game;
    ASSERT_EQ(start_hosting(owner.client, game, "Demo"), std::nullopt);
    ASSERT_TRUE(frames_until({&owner}, [&] { return owner.client.phase == CollabPhase::Live; })) << owner.client.failure;
    owner.client.public_address = "127.0.0.1";
    make_code(owner.client);
    ASSERT_TRUE(frames_until({&owner}, [&] { return owner.client.invite.has_value(); }));
    Editor joiner;
    configure(joiner.client, "member-store");
    join_with_code(joiner.client, owner.client.invite->code, "Bo");
    ASSERT_TRUE(frames_until({&owner, &joiner}, [&] { return !joiner.opened.empty(); })) << joiner.client.failure;
    configure(member.client, "member-store");
    member.game = joiner.opened[0];
    ASSERT_TRUE(frames_until({&owner, &member}, [&] { return member.client.phase == CollabPhase::Live; }))
        << member.client.failure;
  }

  TempFolder root_;
  ScopedEnv env_;
  std::uint16_t port_ = 0;
};

TEST_F(CollabSession, HostJoinCopyResumeAndSyncLive) {
  const fs::path game = root_.path() / "owner" / "Demo";
  fs::create_directories(game);
  root_.write("owner/Demo/game.json", R"({"title":"Demo"})");
  root_.write("owner/Demo/scripts/main.luau", "function start() end\n");
  root_.write("owner/Demo/scenes/main.json", "{}");
  root_.write("owner/Demo/sounds/theme.ogg", std::string(17'000'000, 'o'));

  Editor owner;
  configure(owner.client, "owner-store");
  owner.client.display_name = "Ann";
  owner.game = game;
  ASSERT_EQ(start_hosting(owner.client, game, "Demo"), std::nullopt);
  EXPECT_EQ(owner.client.status, (CollabStatus{"Starting the server", false}));
  ASSERT_TRUE(frames_until({&owner}, [&] { return owner.client.phase != CollabPhase::Connecting; }))
      << owner.client.failure;
  ASSERT_EQ(owner.client.phase, CollabPhase::Live) << owner.client.failure;
  EXPECT_EQ(owner.client.status, (CollabStatus{"Hosting", false}));
  EXPECT_EQ(owner.client.role, SelfRole::Owner);

  owner.client.public_address = "127.0.0.1";
  make_code(owner.client);
  ASSERT_TRUE(frames_until({&owner}, [&] { return owner.client.invite.has_value(); }));
  EXPECT_EQ(owner.client.status, (CollabStatus{"Code made: it works once, for 24 hours", false}));
  const std::string code = owner.client.invite->code;

  // The friend joins with the code and gets a copy in Halvern Projects.
  Editor joiner;
  configure(joiner.client, "member-store");
  join_with_code(joiner.client, code, "Bo");
  ASSERT_TRUE(frames_until({&owner, &joiner}, [&] { return !joiner.opened.empty() || joiner.client.phase == CollabPhase::Failed; }))
      << joiner.client.failure;
  const fs::path copy = root_.path() / "Halvern Projects" / "Demo";
  ASSERT_EQ(joiner.opened, (std::vector<fs::path>{copy}));
  EXPECT_EQ(joiner.client.phase, CollabPhase::Idle);
  EXPECT_EQ(joiner.client.status, (CollabStatus{"Copied 3 files", false}));
  EXPECT_EQ(joiner.notices, (std::vector<CollabNotice>{{"Opened " + copy.string(), false}}));
  EXPECT_EQ(root_.read("Halvern Projects/Demo/scripts/main.luau"), "function start() end\n");
  EXPECT_EQ(root_.read("Halvern Projects/Demo/game.json"), R"({"title":"Demo"})");
  EXPECT_FALSE(fs::exists(copy / "sounds/theme.ogg"));

  // The editor opened on the copy resumes by itself and goes live.
  Editor member;
  configure(member.client, "member-store");
  member.game = copy;
  ASSERT_TRUE(frames_until({&owner, &member}, [&] {
    return member.client.phase == CollabPhase::Live || member.client.phase == CollabPhase::Failed;
  })) << member.client.failure;
  ASSERT_EQ(member.client.phase, CollabPhase::Live) << member.client.failure;
  EXPECT_EQ(member.client.mode, CollabMode::Resume);
  EXPECT_EQ(member.client.status, (CollabStatus{"Up to date: 0 files changed", false}));
  EXPECT_EQ(member.client.skipped_files,
            (std::vector<std::pair<std::string, std::uint64_t>>{{"sounds/theme.ogg", 17'000'000}}));
  ASSERT_TRUE(frames_until({&owner, &member}, [&] { return owner.client.members.size() == 2; }));
  EXPECT_EQ(owner.client.members[1].name, "Bo");

  // A script saved on one side reaches the other (how soon, the sync
  // benchmark measures).
  root_.write("owner/Demo/scripts/new.luau", "print('from Ann')\n");
  ASSERT_TRUE(frames_until({&owner, &member}, [&] { return root_.read("Halvern Projects/Demo/scripts/new.luau").has_value(); }));
  EXPECT_EQ(root_.read("Halvern Projects/Demo/scripts/new.luau"), "print('from Ann')\n");
  // What runs nothing goes the other way too.
  root_.write("Halvern Projects/Demo/scenes/bo.json", "{}");
  ASSERT_TRUE(frames_until({&owner, &member}, [&] { return root_.read("owner/Demo/scenes/bo.json").has_value(); }));

  // A member's code, scripts as much as Go, is refused while code edits are off.
  for (const char* path : {"scripts/bo.luau", "server/main.go"}) {
    member.client.status.reset();
    root_.write("Halvern Projects/Demo/" + std::string(path), "-- from Bo\n");
    ASSERT_TRUE(frames_until({&owner, &member}, [&] { return member.client.status && member.client.status->error; }));
    EXPECT_EQ(member.client.status, (CollabStatus{"The host did not take " + std::string(path) + ": code edits are off", true}));
    EXPECT_EQ(owner.client.status,
              (CollabStatus{"Refused Bo's change to " + std::string(path) + ": Allow Code Edits is off", true}));
    EXPECT_FALSE(fs::exists(game / path));
  }
  // Allowed, the next change of each is taken.
  owner.client.set_allow_code_edits(true);
  root_.write("Halvern Projects/Demo/server/main.go", "package main\n\nfunc main() {}\n");
  root_.write("Halvern Projects/Demo/scripts/bo.luau", "print('from Bo')\n");
  ASSERT_TRUE(frames_until({&owner, &member}, [&] {
    return fs::exists(game / "server/main.go") && root_.read("owner/Demo/scripts/bo.luau") == "print('from Bo')\n";
  }));
  EXPECT_TRUE(member.client.owner_allows_code_edits);

  // A delete travels too, and what it removed is kept on the other side.
  root_.write("Halvern Projects/Demo/scripts/new.luau", "print('edited by Bo')\n");
  ASSERT_TRUE(frames_until({&owner, &member}, [&] { return root_.read("owner/Demo/scripts/new.luau") == "print('edited by Bo')\n"; }));
  fs::remove(game / "scripts/new.luau");
  ASSERT_TRUE(frames_until({&owner, &member}, [&] { return !root_.read("Halvern Projects/Demo/scripts/new.luau"); }));

  // Stop Hosting: the member's room closes.
  stop_session(owner.client);
  EXPECT_EQ(owner.client.phase, CollabPhase::Idle);
  ASSERT_TRUE(frames_until({&member}, [&] { return member.client.phase == CollabPhase::Failed; }));
  EXPECT_EQ(member.client.failure, "the host stopped hosting");
}

// An editor that quits while hosting says it stops: its members hear that
// the host stopped hosting, not that its editor ended unexpectedly.
TEST_F(CollabSession, AnEditorThatQuitsWhileHostingStopsHostingForItsMembers) {
  auto owner = std::make_unique<Editor>();
  Editor member;
  ASSERT_NO_FATAL_FAILURE(go_live(*owner, member));
  owner.reset();
  ASSERT_TRUE(frames_until({&member}, [&] { return member.client.phase == CollabPhase::Failed; }));
  EXPECT_EQ(member.client.failure, "the host stopped hosting");
}

// An invite with one of its parts changed: its bytes are a version byte,
// the 32-byte certificate pin, the 16-byte secret and the address.
std::string altered_code(const std::string& code, std::size_t flipped_byte, std::string address = "") {
  std::string bytes = base64url_decode(code).value_or("");
  if (flipped_byte != 0) bytes[flipped_byte] = char(bytes[flipped_byte] ^ 1);
  if (!address.empty()) bytes = bytes.substr(0, 49) + address;
  return base64url_encode(bytes);
}

// A friend who first pastes codes that fail, each with its own message,
// then the good one: the copy arrives and opens, or, when the new editor
// does not start, says so where the Join dialog shows it and keeps saying
// it after the notice is gone.
TEST_F(CollabSession, JoinAfterFailedCodesOpensTheCopyOrSaysWhyNot) {
  const fs::path game = root_.path() / "owner" / "Demo";
  root_.write("owner/Demo/game.json", R"({"title":"Demo"})");
  root_.write("owner/Demo/scenes/main.json", "{}");
  Editor owner;
  configure(owner.client, "owner-store");
  owner.client.display_name = "Ann";
  owner.game = game;
  ASSERT_EQ(start_hosting(owner.client, game, "Demo"), std::nullopt);
  ASSERT_TRUE(frames_until({&owner}, [&] { return owner.client.phase == CollabPhase::Live; })) << owner.client.failure;
  owner.client.public_address = "127.0.0.1";

  struct Case {
    std::string open_failure;
    std::string copy_name;
  };
  const Case cases[] = {
      {"", "Demo"},
      {"No such file or directory", "Demo 2"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.copy_name);
    owner.client.invite.reset();
    make_code(owner.client);
    ASSERT_TRUE(frames_until({&owner}, [&] { return owner.client.invite.has_value(); }));
    const std::string code = owner.client.invite->code;

    Editor joiner;
    configure(joiner.client, "member-store");
    joiner.open_failure = k.open_failure;
    const std::pair<std::string, std::string> failing[] = {
        {altered_code(code, 5), "The host's certificate is not the one this code was made for; ask the host for a new code"},
        {altered_code(code, 40), "The host does not know this code; ask for a new one"},
        {altered_code(code, 0, "127.0.0.1:1"), "Cannot reach the host at 127.0.0.1:1: Connection refused"},
    };
    for (const auto& [bad, message] : failing) {
      join_with_code(joiner.client, bad, "Bo");
      ASSERT_TRUE(frames_until({&owner, &joiner}, [&] { return joiner.client.phase == CollabPhase::Failed; }));
      EXPECT_EQ(joiner.client.status, (CollabStatus{message, true}));
    }

    join_with_code(joiner.client, code, "Bo");
    ASSERT_TRUE(frames_until({&owner, &joiner}, [&] {
      return !joiner.opened.empty() || joiner.client.phase == CollabPhase::Failed;
    })) << joiner.client.failure;
    const fs::path copy = root_.path() / "Halvern Projects" / k.copy_name;
    EXPECT_EQ(joiner.opened, (std::vector<fs::path>{copy}));
    EXPECT_EQ(joiner.client.phase, CollabPhase::Idle);
    EXPECT_EQ(root_.read("Halvern Projects/" + k.copy_name + "/game.json"), R"({"title":"Demo"})");
    if (k.open_failure.empty()) {
      EXPECT_EQ(joiner.client.status, (CollabStatus{"Copied 2 files", false}));
      EXPECT_EQ(joiner.notices, (std::vector<CollabNotice>{{"Opened " + copy.string(), false}}));
    } else {
      EXPECT_EQ(joiner.notices, (std::vector<CollabNotice>{{copy.string() + ": " + k.open_failure, true}}));
      EXPECT_EQ(joiner.client.status,
                (CollabStatus{"The copy in " + copy.string() + " did not open: " + k.open_failure +
                                  ". Open that folder to carry on.",
                              true}));
    }
    // Nothing opens twice, and the status stays for the dialog to show.
    const std::optional<CollabStatus> status = joiner.client.status;
    for (int i = 0; i < 20; ++i) joiner.frame();
    EXPECT_EQ(joiner.opened.size(), 1u);
    EXPECT_EQ(joiner.client.status, status);
  }
}

}  // namespace
}  // namespace hv::editor
