// The collaboration wire: invite codes, send lines and relayed lines; the
// server's store of projects, members and invites.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "net/server/collab_projects.h"
#include "net/wire/collab_wire.h"
#include "platform/fs/files.h"

namespace hv::net {
namespace {

namespace fs = std::filesystem;

TEST(InviteCode, CarriesAddressPinAndSecretAndRefusesAnythingElse) {
  const InviteCode code{"[fe80::1]:7780", std::string(64, 'a'), "0123456789abcdef0123456789abcdef"};
  const std::string text = invite_code_text(code);
  EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  EXPECT_EQ(read_invite_code(text), code);
  for (const std::string& bad : {std::string(), std::string("not a code!"), text.substr(0, 40), text + "=",
                                 invite_code_text({"no port", code.pin, code.secret}),
                                 invite_code_text({"host:", code.pin, code.secret})}) {
    EXPECT_EQ(read_invite_code(bad), std::nullopt) << bad;
  }
}

TEST(CollabWire, SendLinesKeepThePayloadAsWrittenAndTheServerWritesTheSender) {
  struct Case {
    const char* line;
    const char* tag;
    std::optional<std::string> data;
    std::optional<std::uint64_t> to;
  };
  const Case cases[] = {
      {R"({"data":{"kind":"x","v":1},"op":"send"})", "op", R"({"kind":"x","v":1})", std::nullopt},
      {R"({"to":4, "data": { "a" : [1, 2] } ,"type":"send"})", "type", R"({ "a" : [1, 2] })", 4},
      {R"({"data":{"kind":"x"},"op":"send","to":-1})", "op", std::nullopt, std::nullopt},
      {R"({"data":"text","op":"send"})", "op", std::nullopt, std::nullopt},
      {R"({"op":"send"})", "op", std::nullopt, std::nullopt},
      {R"({"data":{},"op":"join"})", "op", std::nullopt, std::nullopt},
      {R"({"data":{},"type":"send"})", "op", std::nullopt, std::nullopt},
      {R"({"data":{},"op":"send"} x)", "op", std::nullopt, std::nullopt},
      // A line must open as an object; its first character is never skipped.
      {"", "op", std::nullopt, std::nullopt},
      {R"(["data":{},"op":"send"})", "op", std::nullopt, std::nullopt},
      {R"(x"data":{},"op":"send"})", "op", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto send = read_send_line(c.line, c.tag);
    ASSERT_EQ(send.has_value(), c.data.has_value());
    if (!send) continue;
    EXPECT_EQ(std::string(send->data), *c.data);
    EXPECT_EQ(send->to, c.to);
  }
  EXPECT_EQ(collab_send_line({R"({"k":1})", 7}), R"({"data":{"k":1},"to":7,"type":"send"})");
  EXPECT_EQ(collab_send_line({R"({"k":1})", std::nullopt}), R"({"data":{"k":1},"type":"send"})");
  EXPECT_EQ(collab_msg_line(3, "own\"er", R"({"k":1})"), R"({"data":{"k":1},"from":3,"role":"own\"er","type":"msg"})");
}

class ProjectStore : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("hv-collab-store-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  CollabProjects open() {
    auto store = CollabProjects::open(dir_ / "projects.json");
    EXPECT_TRUE(store) << (store ? "" : store.error().message);
    return std::move(*store);
  }
  // A store with Ann's project and one invite to it made at second 1000.
  struct Invited {
    CollabProjects store;
    CollabAdmission owner;
    std::string secret;
    std::int64_t expires = 0;
  };
  Invited invited() {
    CollabProjects store = open();
    auto owner = store.create("Demo", "Ann", nullptr);
    EXPECT_TRUE(owner);
    std::int64_t expires = 0;
    auto secret = store.invite(owner->project, 1000, expires);
    EXPECT_TRUE(secret);
    return {std::move(store), owner.value_or(CollabAdmission{}), secret.value_or(""), expires};
  }
  fs::path dir_;
};

TEST_F(ProjectStore, AnInviteAdmitsOnePersonOnceUntilItExpires) {
  auto [store, owner, secret, expires] = invited();
  EXPECT_EQ(expires, 1000 + kInviteSeconds);
  // The boundary: the last second before expiry works, expiry itself does not.
  auto late = store.join(secret, "Bo", expires);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().code, "invite_expired");
  auto bo = store.join(secret, "Bo", expires - 1);
  ASSERT_TRUE(bo);
  ASSERT_TRUE(store.enter({bo->project, bo->member, bo->secret}, expires - 1));
  auto again = store.join(secret, "Eve", expires - 1);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, "invite_used");
  EXPECT_EQ(store.join("guess", "Eve", 1000).error().code, "bad_invite");

  // Members prove themselves with their secret only.
  EXPECT_TRUE(store.check({bo->project, bo->member, bo->secret}));
  EXPECT_FALSE(store.check({bo->project, bo->member, owner.secret}));
  EXPECT_FALSE(store.check({bo->project, owner.member, bo->secret}));
  EXPECT_FALSE(store.check({"other", bo->member, bo->secret}));

  // The file holds hashes, never a secret, and reads back the same.
  auto text = read_file(dir_ / "projects.json");
  ASSERT_TRUE(text);
  for (const std::string* s : {&owner.secret, &bo->secret, &secret}) EXPECT_EQ(text->find(*s), std::string::npos);
  EXPECT_EQ(fs::status(dir_ / "projects.json").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  CollabProjects reread = open();
  EXPECT_TRUE(reread.check({bo->project, bo->member, bo->secret}));
  EXPECT_EQ(reread.join(secret, "Eve", expires - 1).error().code, "invite_used");
  // A day after its expiry an invite is gone from the file.
  auto later = reread.invite(owner.project, expires + kInviteSeconds, expires);
  ASSERT_TRUE(later);
  EXPECT_EQ(reread.join(secret, "Eve", expires).error().code, "bad_invite");
}

