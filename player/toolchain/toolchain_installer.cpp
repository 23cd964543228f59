/*
 * Runs the check on a thread of its own and passes its progress to the UI through a shared
 * channel. start_toolchain_check makes the channel and the thread; there ToolchainRun probes,
 * installs Rust, then Go, then rust-analyzer, and the last message carries the outcome.
 * poll_toolchain_check, called repeatedly by the UI, turns the messages into notices and drops the
 * channel when the run is over. A held channel is what marks a run as going, so both UI functions
 * must work on the same ToolchainCheck.
 */
#include "player/toolchain/toolchain_installer.h"

#include <system_error>

#include "platform/threads/detached.h"
#include "platform/threads/named.h"
#include "platform/text/ascii_case.h"
#include "platform/text/utf8.h"
#include "platform/text/white_space.h"
#include "player/toolchain/child_run.h"
#include "player/toolchain/downloads.h"

namespace hv::player {

namespace fs = std::filesystem;

namespace {

// One run of the check. It keeps references only, so the environment and the channel must outlive
// it; install_toolchains_thread holds both until run() is back.
class ToolchainRun {
 public:
  ToolchainRun(const ToolchainEnv& env, ToolchainChannel& out) : env_(env), out_(out) {}

  Status run() {
    // Each probe starts a program, so the && spares the later ones once a tool is missing. The
    // results serve this shortcut alone: rust() and go() probe for themselves, so with Rust there
    // and Go missing, rust() just reports it and go() installs.
    bool rustc = probe_tool(env_, "rustc", "--version");
    bool cargo = rustc && probe_tool(env_, "cargo", "--version");
    if (rustc && cargo && probe_tool(env_, "go", "version")) {
      send("Rust and Go are already installed.");
      return {};
    }
    if (Status s = rust(); !s) return s;
    if (Status s = go(); !s) return s;
    rust_analyzer();
    send("Engine tools are ready. New terminals will see Rust and Go on PATH.");
    return {};
  }

 private:
  void send(std::string text) { out_.send(ToolchainStatus{std::move(text)}); }

