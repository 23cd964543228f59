// session.json: every form the reader takes or refuses, the exact file the
// writer leaves, its modes, and the write failures' texts.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/fs/files.h"
#include "platform/os/sealed_file.h"
#include "project/session/session_file.h"
#include "project/tests/session_fixture.h"

namespace hv::project {
namespace {

using testing::UserFolders;
namespace fs = std::filesystem;

// Drives the session reader and writer through real files in a folder made for each test.
// UserFolders points the XDG variables there first, so a UserFolders must exist before sealing,
// reading or writing. Sealed input is built by writing a pair, cutting its hex text out of the
// file and altering that text. The remaining tests change what lies around the file, such as its
// key, a link or the folder, and check what a read or write then gives.
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Bytes are taken as unsigned char so that one of 0x80 or more gives an index from 0 to 15: 0xc3
// becomes "c3".
std::string to_hex(std::string_view bytes) {
  constexpr std::string_view digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The sealed hex text of a pair, as the writer leaves it.
std::string sealed_hex_of(const UserFolders& folders, std::string_view access, std::string_view refresh) {
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns a
  // string.
  EXPECT_TRUE(write_sealed_session(access, refresh));
  auto text = read_file(folders.session_file());
  EXPECT_TRUE(text);
  const std::string prefix = "{\"sealed\":\"";
  // Drops the 11 characters of the prefix and the closing quote and brace: a 17-character file
  // {"sealed":"00ff"} gives the 4 characters 00ff.
  return text->substr(prefix.size(), text->size() - prefix.size() - 2);
}

TEST(SessionFile, ReadsEveryAcceptedFormAndRefusesTheRest) {
  UserFolders folders(testing::current_test_name());
  const std::string hex = sealed_hex_of(folders, "acc", "ref");
  // The same user and the same JSON as an accepted pair; only the fixed text differs, so a refusal
  // can come from nothing else.
  const std::string foreign_text =
      to_hex(*SealedFolder::for_user().seal(R"({"access_token":"acc","refresh_token":"ref"})",
                                            "Another build's sealing text"));
  const Tokens pair{"acc", "ref"};
  struct Case {
    const char* label;
    std::string content;
    std::optional<Tokens> expected;
  };
  // A nullopt marks a refusal. The broken hex cases each change one thing: the odd one keeps the
  // whole valid text and adds a digit, while the non-ASCII one swaps two digits for a two-byte
  // character, so its length stays even.
  const Case cases[] = {
      {"plain Tokens", R"({"access_token":"acc","refresh_token":"ref"})", pair},
      {"plain Tokens in white space", " \n{\"access_token\":\"acc\",\"refresh_token\":\"ref\"}\r\n\t", pair},
      {"plain pair as an array", R"(["acc","ref"])", pair},
      {"plain Tokens with extra members", R"({"x":[1,{}],"access_token":"acc","refresh_token":"ref","y":null})", pair},
      {"plain Tokens without refresh_token", R"({"access_token":"acc"})", std::nullopt},
      {"plain Tokens with a repeated member", R"({"access_token":"acc","access_token":"b","refresh_token":"r"})",
       std::nullopt},
      {"plain Tokens with a number", R"({"access_token":1,"refresh_token":"ref"})", std::nullopt},
      {"plain Tokens then more text", R"({"access_token":"acc","refresh_token":"ref"}x)", std::nullopt},
      {"sealed", "{\"sealed\":\"" + hex + "\"}", pair},
      {"sealed in upper-case hex", "{\"sealed\":\"" + upper(hex) + "\"}", pair},
      {"sealed with extra members", "{\"v\":2,\"sealed\":\"" + hex + "\",\"w\":[]}", pair},
      {"sealed as a one-element array", "[\"" + hex + "\"]", pair},
      {"sealed of odd length", "{\"sealed\":\"" + hex + "0\"}", std::nullopt},
      {"sealed with a non-ASCII character", "{\"sealed\":\"" + hex.substr(2) + "\xc3\xa9\"}", std::nullopt},
      {"sealed with a pair that is not hex", "{\"sealed\":\"zz" + hex.substr(2) + "\"}", std::nullopt},
      {"sealed missing", R"({"seal":"00"})", std::nullopt},
      {"sealed repeated", "{\"sealed\":\"" + hex + "\",\"sealed\":\"" + hex + "\"}", std::nullopt},
      {"sealed with another fixed text", "{\"sealed\":\"" + foreign_text + "\"}", std::nullopt},
      {"sealed plain text, not sealed", "{\"sealed\":\"" + to_hex(R"(["acc","ref"])") + "\"}", std::nullopt},
      {"empty file", "", std::nullopt},
      {"not JSON", "session", std::nullopt},
  };
  for (const Case& c : cases) {
    // The cases share one path, so a failed write must stop the test, or the read would judge the
    // content of the case before.
    ASSERT_TRUE(write_file_atomic(folders.session_file(), c.content));
    EXPECT_EQ(read_session(folders.session_file()), c.expected) << c.label;
  }
  EXPECT_EQ(read_session(folders.root() / "missing.json"), std::nullopt);
}

TEST(SessionFile, AFileSealedUnderAnotherKeyGivesNoSession) {
  UserFolders folders(testing::current_test_name());
  ASSERT_TRUE(write_sealed_session("acc", "ref"));
  // Shows that the file opens under its own key, so the later refusals come from the key alone.
  ASSERT_TRUE(read_session(folders.session_file()));
  // Another user's key, or a key made anew, does not open the file.
  fs::remove(folders.key_file());
  ASSERT_TRUE(SealedFolder::for_user().seal("x", {}));
  EXPECT_EQ(read_session(folders.session_file()), std::nullopt);
  fs::remove(folders.key_file());
  // With no key file at all the read still ends in no session.
  EXPECT_EQ(read_session(folders.session_file()), std::nullopt);
}

TEST(SessionFile, WritesTheCompactSealedObjectPrivately) {
  UserFolders folders(testing::current_test_name());
  // A plain file is replaced by the sealed form at the next write.
  fs::create_directories(folders.session_file().parent_path());
  ASSERT_TRUE(write_file_atomic(folders.session_file(), R"({"access_token":"old","refresh_token":"old"})"));
  // Quotes, a two-byte character and a line feed must come back unchanged through the JSON inside
  // the seal.
  ASSERT_TRUE(write_sealed_session("TOKEN \"quoted\" \xc3\xa9", "ref\n"));
  auto text = read_file(folders.session_file());
  ASSERT_TRUE(text);
  const std::string prefix = "{\"sealed\":\"";
  ASSERT_TRUE(text->starts_with(prefix)) << *text;
  ASSERT_TRUE(text->ends_with("\"}")) << *text;
  const std::string hex = text->substr(prefix.size(), text->size() - prefix.size() - 2);
  EXPECT_EQ(hex.size() % 2, 0u);
  EXPECT_GT(hex.size(), 0u);
  // The writer uses lower case only, though the reader takes upper case too.
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
  EXPECT_EQ(text->find("TOKEN"), std::string::npos);
  EXPECT_EQ(read_session(folders.session_file()), (Tokens{"TOKEN \"quoted\" \xc3\xa9", "ref\n"}));
  EXPECT_EQ(testing::file_mode(folders.session_file()), 0600u);
  // create_directories made this folder with the mode the umask leaves, commonly 0755, so the
  // write has to narrow a folder that already exists.
  EXPECT_EQ(testing::file_mode(folders.session_file().parent_path()), 0700u);
  EXPECT_FALSE(fs::exists(folders.session_file().string() + ".tmp"));
  EXPECT_EQ(session_file_path(), folders.session_file());

  delete_session_file();
  EXPECT_FALSE(fs::exists(folders.session_file()));
  // Deleting when the file is already gone must do no harm.
  delete_session_file();
}

// A link planted where session.json goes is neither read through nor
// written through: the launcher and the engine would otherwise take the
// pair the link points at, or seal theirs into the file it names.
TEST(SessionFile, ALinkInItsPlaceIsNeitherReadNorWrittenThrough) {
  UserFolders folders(testing::current_test_name());
  const fs::path planted = folders.root() / "planted.json";
  // A valid plain pair, which the reader would accept from a regular file, so the refusal below is
  // due to the link.
  const std::string planted_text = R"({"access_token":"theirs","refresh_token":"theirs"})";
  ASSERT_TRUE(write_file_atomic(planted, planted_text));
  fs::create_directories(folders.session_file().parent_path());
  fs::create_symlink(planted, folders.session_file());
  EXPECT_EQ(read_session(folders.session_file()), std::nullopt);

  ASSERT_TRUE(write_sealed_session("mine", "mine"));
  EXPECT_EQ(read_file(planted).value(), planted_text);
  // The write replaces the link itself with a regular file.
  EXPECT_FALSE(fs::is_symlink(folders.session_file()));
  EXPECT_EQ(read_session(folders.session_file()), (Tokens{"mine", "mine"}));
  // A link at the temporary's name is not followed either.
  fs::create_symlink(planted, folders.session_file().string() + ".tmp");
  ASSERT_TRUE(write_sealed_session("again", "again"));
  EXPECT_EQ(read_file(planted).value(), planted_text);
  EXPECT_EQ(read_session(folders.session_file()), (Tokens{"again", "again"}));
}

TEST(SessionFile, WriteFailuresSayWhichStepFailed) {
  {
    // Each failure has its own scope, so the variables set here are restored before the next
    // begins.
    UserFolders folders(testing::current_test_name() + "_dir");
    // The data folder is a file, so the session folder cannot be made.
    ASSERT_TRUE(write_file_atomic(folders.root() / "blocked", "x"));
    folders.set("XDG_DATA_HOME", (folders.root() / "blocked").string());
    auto written = write_sealed_session("a", "r");
    ASSERT_FALSE(written);
    // Only the start is compared; the rest of the text is left free.
    EXPECT_TRUE(written.error().message.starts_with("session dir: ")) << written.error().message;
  }
  {
    UserFolders folders(testing::current_test_name() + "_seal");
    // A key file that others may read is refused, so nothing is sealed.
    fs::create_directories(folders.key_file().parent_path());
    ASSERT_TRUE(write_file_atomic(folders.key_file(), std::string(32, 'k')));
    // Set explicitly, so the test does not depend on the mode the file was written with.
    fs::permissions(folders.key_file(), fs::perms(0644));
    auto written = write_sealed_session("a", "r");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message, "session write: could not seal the session");
    // A failed seal must not leave even an empty session file behind.
    EXPECT_FALSE(fs::exists(folders.session_file()));
  }
}

}  // namespace
}  // namespace hv::project
