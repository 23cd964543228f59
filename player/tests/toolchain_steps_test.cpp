// The toolchain's working steps: downloads with their limits and texts,
// finding programs, the Go release list, the checked unpacking of the Go
// archive and the profile line.

#include <gtest/gtest.h>

#include "player/tests/toolchain_fixture.h"
#include "player/toolchain/body_file.h"
#include "player/toolchain/child_run.h"
#include "player/toolchain/downloads.h"
#include "player/toolchain/toolchain_steps.h"

namespace hv::player {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveEntry;
using testing::read_test_file;
using testing::sha256_of;
using testing::ToolchainHome;
using testing::write_program;
using testing::write_tar_gz;
using testing::write_test_file;

TEST(ToolchainDownloads, WorkingFileNames) {
  EXPECT_EQ(working_file_path("/c/rustup-init"), fs::path("/c/rustup-init.part"));
  EXPECT_EQ(working_file_path("/c/go1.27.4.linux-amd64.tar.gz"), fs::path("/c/go1.27.4.linux-amd64.tar.part"));
  EXPECT_EQ(working_file_path("/c/.hidden"), fs::path("/c/.hidden.part"));
  unsigned char zero[32] = {};
  EXPECT_EQ(sha256_hex(zero), std::string(64, '0'));
  EXPECT_TRUE(digest_matches("ABCdef", "abcDEF"));
  EXPECT_FALSE(digest_matches("abc", "abcd"));
}

TEST(ToolchainDownloads, FetchTextLimitsAndTexts) {
  ToolchainHome h;
  std::string url = h.site.url() + "/sums";
  h.reply(std::string(4096, 'a'));
  EXPECT_EQ(fetch_text(url, 4096).value().size(), 4096u);
  h.reply(std::string(4097, 'a'));
  EXPECT_EQ(fetch_text(url, 4096).error().message, "download " + url + ": body is over 4096 bytes");
  h.reply("\xff\xfe");
  EXPECT_EQ(fetch_text(url, 4096).error().message, "download " + url + ": not text");
  h.reply("gone", 404);
  EXPECT_EQ(fetch_text(url, 4096).error().message, "download " + url + ": HTTP 404");
  ASSERT_TRUE(h.site.wait_requests(4));
  EXPECT_EQ(h.site.requests()[0].header("User-Agent"), "HalvernPlay/0.1");
  h.site.stop();
  EXPECT_TRUE(fetch_text(url, 4096).error().message.starts_with("download " + url + ": "));
}

TEST(ToolchainDownloads, DownloadToPartChecksBeforeTheDestination) {
  ToolchainHome h;
  std::string url = h.site.url() + "/file";
  fs::path dest = h.root / "rustup-init", part = h.root / "rustup-init.part";
  write_test_file(dest, "the old one");
  std::string body(1000, 'x');
  std::string upper = sha256_of(body);
  for (char& c : upper) c = static_cast<char>(std::toupper(c));

  struct Case {
    std::string what;
    std::string body;
    int status;
    std::uint64_t limit;
    std::string expected;
    std::string error;  // empty: success
  } cases[] = {
      {"over the limit", body + "y", 200, 1000, sha256_of(body + "y"),
       "download " + url + ": file is over the 1000 byte limit"},
      {"wrong digest", body, 200, 1000, sha256_of("other"),
       "download " + url + ": SHA-256 mismatch (wanted " + sha256_of("other") + ", got " + sha256_of(body) + ")"},
      {"digest of another length", body, 200, 1000, sha256_of(body) + "0",
       "download " + url + ": SHA-256 mismatch (wanted " + sha256_of(body) + "0, got " + sha256_of(body) + ")"},
      {"304", body, 304, 1000, sha256_of(body), "download " + url + ": HTTP 304"},
      {"404", body, 404, 1000, sha256_of(body), "download " + url + ": HTTP 404"},
      {"exactly the limit, upper-case digest", body, 200, 1000, upper, ""},
  };
  for (const Case& c : cases) {
    h.reply(c.body, c.status);
    Status r = download_to_part(url, dest, c.limit, c.expected);
    EXPECT_FALSE(fs::exists(part)) << c.what;
    if (c.error.empty()) {
      EXPECT_TRUE(r) << c.what << ": " << r.error().message;
      EXPECT_EQ(read_test_file(dest), body);
    } else {
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error().message, c.error) << c.what;
      EXPECT_EQ(read_test_file(dest), "the old one") << c.what;
    }
  }
  // A link planted at the working file's name is replaced, not written
  // through.
  const fs::path outside = h.root / "outside";
  write_test_file(outside, "precious");
  fs::create_symlink(outside, part);
  h.reply(body);
  ASSERT_TRUE(download_to_part(url, dest, 1000, sha256_of(body)));
  EXPECT_EQ(read_test_file(outside), "precious");
  EXPECT_EQ(read_test_file(dest), body);
  EXPECT_FALSE(fs::exists(fs::symlink_status(part)));

