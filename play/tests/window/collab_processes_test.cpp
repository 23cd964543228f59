// Collaboration between real editor processes on one display, as people at
// several PCs meet it: each editor is `halvern-play <folder> --edit --agent
// 0` with its own HOME and XDG folders, driven by keys and clicks through
// the X server (XTest), and the host's editor runs the real collaboration
// program. The owner hosts from the invite pop-up and makes a code; a friend
// types it into Join Project; the copy lands in the friend's documents and
// opens; an editor opened on it later reconnects by itself and scripts
// saved on either side reach the other.
//
// The test program and its children share a network of their own with only
// loopback in it, so that the host server listens on its usual port
// without meeting another run's, and nothing is reachable from outside.

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <regex>
#include <thread>

#include "editor/collab_view/collab_pieces.h"
#include "editor/collab_view/collab_popups.h"
#include "editor/gizmo/gizmo.h"
#include "editor/layout/dock_geometry.h"
#include "json/text/reader.h"
#include "platform/os/process.h"
#include "play/mcp/game_channel.h"
#include "play/tests/window/editor_window.h"
#include "shell/tests/test_games.h"
#include "play/tests/window/x_repeat.h"
#include "ui/tests/headless_pass.h"

namespace hv::play::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using editor::ScreenRect;
using Places = std::map<std::string, ScreenRect>;

// As small as the simple layout's docks and the pop-ups allow: every
// editor draws all the time, and its frame's cost is its pixels.
constexpr int kEditorWidth = 800, kEditorHeight = 600;

// The simple layout's bands and docks in an editor window of the tests' size.
editor::PanelRects simple_panels() {
  editor::PanelChoice choice;
  choice.left = editor::kLeftDock.simple_default;
  choice.right = editor::kRightDock.simple_default;
  return editor::place_panels({0, 0, float(kEditorWidth), float(kEditorHeight)}, choice);
}

// This process and what it starts from now on in a user and network
// namespace of their own, with loopback up; the reason when that failed.
// Only a process of one thread may enter one.
std::optional<std::string> enter_loopback_network() {
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
    return std::string("a network of the test's own could not be made: ") + std::strerror(errno) +
           (errno == EINVAL ? " (run these tests in a process of their own, before any other starts a thread)" : "");
  auto put = [](const char* path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    out.close();
    return bool(out);
  };
  if (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
      !put("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
    return std::string("the namespace's user could not be mapped");
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq lo{};
  std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
  const bool up = s >= 0 && ::ioctl(s, SIOCGIFFLAGS, &lo) == 0 && (lo.ifr_flags |= IFF_UP, ::ioctl(s, SIOCSIFFLAGS, &lo) == 0);
  const int error = errno;
  if (s >= 0) ::close(s);
  if (!up) return std::string("loopback did not come up: ") + std::strerror(error);
  return std::nullopt;
}

// Where the invite pop-up's and the Join dialog's controls are in an
// editor window of the tests' size, laid out by the editor's own drawing
// code in a pass without a window: `setup` gives the state the window
// shows.
Places collab_places(const std::function<void(editor::EditorState&)>& setup) {
  ui::test::HeadlessUi ui;
  ImGui::GetIO().DisplaySize = {float(kEditorWidth), float(kEditorHeight)};
  editor::EditorState s;
  s.window_rect = {0, 0, float(kEditorWidth), float(kEditorHeight)};
  setup(s);
  // The floating windows size themselves to their content over a few passes.
  for (int pass = 0; pass < 4; ++pass)
    ui.bare_pass([&] {
      editor::forget_collab_control_places();
      editor::draw_collab_popups(s);
    });
  Places places = editor::collab_control_places();
  editor::forget_collab_control_places();
  return places;
}

std::pair<int, int> centre(const ScreenRect& r) { return {int((r.x0 + r.x1) / 2), int((r.y0 + r.y1) / 2)}; }

// The left end of the invite pop-up, found in a picture by its fill on a
// row just under its top: a run as wide as the pop-up less its border.
std::optional<float> popup_left(const asset::PngRgba& p) {
  const int y = 38 + 6;
  int run = 0;
  for (int x = 0; x <= int(p.width); ++x) {
    if (x < int(p.width) && pixel_of(p, x, y) == kPanelRaised) {
      ++run;
      continue;
    }
    if (run >= 310 && run <= 320) return float(x - run - 1);
    run = 0;
  }
  return std::nullopt;
}

// The children of `parent` that run `program`: each one's id and arguments.
struct ChildRun {
  pid_t pid = 0;
  std::vector<std::string> args;
};
std::vector<ChildRun> children_running(pid_t parent, const fs::path& program) {
  std::vector<ChildRun> out;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_file(e.path() / "stat").value_or("");
    // pid (comm) state ppid ...: the fields after the last ')'.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    long ppid = 0;
    rest >> state >> ppid;
    if (ppid != parent || state == 'Z') continue;
    std::error_code link_ec;
    if (fs::read_symlink(e.path() / "exe", link_ec) != fs::weakly_canonical(program)) continue;
    ChildRun run{std::stoi(name), {}};
    const std::string line = read_file(e.path() / "cmdline").value_or("");
    for (size_t at = 0; at < line.size();) {
      const size_t end = std::min(line.find('\0', at), line.size());
      run.args.push_back(line.substr(at, end - at));
      at = end + 1;
    }
    if (!run.args.empty()) run.args.erase(run.args.begin());
    out.push_back(std::move(run));
  }
  return out;
}

bool running(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat").value_or("");
  const size_t close = stat.rfind(')');
  return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

// The text of every file below `folder`, by its path inside it.
std::map<std::string, std::string> files_below(const fs::path& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); ++it)
    if (it->is_regular_file()) out[fs::relative(it->path(), folder).generic_string()] = read_file(it->path()).value_or("");
  return out;
}