// A join given up before its member came into the live room (Stop pressed,
// the connection lost) can be made again with the same code: the member it
// made is replaced, and what it was given proves nothing more. Once the
// member is in, the code is spent, also for a store read again, and a store
// written before members were counted in takes every member as in.
TEST_F(ProjectStore, AJoinGivenUpBeforeTheLiveRoomCanBeMadeAgain) {
  auto [store, owner, secret, expires] = invited();
  auto first = store.join(secret, "Bo", 1001);
  ASSERT_TRUE(first);
  auto second = store.join(secret, "Bo", 1002);
  ASSERT_TRUE(second) << "the first never came in";
  EXPECT_FALSE(store.check({first->project, first->member, first->secret}));
  EXPECT_EQ(store.project(owner.project)->members.size(), 2u) << "the owner and one Bo";
  const CollabCredentials bo{second->project, second->member, second->secret};
  ASSERT_TRUE(store.enter(bo, 1002));
  EXPECT_EQ(store.join(secret, "Eve", 1003).error().code, "invite_used");
  CollabProjects reread = open();
  EXPECT_EQ(reread.join(secret, "Eve", 1003).error().code, "invite_used");
  EXPECT_TRUE(reread.check(bo));

  // A store written before members were counted in: without the marks, a
  // used invite stays spent.
  auto later = reread.invite(owner.project, 1000, expires);
  ASSERT_TRUE(later);
  ASSERT_TRUE(reread.join(*later, "Carl", 1004));
  auto text = read_file(dir_ / "projects.json");
  ASSERT_TRUE(text);
  std::string old = *text;
  ASSERT_NE(old.find("\"entered\": false"), std::string::npos);
  for (const std::string_view key : {"\"entered\": false,", "\"member\": \""}) {
    for (std::size_t at; (at = old.find(key)) != std::string::npos;) {
      const std::size_t end = key.back() == '"' ? old.find('\n', at) : at + key.size();
      old.erase(at, end - at);
    }
  }
  ASSERT_TRUE(write_file_atomic(dir_ / "projects.json", old));
  EXPECT_EQ(open().join(*later, "Dee", 1005).error().code, "invite_used");
}

// A join the store cannot keep leaves the invite as it was, also when the
// failed save let an older, expired invite go first.
TEST_F(ProjectStore, AJoinTheStoreCannotKeepLeavesTheInviteUnused) {
  auto [store, owner, old_code, expires] = invited();
  const std::int64_t later = expires + kInviteSeconds + 10;
  std::int64_t second_expires = 0;
  // Made while the first, expired invite is still kept; the join's save lets it go.
  auto code = store.invite(owner.project, later - 20, second_expires);
  ASSERT_TRUE(code);
  // The store's file cannot be replaced while a folder stands in its place.
  fs::remove(dir_ / "projects.json");
  fs::create_directory(dir_ / "projects.json");
  auto refused = store.join(*code, "Bo", later);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "server_failed");
  fs::remove(dir_ / "projects.json");
  auto bo = store.join(*code, "Bo", later);
  ASSERT_TRUE(bo) << bo.error().message;
  EXPECT_EQ(store.project(owner.project)->members.size(), 2u);
}

TEST_F(ProjectStore, AnOwnerTakesItsProjectBackOnlyWithItsSecret) {
  CollabProjects store = open();
  auto first = store.create("Demo", "Ann", nullptr);
  ASSERT_TRUE(first);
  const CollabCredentials creds{first->project, first->member, first->secret};
  auto back = store.create("Demo 2", "Ann B", &creds);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->project, first->project);
  EXPECT_TRUE(back->secret.empty()) << "the owner keeps the secret it has";
  EXPECT_EQ(store.project(first->project)->name, "Demo 2");
  // A wrong secret, or a member's, makes a new project instead.
  std::int64_t expires = 0;
  auto bo = store.join(*store.invite(first->project, 10, expires), "Bo", 10);
  ASSERT_TRUE(bo);
  const CollabCredentials member{bo->project, bo->member, bo->secret};
  auto other = store.create("Theirs", "Bo", &member);
  ASSERT_TRUE(other);
  EXPECT_NE(other->project, first->project);
  // A member who leaves is gone; an owner stays.
  ASSERT_TRUE(store.forget(member));
  EXPECT_FALSE(store.check(member));
  ASSERT_TRUE(store.forget(creds));
  EXPECT_TRUE(store.check(creds));
}

TEST_F(ProjectStore, AnUnreadableStoreIsAnErrorNotAnEmptyStore) {
  fs::create_directories(dir_);
  std::ofstream(dir_ / "projects.json") << "{ not json";
  auto store = CollabProjects::open(dir_ / "projects.json");
  ASSERT_FALSE(store);
  EXPECT_NE(store.error().message.find("projects.json"), std::string::npos);
}

}  // namespace
}  // namespace hv::net
