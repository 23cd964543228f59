// The toolchain check's runs as the launcher's notices show them, against
// stand-in programs in a temporary home and loopback download sites.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "player/tests/toolchain_fixture.h"
#include "player/toolchain/toolchain_installer.h"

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

}  // namespace

void PrintTo(const ToolchainNotice& n, std::ostream* out) { *out << (n.is_error ? "error: " : "") << n.text; }

namespace {

class ToolchainRuns : public ::testing::Test {
 protected:
  ToolchainHome h;
  fs::path bin = h.root / "bin";

  // Runs the thread's body here and turns its messages into notices.
  std::vector<ToolchainNotice> run() {
    ToolchainCheck check{std::make_shared<ToolchainChannel>()};
    install_toolchains_thread(h.env, check.toolchain_rx);
    std::vector<ToolchainNotice> notices;
    EXPECT_FALSE(poll_toolchain_check(check, notices).has_value());
    EXPECT_FALSE(check.toolchain_rx);
    return notices;
  }
  static std::vector<ToolchainNotice> statuses(std::vector<std::string> texts, std::string last,
                                               bool error = false) {
    std::vector<ToolchainNotice> out;
    for (auto& t : texts) out.push_back({t, false});
    out.push_back({last, error});
    return out;
  }
  void rust_present() {
    write_program(bin / "rustc", "exit 0");
    write_program(bin / "cargo", "exit 0");
  }
  // A rustup-init that installs stand-ins into ~/.cargo/bin, or fails.
  std::string rustup_init(int exit_code = 0) {
    fs::path cargo = h.env.cargo_bin();
    return "#!/bin/sh\necho \"$@\" > '" + (h.root / "rustup-args.txt").string() + "'\nmkdir -p '" + cargo.string() +
           "'\nfor p in rustc cargo rustup; do printf '#!/bin/sh\\nexit 0\\n' > '" + cargo.string() +
           "'/$p; chmod +x '" + cargo.string() + "'/$p; done\nexit " + std::to_string(exit_code) + "\n";
  }
  std::string go_archive() {
    fs::path a = h.root / "made.tar.gz";
    write_tar_gz(a, {{"go/bin/go", "#!/bin/sh\nexit 0\n", ArchiveEntry::Kind::File, "", 0755}});
    return read_test_file(a);
  }
};

TEST_F(ToolchainRuns, EverythingPresentChangesNothing) {
  rust_present();
  write_program(bin / "go", "exit 0");
  // A start and its polls, as the launcher's frames make them.
  ToolchainCheck check;
  std::vector<ToolchainNotice> notices;
  ASSERT_TRUE(start_toolchain_check(check, notices, h.env));
  ASSERT_TRUE(start_toolchain_check(check, notices, h.env));
  while (poll_toolchain_check(check, notices)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(notices, statuses({"Checking Rust and Go for the Engine tab…", "Rust and Go are already installed."},
                              "Rust and Go are ready for Engine projects."));
  EXPECT_FALSE(fs::exists(h.env.home / ".profile"));
  EXPECT_FALSE(fs::exists(h.env.local_data));
  EXPECT_TRUE(h.site.requests().empty());
}

TEST_F(ToolchainRuns, GoIsDownloadedCheckedUnpackedAndPutOnPath) {
  rust_present();
  write_program(bin / "rustup", "echo \"$@\" > '" + (h.root / "rustup.txt").string() + "'; exit 1");
  std::string archive = go_archive();
  std::string list = R"([{"version":"go1.27.4","files":[{"filename":"go1.27.4.linux-amd64.tar.gz","sha256":")" +
                     sha256_of(archive) + R"("}]}])";
  h.reply(list);
  h.reply(archive);
  EXPECT_EQ(run(), statuses({"Rust is already installed.", "Installing Go 1.27 (1.27.4)…", "Downloading Go 1.27.4…",
                             "Unpacking Go…", "Adding rust-analyzer…",
                             "Engine tools are ready. New terminals will see Rust and Go on PATH."},
                            "Rust and Go are ready for Engine projects."));
  auto seen = h.site.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/dl/?mode=json&include=all");
  EXPECT_EQ(seen[1].target, "/dl/go1.27.4.linux-amd64.tar.gz");
  EXPECT_TRUE(fs::exists(h.env.go_install_dir() / "bin" / "go"));
  EXPECT_EQ(read_test_file(h.cache() / "go" / "go1.27.4.linux-amd64.tar.gz"), archive);
  EXPECT_EQ(h.profile(), "export PATH='" + (h.env.go_install_dir() / "bin").string() + "':\"$PATH\"\n");
  // rust-analyzer was asked for, and its failure changed nothing.
  EXPECT_EQ(read_test_file(h.root / "rustup.txt"), "component add rust-analyzer\n");

  // A second run finds the unpacked Go through the fallback folder.
  fs::remove_all(h.env.go_install_dir());
  write_program(h.env.go_install_dir() / "bin" / "go", "exit 1");
  EXPECT_EQ(run(), statuses({"Rust is already installed.", "Installing Go 1.27 (1.27.4)…", "Adding rust-analyzer…",
                             "Engine tools are ready. New terminals will see Rust and Go on PATH."},
                            "Rust and Go are ready for Engine projects."));
  EXPECT_EQ(h.site.requests().size(), 2u) << "a Go folder already there is only put on PATH";
}