  Status rust() {
    if (probe_tool(env_, "rustc", "--version") && probe_tool(env_, "cargo", "--version")) {
      send("Rust is already installed.");
      return {};
    }
    send("Installing Rust " + std::string(kRustToolchain) + " (rustup)…");
    auto cache = toolchain_cache_dir(env_);
    if (!cache) return std::unexpected(cache.error());
    fs::path folder = *cache / "rustup";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail("rustup cache: " + ec.message());
    fs::path installer = folder / "rustup-init";
    if (fs::symlink_status(installer, ec).type() != fs::file_type::regular) {
      send("Downloading rustup…");
      std::string url = env_.rust_site + std::string(kRustInstallerPath);
      auto sums = fetch_text(url + ".sha256", 4096);
      if (!sums) return std::unexpected(sums.error());
      // The checksum text may carry a file name after the digest, so only the first token counts.
      // An empty or cut-off text gives a token that is not 64 hex digits and stops the install
      // before the installer is downloaded.
      std::string digest = first_token(*sums);
      if (digest.size() != 64 || digest.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return fail("bad SHA-256 file");
      if (Status s = download_to_part(url, installer, 104'857'600, ascii_lower(digest)); !s) return s;
    }
    fs::permissions(installer, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
    send("Running rustup (this can take a few minutes)…");
    auto rustup_init = start_program(installer,
                                     {"-y", "--default-toolchain", std::string(kRustToolchain), "--profile",
                                      std::string(kRustProfile)},
                                     false);
    if (!rustup_init) return fail("could not run rustup-init: " + rustup_init.error().message);
    const ExitStatus status = rustup_init->wait_status();
    if (!status.success()) return fail("rustup-init exited with " + exit_status_text(status));
    // Without a home, cargo_bin() would be the relative path .cargo/bin, which means nothing in a
    // profile.
    if (env_.home.empty()) return fail("no home directory");
    if (Status s = add_to_user_path(env_, env_.cargo_bin()); !s) return s;
    // This probe can succeed although the process's own PATH is unchanged, because find_program
    // also looks in cargo_bin().
    if (!probe_tool(env_, "rustc", "--version") || !probe_tool(env_, "cargo", "--version"))
      return fail("Rust installed but rustc/cargo are not on PATH yet. Restart Halvern Rire.");
    return {};
  }

  Status go() {
    if (probe_tool(env_, "go", "version")) {
      send("Go is already installed.");
      return {};
    }
    send("Installing Go " + std::string(kGoSeries) + " (" + std::string(kGoVersion) + ")…");
    // The cache folder can fall back to the home folder, but go_install_dir() is built on
    // local_data alone and would be relative if that were empty.
    if (env_.local_data.empty()) return fail("no LocalAppData");
    fs::path go_dir = env_.go_install_dir();
    std::error_code ec;
    if (fs::symlink_status(go_dir / "bin" / "go", ec).type() == fs::file_type::regular)
      return add_to_user_path(env_, go_dir / "bin");
    auto cache = toolchain_cache_dir(env_);
    if (!cache) return std::unexpected(cache.error());
    fs::path folder = *cache / "go";
    fs::create_directories(folder, ec);
    if (ec) return fail("go cache: " + ec.message());
    fs::path archive = folder / std::string(kGoArchive);
    if (fs::symlink_status(archive, ec).type() != fs::file_type::regular) {
      send("Downloading Go " + std::string(kGoVersion) + "…");
      // include=all asks for older releases too, so the pinned version is still listed after newer
      // ones come out.
      auto list = fetch_text(env_.go_site + "/dl/?mode=json&include=all", 67'108'864);
      if (!list) return std::unexpected(list.error());
      auto digest = parse_go_release_list(*list, kGoArchive, host_of(env_.go_site));
      if (!digest) return std::unexpected(digest.error());
      if (Status s = download_to_part(env_.go_site + "/dl/" + std::string(kGoArchive), archive, 629'145'600, *digest);
          !s)
        return s;
    }
    send("Unpacking Go…");
    if (!go_dir.has_parent_path()) return fail("bad Go install path");
    // The archive is unpacked beside go_dir and then renamed, so the parent has to exist first,
    // while go_dir itself is not made here.
    fs::create_directories(go_dir.parent_path(), ec);
    if (ec) return fail(ec.message());
    if (Status s = unpack_go_archive(archive, go_dir); !s) return s;
    if (Status s = add_to_user_path(env_, go_dir / "bin"); !s) return s;
    if (!probe_tool(env_, "go", "version"))
      return fail("Go installed but `go` is not on PATH yet. Restart Halvern Rire.");
    return {};
  }

  // Best effort: nothing here ends the run.
  void rust_analyzer() {
    send("Adding rust-analyzer…");
    auto rustup = find_program(env_, "rustup");
    if (!rustup) return;
    if (auto added = start_program(*rustup, {"component", "add", "rust-analyzer"}, false)) added->wait();
  }

  // The first run of non-white-space characters.
  static std::string first_token(std::string_view text) {
    text = trim_white_space(text);
    std::size_t end = 0;
    while (end < text.size()) {
      char32_t cp = 0;
      std::size_t n = decode_utf8(text, end, cp);
      // A byte that does not decode counts as one byte of the token, which also keeps the loop
      // moving. "ab12  name" gives "ab12".
      if (n == 0) n = 1;
      else if (is_white_space(cp)) break;
      end += n;
    }
    return std::string(text.substr(0, end));
  }

  const ToolchainEnv& env_;
  ToolchainChannel& out_;
};

}  // namespace

void install_toolchains_thread(const ToolchainEnv& env, std::shared_ptr<ToolchainChannel> sender) {
  // However the run ends, the UI side sees the channel closed.
  struct CloseAtEnd {
    ToolchainChannel& channel;
    ~CloseAtEnd() { channel.close(); }
  } close_at_end{*sender};
  // Done goes out before close_at_end closes the channel at the end of the scope. A close with no
  // Done before it is what poll_toolchain_check reports as an unexpected stop.
  Status result = ToolchainRun(env, *sender).run();
  sender->send_last(ToolchainDone{std::move(result)});
}

Status start_toolchain_check(ToolchainCheck& check, std::vector<ToolchainNotice>& notices, ToolchainEnv env) {
  if (check.toolchain_rx) return {};
  notices.push_back({"Checking Rust and Go for the Engine tab…", false});
  auto channel = std::make_shared<ToolchainChannel>();
  // The lambda owns the environment and a share of the channel, so the thread needs nothing from
  // the caller's frame and the channel lives on even if the UI drops its end.
  Status started = spawn_detached(std::size_t{8} << 20, [env = std::move(env), channel]() {
    set_thread_name("play-toolchain");
    install_toolchains_thread(env, channel);
  });
  // A thread that never ran leaves the channel open with nobody to close it.
  if (!started) {
    channel->close();
    return fail("spawn toolchain thread: " + started.error().message);
  }
  // Set only after the thread has started, so a failed start leaves the check free for another
  // try.
  check.toolchain_rx = std::move(channel);
  return {};
}

std::optional<std::chrono::milliseconds> poll_toolchain_check(ToolchainCheck& check,
                                                               std::vector<ToolchainNotice>& notices) {
  if (!check.toolchain_rx) return std::nullopt;
  // One call drains what is waiting: a status loops, Done returns, and an empty channel that is
  // still open ends the call with a 500 ms wait.
  for (;;) {
    auto message = check.toolchain_rx->try_recv();
    if (!message) {
      if (!check.toolchain_rx->closed()) return std::chrono::milliseconds(500);
      // The last message may have come with the close since the look above.
      message = check.toolchain_rx->try_recv();
    }
    if (!message) {
      check.toolchain_rx.reset();
      notices.push_back({"Engine tools: toolchain install stopped unexpectedly", true});
      return std::nullopt;
    }
    if (auto* status = std::get_if<ToolchainStatus>(&*message)) {
      notices.push_back({std::move(status->text), false});
      continue;
    }
    Status result = std::move(std::get<ToolchainDone>(*message).result);
    check.toolchain_rx.reset();
    if (result)
      notices.push_back({"Rust and Go are ready for Engine projects.", false});
    else
      notices.push_back({"Engine tools: " + result.error().message, true});
    return std::nullopt;
  }
}

}  // namespace hv::player