// One editor process with a user of its own: HOME, config and data folders
// under `home`, its output in a log there, its agent channel on `port`.
struct EditorProcess {
  std::string user;
  fs::path home, game, log;
  std::optional<Process> child;
  std::uint16_t port = 0;
  pid_t pid() const { return child ? child->pid() : 0; }
};

class CollabProcesses : public ::testing::Test {
 protected:
  // The editors run in a network of the test's own, with loopback alone:
  // the host server listens on its usual port and every address it finds
  // is loopback. A machine that allows no such namespace (a container that
  // refuses them) skips these tests, saying why.
  // A connection to the X server held from the first test to the last: a
  // server whose last client leaves starts over, and refuses the next
  // test's connections while it does.
  static void SetUpTestSuite() {
    network_error_ = enter_loopback_network();
    held_display_ = shell::testing::open_x_display();
  }
  static void TearDownTestSuite() {
    shell::testing::close_x_display(std::exchange(held_display_, nullptr));
  }

  void SetUp() override {
    HV_NEED_DISPLAY(x_);
    if (network_error_) GTEST_SKIP() << "no network of the test's own: " << *network_error_;
    // Frames of several editors on a busy machine outlast the server's
    // repeat delay; a key held over two of them would type itself again.
    set_x_auto_repeat(false);
    root_ = fs::temp_directory_path() / ("hv-collab-processes-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    // Each user's documents folder is the one under their HOME.
    env_.set("XDG_DOCUMENTS_DIR", std::nullopt);
  }
  void TearDown() override {
    x_.release_held();
    set_x_auto_repeat(true);
    for (auto& e : editors_) quit(*e);
    for (const pid_t pid : others_) end_pid(pid);
    if (const char* keep = std::getenv("HV_KEEP_PICTURES"))
      for (auto& e : editors_)
        if (fs::exists(e->game / "shots"))
          fs::copy(e->game / "shots", keep, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    if (HasFailure())
      for (auto& e : editors_) std::cerr << "--- " << e->user << "'s editor said:\n" << read_file(e->log).value_or("") << "\n";
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // A user's home, with the documents folder a desktop makes.
  fs::path home_of(const std::string& user) {
    fs::create_directories(root_ / user / "Documents");
    return root_ / user;
  }

  // Starts an editor on `game` for `user`; waits until its agent channel listens.
  EditorProcess& start(const std::string& user, const fs::path& game) {
    auto e = std::make_unique<EditorProcess>();
    e->user = user;
    e->home = home_of(user);
    e->game = game;
    fs::create_directories(e->home);
    e->log = e->home / ("editor-" + std::to_string(editors_.size()) + ".log");
    const int out = ::open(e->log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Without SMAA, as the in-process editor windows run: no test here reads
    // the edges it smooths.
    ProcessSpec spec{HV_PLAY_PROGRAM,
                     {game.string(), "--edit", "--agent", "0", "--no-splash", "--no-smaa", "--size",
                      std::to_string(kEditorWidth) + "x" + std::to_string(kEditorHeight)}};
    spec.env = {{"HOME", e->home.string()},
                {"XDG_CONFIG_HOME", (e->home / ".config").string()},
                {"XDG_DATA_HOME", (e->home / ".local" / "share").string()},
                {"USER", user},
                {"USERNAME", user},
                {"HALVERN_MUTE", "1"},
                {"HALVERN_COLLAB_EXE", HV_COLLAB_PROGRAM}};
    spec.pipe_stdin = spec.pipe_stdout = spec.pipe_stderr = false;
    spec.stdout_to = spec.stderr_to = out;
    Result<Process> child = Process::spawn(spec);
    ::close(out);
    EXPECT_TRUE(child) << (child ? "" : child.error().message);
    if (child) e->child = std::move(*child);
    const std::regex listening(R"(Agent channel: http://127\.0\.0\.1:(\d+))");
    std::smatch m;
    const auto until = Clock::now() + 120s;
    std::string said;
    while (e->child && Clock::now() < until) {
      said = read_file(e->log).value_or("");
      if (std::regex_search(said, m, listening)) {
        e->port = static_cast<std::uint16_t>(std::stoi(m[1]));
        break;
      }
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_NE(e->port, 0) << user << "'s editor did not open its agent channel:\n" << said;
    // Its window shows after the channel opens, on top of the others and
    // with the keyboard: the test waits for it, so that the window it
    // gives the input to next stays where the test put it.
    if (e->port) {
      EXPECT_TRUE(x_.focus_window_of(e->pid())) << x_.error();
      frames(*e, 5);
    }
    editors_.push_back(std::move(e));
    return *editors_.back();
  }

  // The editor's answer to one agent command; nothing when it did not answer.
  std::optional<json::Value> command(EditorProcess& e, std::string_view text) {
    if (!e.port) return std::nullopt;
    auto reply = send_game_command(e.port, *json::parse(text), 60s);
    if (!reply) return std::nullopt;
    return std::move(*reply);
  }
  // Waits for the editor to draw `n` frames: the editor command answers
  // on the main thread, once a frame.
  void frames(EditorProcess& e, int n = 2) {
    for (int i = 0; i < n; ++i) command(e, R"({"cmd": "editor"})");
  }
  // The window as the user sees it, with the editor drawn.
  std::optional<asset::PngRgba> picture(EditorProcess& e, const std::string& name) {
    const std::string path = "shots/" + name;
    json::Value args = json::Value::object();
    args.set("cmd", "screenshot");
    args.set("path", path);
    args.set("editor", true);
    const auto reply = command(e, json::to_text(args));
    EXPECT_TRUE(reply && reply->find("ok") && reply->find("ok")->as_bool())
        << name << ": " << (reply ? json::to_text(*reply) : "no answer");
    return read_picture(e.game / path);
  }
  // Takes pictures until one shows what `shows` looks for, or `limit` passed.
  std::optional<asset::PngRgba> picture_until(EditorProcess& e, const std::string& name,
                                              const std::function<bool(const asset::PngRgba&)>& shows,
                                              std::chrono::seconds limit = 90s) {
    const auto until = Clock::now() + limit;
    std::optional<asset::PngRgba> p;
    do {
      p = picture(e, name);
      if (p && shows(*p)) return p;
      std::this_thread::sleep_for(200ms);
    } while (Clock::now() < until);
    ADD_FAILURE() << name << " never showed what the test waited for";
    return std::nullopt;
  }

  // The window of `e` gets the pointer and the keyboard, above the others.
  // A window that shows later may take the focus while it starts: given
  // again until it stays over a few of the editor's frames.
  void focus(EditorProcess& e) {
    bool kept = false;
    for (int tries = 0; tries < 20 && !kept; ++tries) {
      ASSERT_TRUE(x_.focus_window_of(e.pid())) << x_.error();
      frames(e, 3);
      kept = x_.focused();
    }
    EXPECT_TRUE(kept) << e.user << "'s window does not keep the keyboard focus";
  }
  void click(EditorProcess& e, std::pair<int, int> at) {
    x_.move(at.first, at.second);
    frames(e);
    x_.button(true);
    frames(e);
    x_.button(false);
    frames(e);
  }
  void click(EditorProcess& e, const Places& places, const std::string& name) {
    auto it = places.find(name);
    ASSERT_NE(it, places.end()) << name << " is not laid out";
    click(e, centre(it->second));
  }
  void chord(EditorProcess& e, std::vector<std::string> keys) {
    for (const std::string& k : keys) x_.key(k, true);
    frames(e);
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) x_.key(*k, false);
    frames(e);
  }
  // Text typed a key at a time, as a person types it.
  void type(EditorProcess& e, std::string_view text) {
    for (char c : text) {
      const bool shift = (c >= 'A' && c <= 'Z') || c == '_';
      std::string name = c == '.' ? "period" : c == ' ' ? "space" : c == '-' || c == '_' ? "minus" : c == ':' ? "colon"
                                                                                                              : std::string(1, char(std::tolower(c)));
      if (shift) x_.key("Shift_L", true);
      x_.tap(name);
      if (shift) x_.key("Shift_L", false);
      frames(e, 1);
    }
    frames(e);
  }
  // Ctrl+K, the words, Enter: the palette's entry.
  void palette(EditorProcess& e, std::string_view words) {
    chord(e, {"Control_L", "k"});
    frames(e, 3);
    type(e, words);
    chord(e, {"Return"});
    frames(e, 3);
  }

  // Asks the editor to quit; one that asks first about its unsaved work
  // (a member's synced scene), or does not answer, is ended as end_pid does.
  void quit(EditorProcess& e) {
    if (!e.child) return;
    for (const ChildRun& c : children_running(e.pid(), HV_PLAY_PROGRAM)) others_.push_back(c.pid);
    command(e, R"({"cmd": "quit"})");
    const auto until = Clock::now() + 3s;
    while (running(e.pid()) && Clock::now() < until) std::this_thread::sleep_for(100ms);
    end_pid(e.pid());
    e.child.reset();
  }
  // Ends an editor that another started, by its id: asked first, then made.
  static void end_pid(pid_t pid) {
    if (!running(pid)) return;
    ::kill(pid, SIGTERM);
    const auto until = Clock::now() + 30s;
    while (running(pid) && Clock::now() < until) std::this_thread::sleep_for(100ms);
    if (running(pid)) ::kill(pid, SIGKILL);
  }

  // Waits for `done`, checking every 50 ms, up to `limit`; how long it took.
  static std::optional<std::chrono::milliseconds> wait_for(const std::function<bool()>& done,
                                                           std::chrono::milliseconds limit) {
    const auto began = Clock::now();
    while (!done()) {
      if (Clock::now() - began > limit) return std::nullopt;
      std::this_thread::sleep_for(50ms);
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
  }

  // The owner hosts `project` from the invite pop-up, opened from the
  // palette, with Address 127.0.0.1, and Allow Code Edits switched on first
  // when `code_edits`; the pop-up's controls while hosting.
  Places host(EditorProcess& owner, bool code_edits = false) {
    focus(owner);
    palette(owner, "invite");
    std::optional<float> left;
    auto popup = picture_until(owner, "invite-open.png", [&](const asset::PngRgba& p) {
      return (left = popup_left(p)).has_value();
    });
    if (!left) return {};
    auto in_popup = [&](const std::function<void(editor::EditorState&)>& more) {
      return collab_places([&](editor::EditorState& s) {
        s.collab_invite_open = true;
        s.invite_button_rect = ScreenRect{*left + 300, 8, *left + 320, 30};
        s.project.root = owner.game.string();
        s.collab->display_name = owner.user;
        more(s);
      });
    };
    const Places form = in_popup([](editor::EditorState&) {});
    EXPECT_EQ(form.at("##collab-invite-popup").x0, *left) << "the pop-up laid out where the window shows it";
    EXPECT_GT(share_of(*popup, form.at("##collab-invite-popup"), kPanelRaised), 0.5);
    if (code_edits) click(owner, form, "Allow Code Edits");
    click(owner, form, "Start Hosting");
    // Hosting: Address and Make Code in place of the form.
    Places hosting = in_popup([](editor::EditorState& s) {
      s.collab->phase = editor::CollabPhase::Live;
      s.collab->role = editor::SelfRole::Owner;
      s.collab->invite = editor::CollabInviteCode{"code", "later"};
    });
    // Hosting once the field under the title is the empty Address, not
    // Your Name with the owner's name in it (nor no field while it starts).
    x_.move(10, kEditorHeight - 10);
    const ScreenRect field = hosting.at("collab-address");
    if (!picture_until(owner, "hosting.png", [&](const asset::PngRgba& p) {
          return share_of(p, field, kPanelRaised) < 0.3 && bright_in(p, field) < 5;
        }))
      return {};
    click(owner, hosting, "collab-address");
    type(owner, "127.0.0.1");
    return hosting;
  }

  // Make Code, then Copy until the clipboard holds a code other than `last`.
  std::string make_code(EditorProcess& owner, const Places& hosting, const std::string& last = {}) {
    focus(owner);
    click(owner, hosting, "Make Code");
    std::string code;
    const bool made = wait_for([&] {
      click(owner, hosting, "Copy");
      code = x_.clipboard_text();
      return !code.empty() && code != last;
    }, 60s).has_value();
    EXPECT_TRUE(made) << "no code was made";
    EXPECT_TRUE(std::regex_match(code, std::regex("[A-Za-z0-9_-]{20,}"))) << code;
    return made ? code : std::string();
  }

  // The Join dialog's controls for `user`.
  static Places join_places(const std::string& user) {
    return collab_places([&](editor::EditorState& s) { s.pending_join = editor::JoinRequest{"", user}; });
  }

  // The user of `editor` types `code` into Join Project from the palette
  // and joins; the editor that then opens the copy, once it does.
  std::optional<ChildRun> join(EditorProcess& editor, const std::string& code) {
    const Places places = join_places(editor.user);
    focus(editor);
    palette(editor, "join");
    if (!picture_until(editor, "join-open.png", [&](const asset::PngRgba& p) {
          return share_of(p, places.at("##collab-join-dialog"), kPanelRaised) > 0.4;
        }))
      return std::nullopt;
    click(editor, places, "collab-invite");
    type(editor, code);
    const auto typed = picture(editor, "join-typed.png");
    EXPECT_TRUE(typed && bright_in(*typed, places.at("collab-invite")) > 200) << "the typed code shows in the field";
    click(editor, places, "Join");
    std::optional<ChildRun> opened;
    const auto copied = wait_for([&] {
      for (ChildRun& c : children_running(editor.pid(), HV_PLAY_PROGRAM))
        if (c.args.size() == 2 && c.args[1] == "--edit") opened = std::move(c);
      return opened.has_value();
    }, 180s);
    EXPECT_TRUE(copied) << editor.user << "'s editor opened no copy";
    if (opened) others_.push_back(opened->pid);
    return opened;
  }

  // The editor that opened a copy goes, and one the test starts on the copy
  // reconnects by itself: a file of the owner's reaches it.
  EditorProcess* reopen(const std::string& user, const ChildRun& opened, const fs::path& owner_game) {
    end_pid(opened.pid);
    const fs::path copy = opened.args[0];
    EditorProcess& e = start(user, copy);
    if (!e.port) return nullptr;
    int probe = 0;
    const auto name = [&] { return "scripts/probe-" + user + "-" + std::to_string(probe) + ".luau"; };
    const bool connected = wait_for([&] {
      if (fs::exists(copy / name())) return true;
      ++probe;
      EXPECT_TRUE(write_file_atomic(owner_game / name(), "-- probe\n"));
      return wait_for([&] { return fs::exists(copy / name()); }, 5s).has_value();
    }, 150s).has_value();
    EXPECT_TRUE(connected) << "the copy's editor did not reconnect";
    return connected ? &e : nullptr;
  }

  // The names, positions and colours of the editor's scene, as its engine
  // lists them: one "name x y z colour" line each (millimetres), sorted.
  std::vector<std::string> scene_of(EditorProcess& e) {
    std::vector<std::string> out;
    const auto reply = command(e, R"({"cmd": "list"})");
    const json::Value* result = reply ? reply->find("result") : nullptr;
    const json::Value* entities = result ? result->find("entities") : nullptr;
    if (!entities || !entities->is_array()) return {"(no answer)"};
    for (const json::Value& entity : entities->items()) {
      std::string line(entity.find("name") ? entity.find("name")->as_string() : "?");
      if (const json::Value* at = entity.find("position"))
        for (const json::Value& v : at->items()) line += " " + std::to_string(std::lround(v.as_double() * 1000));
      if (const json::Value* colour = entity.find("color"); colour && colour->is_string())
        line += " " + std::string(colour->as_string());
      out.push_back(std::move(line));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // An entity of the list by name: its id and position.
  std::optional<std::pair<std::uint64_t, editor::Vec3f>> entity_named(EditorProcess& e, const std::string& name) {
    const auto reply = command(e, R"({"cmd": "list"})");
    const json::Value* result = reply ? reply->find("result") : nullptr;
    const json::Value* entities = result ? result->find("entities") : nullptr;
    if (!entities || !entities->is_array()) return std::nullopt;
    for (const json::Value& entity : entities->items())
      if (entity.find("name") && entity.find("name")->as_string() == name) {
        const json::Value& at = *entity.find("position");
        return std::pair{entity.find("id")->number().u,
                         editor::Vec3f{float(at[0].as_double()), float(at[1].as_double()), float(at[2].as_double())}};
      }
    return std::nullopt;
  }
  // The middle of an entity's outliner row: the rows list the entities in
  // the engine's order, 30 points apart under the Add button.
  std::optional<std::pair<int, int>> outliner_row(EditorProcess& e, const std::string& name) {
    const auto reply = command(e, R"({"cmd": "list"})");
    const json::Value* result = reply ? reply->find("result") : nullptr;
    const json::Value* entities = result ? result->find("entities") : nullptr;
    if (!entities || !entities->is_array()) return std::nullopt;
    int row = 0;
    for (const json::Value& entity : entities->items()) {
      if (entity.find("name") && entity.find("name")->as_string() == name) return std::pair{100, 119 + 30 * row};
      ++row;
    }
    return std::nullopt;
  }
  // Where a world point shows in the editor's window, through the camera
  // its viewport command reports; none behind it.
  std::optional<std::pair<float, float>> on_screen(EditorProcess& e, const editor::Vec3f& p) {
    const auto reply = command(e, R"({"cmd": "viewport"})");
    const json::Value* view = reply ? reply->find("result") : nullptr;
    const json::Value* cam = view ? view->find("camera") : nullptr;
    if (!cam) return std::nullopt;
    auto vec = [&](const char* key) {
      const json::Value& v = *cam->find(key);
      return editor::Vec3f{float(v[0].as_double()), float(v[1].as_double()), float(v[2].as_double())};
    };
    const editor::Vec3f eye = vec("position"), f = vec("forward");
    auto cross = [](const editor::Vec3f& a, const editor::Vec3f& b) {
      return editor::Vec3f{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    auto dot = [](const editor::Vec3f& a, const editor::Vec3f& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    editor::Vec3f right = cross(f, {0, 1, 0});
    const float len = std::sqrt(dot(right, right));
    for (float& c : right) c /= len;
    const editor::Vec3f up = cross(right, f);
    const editor::Vec3f d{p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
    const float z = dot(d, f);
    if (z <= 0.01f) return std::nullopt;
    const float t = std::tan(float(cam->find("fov")->as_double()) * 3.14159265f / 360), aspect = float(kEditorWidth) / kEditorHeight;
    return std::pair{(dot(d, right) / z / (t * aspect) + 1) * kEditorWidth / 2, (1 - dot(d, up) / z / t) * kEditorHeight / 2};
  }
  // Waits until every editor lists the same names and positions; how long that took.
  std::optional<std::chrono::milliseconds> scenes_agree(std::vector<EditorProcess*> editors, std::chrono::seconds limit) {
    std::vector<std::vector<std::string>> last;
    const auto took = wait_for([&] {
      last.clear();
      for (EditorProcess* e : editors) last.push_back(scene_of(*e));
      return std::all_of(last.begin(), last.end(), [&](const auto& s) { return s == last.front(); });
    }, limit);
    if (!took)
      for (size_t i = 0; i < editors.size(); ++i)
        ADD_FAILURE() << editors[i]->user << "'s scene: " << ::testing::PrintToString(last[i]);
    return took;
  }

  inline static std::optional<std::string> network_error_;
  inline static _XDisplay* held_display_ = nullptr;
  shell::testing::XInput x_;
  ScopedEnv env_;
  fs::path root_;
  std::vector<std::unique_ptr<EditorProcess>> editors_;
  // Editors the editors started (a joined copy opens in one).
  std::vector<pid_t> others_;
};

TEST_F(CollabProcesses, HostInvitesAFriendWhoseCopyResumesAndSyncsScripts) {
  // Ann's project, with enough in it that the paced copy takes a moment.
  const fs::path shared = home_of("Ann") / "Shared";
  ASSERT_TRUE(create_new_game(shared, "Shared", "3d"));
  ASSERT_TRUE(shell::testing::without_gi_bloom_or_shadows(shared));
  ASSERT_TRUE(write_file_atomic(shared / "assets" / "blob.bin", std::string(1'200'000, 'a')));
  const fs::path bo_game = home_of("Bo") / "Scratch";
  ASSERT_TRUE(create_new_game(bo_game, "Scratch", "3d"));
  ASSERT_TRUE(shell::testing::without_gi_bloom_or_shadows(bo_game));
  EditorProcess& ann = start("Ann", shared);
  EditorProcess& bo = start("Bo", bo_game);
  ASSERT_TRUE(ann.port && bo.port);

  // Bo's scripts reach Ann's project because she allows code edits.
  const Places hosting = host(ann, true);
  ASSERT_FALSE(hosting.empty());
  const std::string code = make_code(ann, hosting);
  ASSERT_FALSE(code.empty());
  x_.move(centre(hosting.at("invite-code")).first, centre(hosting.at("invite-code")).second);
  frames(ann, 4);
  auto with_code = picture(ann, "hosting-code.png");
  ASSERT_TRUE(with_code);
  EXPECT_GT(bright_in(*with_code, hosting.at("invite-code")), 20) << "the code shows";

  // Bo types it into Join Project; the copy lands in his documents and
  // opens in an editor of its own.
  const std::optional<ChildRun> opened = join(bo, code);
  ASSERT_TRUE(opened);
  const fs::path copy = home_of("Bo") / "Documents" / "Halvern Projects" / "Shared";
  EXPECT_EQ(opened->args[0], copy.string());
  for (const auto& [path, text] : files_below(shared / "scripts"))
    EXPECT_EQ(read_file(copy / "scripts" / path).value_or("(missing)"), text) << path;
  EXPECT_EQ(read_file(copy / "assets" / "blob.bin").value_or("").size(), 1'200'000u);
  ASSERT_TRUE(x_.focus_window_of(opened->pid)) << "the copy's editor shows a window: " << x_.error();

  // The copy's editor goes; one the test opens on it later reconnects by itself.
  EditorProcess* copy_editor = reopen("Bo", *opened, shared);
  ASSERT_TRUE(copy_editor);
  // A script saved on either side is on the other within 3 s.
  struct Save {
    fs::path from, to;
    std::string text;
  };
  const std::vector<Save> saves = {{shared, copy, "print('from Ann')\n"}, {copy, shared, "print('from Bo')\n"}};
  for (size_t i = 0; i < saves.size(); ++i) {
    const Save& s = saves[i];
    const std::string name = "scripts/saved" + std::to_string(i) + ".luau";
    ASSERT_TRUE(write_file_atomic(s.from / name, s.text));
    const auto took = wait_for([&] { return read_file(s.to / name).value_or("") == s.text; }, 30s);
    ASSERT_TRUE(took) << name << " never arrived";
    std::cout << name << " arrived after " << took->count() << " ms\n";
  }

  // The member's pop-up says the resume found nothing to copy.
  focus(*copy_editor);
  palette(*copy_editor, "invite");
  std::optional<float> member_left;
  auto resumed = picture_until(*copy_editor, "resumed.png", [&](const asset::PngRgba& p) {
    return (member_left = popup_left(p)).has_value();
  });
  ASSERT_TRUE(resumed);
  // People (two rows), the status line and Disconnect with Leave Project.
  EXPECT_GT(bright_in(*resumed, {*member_left + 12, 70, *member_left + 308, 200}), 150);
}


TEST_F(CollabProcesses, ThreeEditorsEditOneSceneAndOneScriptAndALateJoinerGetsTheScene) {
  const fs::path shared = home_of("Ann") / "Shared";
  ASSERT_TRUE(create_new_game(shared, "Shared", "3d"));
  ASSERT_TRUE(shell::testing::without_gi_bloom_or_shadows(shared));
  EditorProcess& ann = start("Ann", shared);
  ASSERT_TRUE(ann.port);
  // Bo and Cy type into her script with her: she allows code edits.
  const Places hosting = host(ann, true);
  ASSERT_FALSE(hosting.empty());

  // Bo and Cy join, each with a code of their own, from editors on games
  // of their own; the test reopens each copy in an editor it drives.
  std::string code;
  std::vector<EditorProcess*> room = {&ann};
  for (const std::string user : {"Bo", "Cy"}) {
    const fs::path scratch = home_of(user) / "Scratch";
    ASSERT_TRUE(create_new_game(scratch, "Scratch", "3d"));
    ASSERT_TRUE(shell::testing::without_gi_bloom_or_shadows(scratch));
    EditorProcess& first = start(user, scratch);
    ASSERT_TRUE(first.port);
    code = make_code(ann, hosting, code);
    ASSERT_FALSE(code.empty());
    const std::optional<ChildRun> opened = join(first, code);
    ASSERT_TRUE(opened);
    quit(first);
    EditorProcess* member = reopen(user, *opened, shared);
    ASSERT_TRUE(member);
    room.push_back(member);
  }
  EditorProcess& bo = *room[1];
  ASSERT_TRUE(scenes_agree(room, 60s));
  const std::vector<std::string> before = scene_of(ann);

  // Bo adds a cube from the Add menu (the outliner's button, its Cube row)
  // and drags it along the gizmo's X axis.
  focus(bo);
  click(bo, {128, 80});
  frames(bo, 3);
  click(bo, {62, 171});
  std::optional<std::pair<std::uint64_t, editor::Vec3f>> cube;
  ASSERT_TRUE(wait_for([&] { return (cube = entity_named(bo, "cube")).has_value(); }, 60s))
      << "no cube: " << ::testing::PrintToString(scene_of(bo));
  ASSERT_TRUE(wait_for([&] {
    const auto reply = command(bo, R"({"cmd": "editor"})");
    return reply && json::to_text(*reply->find("result")->find("selection")) == "[" + std::to_string(cube->first) + "]";
  }, 30s)) << "the added cube is selected";
  const auto pivot = on_screen(bo, cube->second);
  const auto along = on_screen(bo, {cube->second[0] + 0.05f, cube->second[1], cube->second[2]});
  ASSERT_TRUE(pivot && along);
  const float dx = along->first - pivot->first, dy = along->second - pivot->second, n = std::hypot(dx, dy);
  ASSERT_GT(n, 0.1f);
  auto handle = [&](float points) {
    return std::pair<int, int>{int(std::lround(pivot->first + dx / n * points)), int(std::lround(pivot->second + dy / n * points))};
  };
  x_.move(handle(0.6f * editor::kGizmoPoints).first, handle(0.6f * editor::kGizmoPoints).second);
  frames(bo, 3);
  x_.button(true);
  frames(bo, 2);
  for (int step = 1; step <= 4; ++step) {
    const auto at = handle(0.6f * editor::kGizmoPoints + 20.0f * float(step));
    x_.move(at.first, at.second);
    frames(bo, 2);
  }
  x_.button(false);
  frames(bo, 2);
  ASSERT_TRUE(wait_for([&] {
    const auto now = entity_named(bo, "cube");
    return now && now->second[0] > cube->second[0] + 0.3f;
  }, 30s)) << "the drag did not move the cube along X";

  // Ann deletes the tree: its outliner row, then Delete.
  focus(ann);
  const auto tree_row = outliner_row(ann, "tree");
  ASSERT_TRUE(tree_row);
  click(ann, *tree_row);
  chord(ann, {"Delete"});
  ASSERT_TRUE(wait_for([&] { return !entity_named(ann, "tree"); }, 30s)) << "the tree was not deleted";

  // Cy recolours the cube: a click on its outliner row selects it, a click on
  // the inspector's Color swatch opens the picker, a click in its square
  // picks a colour, and a click on the outliner's empty part closes it.
  EditorProcess& cy = *room[2];
  focus(cy);
  std::optional<std::pair<std::uint64_t, editor::Vec3f>> cy_cube;
  ASSERT_TRUE(wait_for([&] { return (cy_cube = entity_named(cy, "cube")).has_value(); }, 30s));
  const auto cube_row = outliner_row(cy, "cube");
  ASSERT_TRUE(cube_row);
  click(cy, *cube_row);
  EXPECT_TRUE(picture(cy, "cube-selected.png"));
  ASSERT_TRUE(wait_for([&] {
    const auto reply = command(cy, R"({"cmd": "editor"})");
    return reply && json::to_text(*reply->find("result")->find("selection")) == "[" + std::to_string(cy_cube->first) + "]";
  }, 30s)) << "a click on the cube's row selects it";
  frames(cy, 3);
  auto colour_of_cube = [&](EditorProcess& e) {
    for (const std::string& line : scene_of(e))
      if (line.starts_with("cube ")) return line.substr(line.rfind(' ') + 1);
    return std::string();
  };
  const std::string first_colour = colour_of_cube(cy);
  ASSERT_TRUE(first_colour.starts_with("#")) << first_colour;
  // The swatch lies in the inspector's Color row, the picker's square
  // opens beside it, and the outliner's empty part is at its foot.
  const editor::PanelRects panels = simple_panels();
  click(cy, {int(panels.right->x0) + 95, 501});
  frames(cy, 3);
  EXPECT_TRUE(picture(cy, "colour-picker.png"));
  click(cy, {int(panels.right->x0) + 4, 300});
  click(cy, {int(panels.left->x0 + panels.left->x1) / 2, int(panels.left->y1) - 40});
  ASSERT_TRUE(wait_for([&] { return colour_of_cube(cy) != first_colour; }, 30s))
      << "the picker did not recolour the cube: " << colour_of_cube(cy);

  // The three engines agree after the last edit. How soon is a figure of
  // the machine's load, said here, not a check.
  const auto agreed = scenes_agree(room, 30s);
  ASSERT_TRUE(agreed);
  std::cout << "the scenes agreed after " << agreed->count() << " ms\n";
  const std::vector<std::string> after = scene_of(ann);
  EXPECT_EQ(after.size(), before.size()) << "one cube in, one tree out";
  EXPECT_TRUE(std::none_of(after.begin(), after.end(), [](const std::string& l) { return l.starts_with("tree "); }));
  EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](const std::string& l) { return l.starts_with("cube "); }));
  EXPECT_NE(colour_of_cube(ann), first_colour) << "Cy's colour reached the host";

  // All three type into the game's script in the Workshop at once, each at
  // the end of a line of its own, a few keys at a time in turn; then each
  // saves, and the three files are the same text holding every typed one.
  const std::string script = "scripts/game.luau";
  const std::vector<std::string> typed = {" -- Ann was here", " -- Bo typed this", " -- Cy added that"};
  for (size_t i = 0; i < room.size(); ++i) {
    EditorProcess& e = *room[i];
    focus(e);
    chord(e, {"Control_L", "Shift_L", "e"});
    const auto opened = command(e, R"({"cmd": "editor", "file": "scripts/game.luau"})");
    ASSERT_TRUE(opened) << e.user;
    ASSERT_TRUE(wait_for([&] {
      const auto now = command(e, R"({"cmd": "editor"})");
      const json::Value* file = now ? now->find("result")->find("file") : nullptr;
      return file && file->is_string() && file->as_string() == script;
    }, 60s)) << e.user << "'s Workshop did not open the script";
    frames(e, 3);
    // The end of line 1, 2 or 4 (line 3 is blank): a click on it, then End,
    // since the longer lines run past the window's edge.
    click(e, {kEditorWidth - 340, 88 + 17 * int(i == 2 ? 3 : i) + 8});
    chord(e, {"End"});
  }
  EXPECT_TRUE(picture(ann, "workshop-before.png"));
  for (size_t at = 0; at < typed.front().size() + 4; at += 4)
    for (size_t i = 0; i < room.size(); ++i) {
      if (at >= typed[i].size()) continue;
      focus(*room[i]);
      type(*room[i], typed[i].substr(at, 4));
    }
  for (EditorProcess* e : room) {
    focus(*e);
    chord(*e, {"Control_L", "s"});
  }
  std::vector<std::string> texts;
  const bool equal = wait_for([&] {
    texts.clear();
    for (EditorProcess* e : room) texts.push_back(read_file(e->game / script).value_or(""));
    return std::all_of(texts.begin(), texts.end(), [&](const std::string& t) { return t == texts.front(); }) &&
           std::all_of(typed.begin(), typed.end(), [&](const std::string& t) { return texts.front().find(t) != std::string::npos; });
  }, 60s).has_value();
  EXPECT_TRUE(equal) << "Ann's:\n" << texts[0] << "\nBo's:\n" << texts[1] << "\nCy's:\n" << texts[2];
  EXPECT_TRUE(picture(ann, "workshop-after.png"));
  // Ann goes back to the Scene view: its tab in the title bar.
  focus(ann);
  click(ann, {168, 17});

  // Dee joins late and gets the host's scene as it is now, not as its
  // files were saved.
  const fs::path scratch = home_of("Dee") / "Scratch";
  ASSERT_TRUE(create_new_game(scratch, "Scratch", "3d"));
  ASSERT_TRUE(shell::testing::without_gi_bloom_or_shadows(scratch));
  EditorProcess& first = start("Dee", scratch);
  ASSERT_TRUE(first.port);
  focus(ann);
  palette(ann, "invite");
  ASSERT_TRUE(picture_until(ann, "invite-again.png", [&](const asset::PngRgba& p) { return popup_left(p).has_value(); }));
  code = make_code(ann, hosting, code);
  ASSERT_FALSE(code.empty());
  const std::optional<ChildRun> opened = join(first, code);
  ASSERT_TRUE(opened);
  quit(first);
  EditorProcess* dee = reopen("Dee", *opened, shared);
  ASSERT_TRUE(dee);
  ASSERT_TRUE(scenes_agree({&ann, dee}, 60s));
  x_.move(10, kEditorHeight - 10);
  EXPECT_TRUE(picture(ann, "host-after-edits.png"));
  EXPECT_TRUE(picture(*dee, "late-joiner.png"));
}

}  // namespace
}  // namespace hv::play::testing