  h.reply(body);
  Status no_folder = download_to_part(url, h.root / "missing" / "x", 1000, sha256_of(body));
  EXPECT_EQ(no_folder.error().message,
            "download " + url + ": write " + (h.root / "missing" / "x.part").string() + ": No such file or directory");
}

TEST(ToolchainPrograms, FindProgramSearchesPathThenTheFallbacks) {
  ToolchainHome h;
  fs::path a = h.root / "a", b = h.root / "b";
  h.env.path_var = a.string() + ":" + b.string();
  fs::create_directories(a / "go");  // a folder by the name is passed over
  write_test_file(a / "cargo", "not executable");
  write_program(b / "go", "exit 0");
  write_program(b / "cargo", "exit 0");
  write_program(h.env.cargo_bin() / "rustc", "exit 0");
  write_program(h.env.go_install_dir() / "bin" / "gofmt", "exit 0");
  write_program(h.env.local_data / "Go" / "bin" / "godoc", "exit 0");
  write_program(h.env.local_data / "Go" / "bin" / "gofmt", "exit 0");
  EXPECT_EQ(find_program(h.env, "go"), b / "go");
  EXPECT_EQ(find_program(h.env, "cargo"), b / "cargo");
  EXPECT_EQ(find_program(h.env, "rustc"), h.env.cargo_bin() / "rustc");
  EXPECT_EQ(find_program(h.env, "gofmt"), h.env.go_install_dir() / "bin" / "gofmt");
  EXPECT_EQ(find_program(h.env, "godoc"), h.env.local_data / "Go" / "bin" / "godoc");
  EXPECT_FALSE(find_program(h.env, "rustup"));
  h.env.home.clear();
  EXPECT_FALSE(find_program(h.env, "rustc"));

  write_program(b / "fails", "exit 3");
  EXPECT_TRUE(probe_tool(h.env, "go", "version"));
  EXPECT_FALSE(probe_tool(h.env, "fails", "version"));
  EXPECT_FALSE(probe_tool(h.env, "missing", "version"));

  write_program(b / "killed", "kill -9 $$");
  auto killed = start_program(b / "killed", {}, true);
  ASSERT_TRUE(killed);
  EXPECT_EQ(exit_status_text(killed->wait_status()), "signal: 9");
  EXPECT_EQ(start_program(b / "missing", {}, true).error().message, "No such file or directory");
}

TEST(ToolchainSteps, TheCacheFolder) {
  ToolchainHome h;
  EXPECT_EQ(toolchain_cache_dir(h.env).value(), h.cache());
  EXPECT_TRUE(fs::is_directory(h.cache()));
  h.env.local_data.clear();
  EXPECT_EQ(toolchain_cache_dir(h.env).value(), h.env.home / "Halvern Rire" / "toolchain");
  h.env.home.clear();
  EXPECT_EQ(toolchain_cache_dir(h.env).error().message, "no cache directory");
  h.env.local_data = h.root / "a-file";
  write_test_file(h.env.local_data, "");
  EXPECT_TRUE(toolchain_cache_dir(h.env).error().message.starts_with("toolchain cache: "));
}

TEST(ToolchainSteps, GoReleaseList) {
  const std::string file = "go1.27.4.linux-amd64.tar.gz";
  std::string list = R"([
    5, {"files": 3}, {"version": "go1.28"},
    {"files": [{"filename": 7}, {"filename": "go1.27.4.src.tar.gz", "sha256": "00"},
               {"filename": "go1.27.4.linux-amd64.tar.gz", "sha256": "ABCDEF", "size": 1}]},
    {"files": [{"filename": "go1.27.4.linux-amd64.tar.gz", "sha256": "999"}]}
  ])";
  EXPECT_EQ(parse_go_release_list(list, file, "go.dev").value(), "abcdef");
  EXPECT_EQ(parse_go_release_list(R"([{"files":[{"filename":"go1.27.4.linux-amd64.tar.gz","sha256":1}]},
                                      {"files":[{"filename":"go1.27.4.linux-amd64.tar.gz","sha256":"aa"}]}])",
                                  file, "go.dev")
                .error()
                .message,
            "go.dev lists no SHA-256 for go1.27.4.linux-amd64.tar.gz");
  EXPECT_EQ(parse_go_release_list("{}", file, "go.dev").error().message,
            "go.dev lists no SHA-256 for go1.27.4.linux-amd64.tar.gz");
  EXPECT_TRUE(parse_go_release_list("[", file, "go.dev").error().message.starts_with("go release list: "));
  EXPECT_EQ(host_of("https://go.dev"), "go.dev");
  EXPECT_EQ(host_of("http://127.0.0.1:8080/dl/"), "127.0.0.1:8080");
}