TEST_F(ToolchainRuns, ACachedArchiveIsReusedWithoutARequest) {
  rust_present();
  write_test_file(h.cache() / "go" / "go1.27.4.linux-amd64.tar.gz", go_archive());
  EXPECT_EQ(run(), statuses({"Rust is already installed.", "Installing Go 1.27 (1.27.4)…", "Unpacking Go…",
                             "Adding rust-analyzer…",
                             "Engine tools are ready. New terminals will see Rust and Go on PATH."},
                            "Rust and Go are ready for Engine projects."));
  EXPECT_TRUE(h.site.requests().empty());
}

TEST_F(ToolchainRuns, RustIsInstalledThroughRustupInit) {
  write_program(bin / "go", "exit 0");
  std::string installer = rustup_init();
  h.reply(sha256_of(installer) + "  rustup-init\n");
  h.reply(installer);
  EXPECT_EQ(run(), statuses({"Installing Rust 1.100.0 (rustup)…", "Downloading rustup…",
                             "Running rustup (this can take a few minutes)…", "Go is already installed.",
                             "Adding rust-analyzer…",
                             "Engine tools are ready. New terminals will see Rust and Go on PATH."},
                            "Rust and Go are ready for Engine projects."));
  auto seen = h.site.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/rustup/dist/x86_64-unknown-linux-gnu/rustup-init.sha256");
  EXPECT_EQ(seen[1].target, "/rustup/dist/x86_64-unknown-linux-gnu/rustup-init");
  EXPECT_EQ(read_test_file(h.root / "rustup-args.txt"), "-y --default-toolchain 1.100.0 --profile default\n");
  EXPECT_EQ(h.profile(), "export PATH='" + h.env.cargo_bin().string() + "':\"$PATH\"\n");
}

TEST_F(ToolchainRuns, RustFailuresEndTheRunWithOneErrorNotice) {
  write_program(bin / "go", "exit 0");
  std::string installer = rustup_init(1);
  std::string upper = sha256_of(installer);
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, int>> replies;
    std::string error;
  } cases[] = {
      {"63 characters", {{std::string(63, 'a') + " x", 200}}, "bad SHA-256 file"},
      {"65 characters", {{std::string(65, 'a'), 200}}, "bad SHA-256 file"},
      {"not hex", {{std::string(63, 'a') + "g", 200}}, "bad SHA-256 file"},
      {"no token", {{" \n ", 200}}, "bad SHA-256 file"},
      {"checksum file missing", {{"", 404}}, "download " + h.site.url() + "/rustup/dist/x86_64-unknown-linux-gnu/rustup-init.sha256: HTTP 404"},
      {"exit code 1", {{"\u3000" + upper + "\tmore", 200}, {installer, 200}}, "rustup-init exited with exit code: 1"},
  };
  for (const Case& c : cases) {
    fs::remove_all(h.cache());
    for (const auto& [body, status] : c.replies) h.reply(body, status);
    std::vector<ToolchainNotice> notices = run();
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back(), (ToolchainNotice{"Engine tools: " + c.error, true})) << c.what;
    EXPECT_EQ(notices[0].text, "Installing Rust 1.100.0 (rustup)…");
  }
  // The cached installer is used again: no download status, no request.
  fs::remove_all(h.env.cargo_bin());
  std::size_t before = h.site.requests().size();
  write_program(h.cache() / "rustup" / "rustup-init", "kill -9 $$");
  std::vector<ToolchainNotice> notices = run();
  EXPECT_EQ(notices, statuses({"Installing Rust 1.100.0 (rustup)…", "Running rustup (this can take a few minutes)…"},
                              "Engine tools: rustup-init exited with signal: 9", true));
  EXPECT_EQ(h.site.requests().size(), before);
}

TEST_F(ToolchainRuns, ToolsStillMissingAfterTheInstallSaySo) {
  write_program(bin / "go", "exit 0");
  write_program(h.cache() / "rustup" / "rustup-init", "exit 0");
  EXPECT_EQ(run().back(), (ToolchainNotice{
                              "Engine tools: Rust installed but rustc/cargo are not on PATH yet. Restart Halvern Rire.",
                              true}));
}

TEST(ToolchainPoll, ALostSenderEndsTheRunWithAnError) {
  ToolchainCheck check{std::make_shared<ToolchainChannel>()};
  std::vector<ToolchainNotice> notices;
  check.toolchain_rx->send(ToolchainStatus{"Downloading rustup…"});
  EXPECT_EQ(poll_toolchain_check(check, notices), std::chrono::milliseconds(500));
  EXPECT_TRUE(check.toolchain_rx);
  check.toolchain_rx->close();
  EXPECT_FALSE(poll_toolchain_check(check, notices));
  EXPECT_FALSE(check.toolchain_rx);
  EXPECT_EQ(notices, (std::vector<ToolchainNotice>{{"Downloading rustup…", false},
                                                   {"Engine tools: toolchain install stopped unexpectedly", true}}));
}

}  // namespace
}  // namespace hv::player