TEST(ToolchainSteps, TheProfileLineIsAddedOnce) {
  ToolchainHome h;
  write_test_file(h.env.home / ".profile", "# mine\numask 022");
  fs::path folder = h.root / "it's here";
  ASSERT_TRUE(add_to_user_path(h.env, folder));
  ASSERT_TRUE(add_to_user_path(h.env, folder));
  std::string line = "export PATH='" + h.root.path.string() + "/it'\\''s here':\"$PATH\"";
  EXPECT_EQ(profile_path_line(folder), line);
  EXPECT_EQ(h.profile(), "# mine\numask 022\n" + line + "\n");
  ASSERT_TRUE(add_to_user_path(h.env, h.root / "b"));
  EXPECT_EQ(h.profile(), "# mine\numask 022\n" + line + "\nexport PATH='" + (h.root / "b").string() + "':\"$PATH\"\n");
  // The line really puts the folder first for a shell that reads it.
  write_program(h.root / "show", ". '" + (h.env.home / ".profile").string() + "'; echo \"$PATH\" > '" +
                                     (h.root / "path.txt").string() + "'");
  auto show = start_program(h.root / "show", {}, true);
  ASSERT_TRUE(show);
  show->wait();
  EXPECT_TRUE(read_test_file(h.root / "path.txt").starts_with((h.root / "b").string() + ":" + folder.string() + ":"));
  // No profile yet: the file is made with the one line.
  h.env.home = h.root / "fresh";
  fs::create_directories(h.env.home);
  ASSERT_TRUE(add_to_user_path(h.env, "/opt/go/bin"));
  EXPECT_EQ(read_test_file(h.env.home / ".profile"), "export PATH='/opt/go/bin':\"$PATH\"\n");
}

TEST(GoArchive, UnpacksIntoPlaceReplacingAnOldGo) {
  ToolchainHome h;
  fs::path archive = h.root / "go.tar.gz", go_dir = h.root / "Programs" / "Go";
  write_tar_gz(archive, {{"go/", "", ArchiveEntry::Kind::Folder, "", 0755},
                         {"go/bin/go", "#!/bin/sh\nexit 0\n", ArchiveEntry::Kind::File, "", 0755},
                         {"go/./VERSION", "go1.27.4", ArchiveEntry::Kind::File, "", 04644},
                         {"go/src/deep/x.go", "package x"}});
  write_test_file(go_dir / "old-file", "old");
  ASSERT_TRUE(unpack_go_archive(archive, go_dir));
  EXPECT_EQ(read_test_file(go_dir / "VERSION"), "go1.27.4");
  EXPECT_EQ(read_test_file(go_dir / "src" / "deep" / "x.go"), "package x");
  EXPECT_FALSE(fs::exists(go_dir / "old-file"));
  EXPECT_TRUE(testing::executable_for_test(go_dir / "bin" / "go"));
  EXPECT_EQ(fs::status(go_dir / "VERSION").permissions() & fs::perms::set_uid, fs::perms::none);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(go_dir.parent_path())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"Go"});
}

TEST(GoArchive, ABadEntryRefusesTheArchiveBeforeAnythingIsWritten) {
  struct Case {
    std::string what;
    ArchiveEntry bad;
    std::string message;
  } cases[] = {
      {"symlink", {"go/bin/gofmt", "", ArchiveEntry::Kind::Symlink, "/usr/bin/sh"}, "the archive holds a link: go/bin/gofmt"},
      {"hard link", {"go/bin/gofmt", "", ArchiveEntry::Kind::Hardlink, "go/bin/go"}, "the archive holds a link: go/bin/gofmt"},
      {"absolute", {"/tmp/evil", "x"}, "the archive holds an absolute path: /tmp/evil"},
      {"leading out", {"go/../../evil", "x"}, "the archive holds a path leading out of its folder: go/../../evil"},
      {"outside go", {"other/x", "x"}, "the archive holds a path outside its go folder: other/x"},
  };
  for (const Case& c : cases) {
    ToolchainHome h;
    fs::path archive = h.root / "go.tar.gz", go_dir = h.root / "Programs" / "Go";
    write_tar_gz(archive, {{"go/bin/go", "#!/bin/sh\n"}, c.bad, {"go/VERSION", "v"}});
    write_test_file(go_dir / "bin" / "go", "the old go");
    Status r = unpack_go_archive(archive, go_dir);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().message, "could not unpack Go archive: " + c.message) << c.what;
    EXPECT_EQ(read_test_file(go_dir / "bin" / "go"), "the old go") << c.what;
    std::size_t entries = 0;
    for (const auto& e : fs::recursive_directory_iterator(h.root.path)) entries += e.is_regular_file();
    EXPECT_EQ(entries, 2u) << c.what << ": the archive and the old go only";
  }
  ToolchainHome h;
  write_test_file(h.root / "not.tar.gz", "plain text");
  EXPECT_TRUE(unpack_go_archive(h.root / "not.tar.gz", h.root / "Go").error().message.starts_with(
      "could not unpack Go archive: "));
}

}  // namespace
}  // namespace hv::player
