// Collaboration as a user meets it in the editor's window: the title bar's
// Invite button opens the pop-up under it, the user types a name, hosts,
// makes a code and copies it; a friend (a second client beside the window,
// against the same real collaboration program on 127.0.0.1) joins and the
// button counts them; the Join Project dialog takes a pasted code, copies a
// project and closes when the copy opens; an editor opened on that copy
// resumes by itself. Pictures are checked by the colours of their regions.

#include <SDL2/SDL.h>
#include <imgui.h>

#include "editor/collab/collab_step.h"
#include "editor/collab/hosting.h"
#include "editor/collab_view/collab_pieces.h"
#include "net/tests/free_ports.h"
#include "platform/fs/files.h"
#include "play/tests/window/editor_window.h"
#include "shell/tests/test_games.h"
#include "play/tests/window/x_repeat.h"

namespace hv::play::testing {
namespace {

using editor::CollabClient;
using editor::CollabPhase;
using editor::EditorState;


// A client beside the window, with the editor's frame step run for it.
struct Peer {
  CollabClient client;
  std::optional<fs::path> game;
  bool resume_checked = false;
  std::vector<fs::path> opened;
  void frame() {
    editor::poll_collab_client(client, game, resume_checked, [this](const fs::path& folder) -> Status {
      opened.push_back(folder);
      return {};
    });
  }
};

class CollabWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HV_NEED_DISPLAY(w_.x());
    // Frames on a busy machine can outlast the server's repeat delay, and a
    // key held over two of them would type itself again.
    set_x_auto_repeat(false);
    w_.make_game(fs::temp_directory_path() / ("hv-collab-window-" + std::to_string(::getpid())));
    port_ = net::testing::free_port_pair();
    ASSERT_NE(port_, 0);
    env_.set("HALVERN_COLLAB_EXE", HV_COLLAB_PROGRAM);
    env_.set("HOME", w_.root().string());
  }
  void TearDown() override {
    set_x_auto_repeat(true);
    if (const char* keep = std::getenv("HV_KEEP_PICTURES"))
      for (const fs::path& game : {w_.root() / "game", w_.game()})
        if (fs::exists(game / "shots"))
          fs::copy(game / "shots", keep, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::error_code ec;
    fs::remove_all(w_.root(), ec);
  }

  EditorState& s() { return w_.state(); }

  // Where the folders of one side live.
  void configure(CollabClient& c, const std::string& side) {
    c.program_path = HV_COLLAB_PROGRAM;
    c.projects_folder = w_.root() / side / "Halvern Projects";
    c.host_data_folder = w_.root() / side / "server";
    c.bind_address = "127.0.0.1";
    c.port = port_;
  }

  std::vector<Step> opened() {
    return {wait_for([this] {
              return s().editing && s().entity_list_received && s().view_camera && s().project.root &&
                     s().pending_requests.empty();
            }),
            passes(5)};
  }
  static editor::ScreenRect place(const std::string& name) {
    const auto& places = editor::collab_control_places();
    auto it = places.find(name);
    EXPECT_NE(it, places.end()) << name << " was not drawn";
    return it == places.end() ? editor::ScreenRect{} : it->second;
  }
  std::vector<Step> click_at(std::function<std::pair<float, float>()> where) {
    return {once([this, where] {
              const auto [x, y] = where();
              w_.move_to(x, y);
            }),
            passes(3), once([this] { w_.x().button(true); }), passes(2), once([this] { w_.x().button(false); }),
            passes(2)};
  }
  // A click in the middle of a control of the pop-up or the dialog.
  std::vector<Step> click(const std::string& name) {
    return click_at([name] {
      const editor::ScreenRect r = place(name);
      return std::pair{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    });
  }
  std::vector<Step> keys(std::vector<std::string> chord) {
    std::vector<Step> out = w_.chord(std::move(chord));
    out.push_back(passes(1));
    return out;
  }
  std::vector<Step> type(std::string_view text) {
    std::vector<Step> out;
    for (char c : text) {
      const std::string name = c == '.' ? "period" : c == ' ' ? "space" : std::string(1, c);
      if (c >= 'A' && c <= 'Z') {
        append(out, keys({"Shift_L", std::string(1, char(c - 'A' + 'a'))}));
        continue;
      }
      out.push_back(once([this, name] { w_.x().tap(name); }));
      out.push_back(passes(2));
    }
    return out;
  }
  // Ctrl+K, the words, Enter: the palette's entry.
  std::vector<Step> palette(std::string_view words) {
    std::vector<Step> out = keys({"Control_L", "k"});
    out.push_back(wait_for([this] { return s().scene_search.has_value(); }));
    out.push_back(passes(2));
    append(out, type(words));
    append(out, keys({"Return"}));
    return out;
  }
  std::vector<Step> picture(const std::string& name) {
    return {passes(3), once([this, name] { w_.picture("shots/" + name); }),
            wait_for([this] { return w_.picture_done(); })};
  }
  std::optional<asset::PngRgba> read(const std::string& name) { return read_picture(w_.game() / "shots" / name); }

  EditorWindow w_;
  ScopedEnv env_;
  std::uint16_t port_ = 0;
};

TEST_F(CollabWindowTest, HostingFromTheInvitePopUp) {
  Peer friend_copy, member;
  std::string code;
  editor::ScreenRect button, popup, invite_row;
  std::vector<Step> script = opened();
  script.push_back(once([&] {
    configure(*s().collab, "owner");
    s().collab->display_name.clear();
    w_.every_pass([&] {
      if (friend_copy.client.member_client) friend_copy.frame();
      if (member.game) member.frame();
    });
  }));
  script.push_back(passes(2));
  // The title bar's Invite opens the pop-up right under it.
  append(script, click("Invite"));

  script.push_back(wait_for([&] { return s().collab_invite_open && s().invite_button_rect; }));
  script.push_back(passes(2));
  script.push_back(once([&] {
    button = place("Invite");
    popup = place("##collab-invite-popup");
    EXPECT_FLOAT_EQ(popup.x1, std::min(button.x1, s().window_rect.x1 - 4)) << "its right end at the button's";
    EXPECT_FLOAT_EQ(popup.y0, 38);
    EXPECT_FLOAT_EQ(popup.width(), 320);
  }));
  append(script, picture("invite-off.png"));
  // It opens ready for the name: typed at once, the letters are its.
  append(script, type("An"));
  script.push_back(wait_for([&] { return s().collab->display_name == "An"; }));
  append(script, keys({"BackSpace"}));
  append(script, keys({"BackSpace"}));
  script.push_back(wait_for([&] { return s().collab->display_name.empty(); }));
  // Without a name Start Hosting does nothing.
  append(script, click("Start Hosting"));
  script.push_back(once([&] { EXPECT_EQ(s().collab->phase, CollabPhase::Idle); }));
  append(script, click("collab-name"));
  append(script, type("Ann"));
  script.push_back(wait_for([&] { return s().collab->display_name == "Ann"; }));
  append(script, click("Allow Code Edits"));
  script.push_back(wait_for([&] { return s().collab->allow_code_edits; }));
  append(script, click("Start Hosting"));
  script.push_back(wait_for([&] { return s().collab->phase != CollabPhase::Connecting && s().collab->phase != CollabPhase::Idle; }));
  script.push_back(once([&] {
    ASSERT_EQ(s().collab->phase, CollabPhase::Live) << s().collab->failure;
    EXPECT_EQ(s().collab->status, (editor::CollabStatus{"Hosting", false}));
    EXPECT_TRUE(s().collab_invite_open) << "clicks inside keep it open";
  }));
  // Make Code without an address says what is missing; with one it makes a code.
  append(script, click("Make Code"));
  script.push_back(wait_for([&] { return s().collab->status && s().collab->status->error; }));
  script.push_back(once([&] {
    EXPECT_EQ(s().collab->status->text, "Enter the address friends reach this PC at");
  }));
  append(script, click("collab-address"));
  append(script, type("127.0.0.1"));
  script.push_back(wait_for([&] { return s().collab->public_address == "127.0.0.1"; }));
  append(script, click("Make Code"));
  script.push_back(wait_for([&] { return s().collab->invite.has_value(); }));
  // Copy puts the code on the clipboard.
  append(script, click("Copy"));
  script.push_back(once([&] {
    code = s().collab->invite->code;
    char* text = SDL_GetClipboardText();
    EXPECT_EQ(std::string(text ? text : ""), code);
    SDL_free(text);
  }));
  // A friend joins with it (a client beside the window), and an editor on
  // the friend's copy comes into the room.
  script.push_back(once([&] {
    configure(friend_copy.client, "friend");
    friend_copy.client.store_folder = w_.root() / "friend" / "store";
    editor::join_with_code(friend_copy.client, code, "Bo");
  }));
  script.push_back(wait_for([&] { return !friend_copy.opened.empty() || friend_copy.client.phase == CollabPhase::Failed; }));
  script.push_back(once([&] {
    ASSERT_EQ(friend_copy.opened.size(), 1u) << friend_copy.client.failure;
    configure(member.client, "friend");
    member.client.store_folder = w_.root() / "friend" / "store";
    member.game = friend_copy.opened.front();
  }));
  script.push_back(wait_for([&] { return s().collab->peers.size() == 1 && s().collab->members.size() == 2; }));
  script.push_back(passes(3));
  script.push_back(once([&] {
    EXPECT_GT(place("Invite").width(), button.width()) << "the button reads Invite (2)";
    popup = place("##collab-invite-popup");
    invite_row = place("invite-code");
  }));
  // The pointer on the code shows when it stops working.
  script.push_back(once([&] { w_.move_to((invite_row.x0 + invite_row.x1) / 2, (invite_row.y0 + invite_row.y1) / 2); }));
  script.push_back(passes(4));
  append(script, picture("hosting.png"));
  // A click on the button closes it once; a click outside closes it; Escape closes it.
  append(script, click("Invite"));
  script.push_back(wait_for([&] { return !s().collab_invite_open; }));
  script.push_back(passes(3));
  script.push_back(once([&] { EXPECT_FALSE(s().collab_invite_open); }));
  append(script, click("Invite"));
  script.push_back(wait_for([&] { return s().collab_invite_open; }));
  append(script, click_at([&] { return std::pair{s().window_rect.x1 / 2, s().window_rect.y1 - 60}; }));
  script.push_back(wait_for([&] { return !s().collab_invite_open; }));
  append(script, palette("invite"));
  script.push_back(wait_for([&] { return s().collab_invite_open; }));
  append(script, keys({"Escape"}));
  script.push_back(wait_for([&] { return !s().collab_invite_open; }));
  script.push_back(once([&] { EXPECT_TRUE(s().editing) << "Escape closed the pop-up, not the editor"; }));
  // Stop Hosting ends the room for the member too.
  append(script, click("Invite"));
  script.push_back(wait_for([&] { return s().collab_invite_open; }));
  script.push_back(passes(2));
  append(script, click("Stop Hosting"));
  script.push_back(wait_for([&] { return s().collab->phase == CollabPhase::Idle && member.client.phase == CollabPhase::Failed; }));
  script.push_back(once([&] { w_.every_pass({}); }));
  EXPECT_EQ(w_.run({"--edit", "--size", "1280x720"}, std::move(script)), 0);
  ASSERT_FALSE(w_.failed());

  const std::optional<asset::PngRgba> off = read("invite-off.png");
  ASSERT_TRUE(off);
  // The pop-up in panel_raised under the button; the title bar beside it.
  EXPECT_GT(share_of(*off, {popup.x0, popup.y0, popup.x1, popup.y0 + 40}, kPanelRaised), 0.6);
  EXPECT_GT(bright_in(*off, {popup.x0 + 12, popup.y0 + 8, popup.x0 + 140, popup.y0 + 30}), 20) << "Invite People";
  EXPECT_EQ(pixel_of(*off, int(popup.x0) - 3, 20), (Rgba{27, 28, 30, 255}));
  const std::optional<asset::PngRgba> hosting = read("hosting.png");
  ASSERT_TRUE(hosting);
  EXPECT_GT(share_of(*hosting, popup, kPanelRaised), 0.5);
  EXPECT_GT(bright_in(*hosting, invite_row), 20) << "the code";
  // The People rows at the bottom of the pop-up: two names.
  EXPECT_GT(bright_in(*hosting, {popup.x0 + 12, invite_row.y1, popup.x0 + 100, popup.y1 - 12}), 60);
}

TEST_F(CollabWindowTest, ClicksRightAfterThePopUpOrTheDialogOpensAllCount) {
  // At slow frames (250 ms each) a quick hand clicks a control of the
  // pop-up (or the Join dialog) while it is still giving its first field
  // the keyboard: each click, 20 ms held, lands in the pass right after the
  // one that first showed it. Every click counts, the second and third of
  // quick ones too.
  // The Allow Code Edits row's cases.
  struct Case {
    const char* name;
    int clicks;
    unsigned apart_ms;  // from press to press
  };
  const std::vector<Case> row_cases = {
      {"one click on Allow Code Edits", 1, 0},
      {"two quick clicks on it", 2, 270},
      {"three quick clicks on it", 3, 270},
      {"two slower clicks on it", 2, 450},
  };
  env_.set("HALVERN_TEST_FRAME_MS", "250");
  w_.set_step_limit(std::chrono::seconds(120));
  // The allowing before each case's clicks, and after them.
  std::vector<std::pair<bool, bool>> allowed(row_cases.size());
  bool join_cancelled = false, hosting_started = false;
  std::vector<Step> script = opened();
  script.push_back(once([&] {
    configure(*s().collab, "owner");
    s().collab->display_name.clear();
  }));
  // Once and shut, as a person who has seen it before: the toolkit shows a
  // window that comes back at once, not a frame later as a new one.
  append(script, click("Invite"));
  script.push_back(wait_for([&] { return s().collab_invite_open && editor::collab_control_places().contains("Allow Code Edits"); }));
  append(script, click("Invite"));
  script.push_back(wait_for([&] { return !s().collab_invite_open; }));
  // The clicks on `control`, made in the pass that first shows it (the
  // places are those drawn in the pass just run), right after the pass
  // that took what opened it.
  const auto clicks_once_shown = [&](std::string control, int count, unsigned apart) {
    return wait_for([this, control, count, apart] {
      if (!editor::collab_control_places().contains(control)) return false;
      const editor::ScreenRect r = place(control);
      w_.move_to((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
      w_.x().clicks(count, 20, apart);
      return true;
    });
  };
  // Invite pressed, then let go: the pass that takes the release opens the pop-up.
  const auto open_popup = [&] {
    std::vector<Step> out = {once([&] {
                               const editor::ScreenRect r = place("Invite");
                               w_.move_to((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
                             }),
                             passes(3), once([&] { w_.x().button(true); }), passes(2),
                             once([&] { w_.x().button(false); })};
    return out;
  };
  for (size_t i = 0; i < row_cases.size(); ++i) {
    const Case& c = row_cases[i];
    script.push_back(passes(3));
    script.push_back(once([&, i] { allowed[i].first = s().collab->allow_code_edits; }));
    append(script, open_popup());
    script.push_back(clicks_once_shown("Allow Code Edits", c.clicks, c.apart_ms));
    script.push_back(passes(4 * c.clicks + 4));
    script.push_back(once([&, i] { allowed[i].second = s().collab->allow_code_edits; }));
    append(script, click("Invite"));
    script.push_back(wait_for([&] { return !s().collab_invite_open; }));
  }
  // The Join dialog's Cancel, clicked as soon as the palette's Return shows
  // it again (the first time the toolkit measures it unseen for a frame).
  append(script, palette("join"));
  script.push_back(wait_for([&] { return s().pending_join.has_value(); }));
  append(script, keys({"Escape"}));
  script.push_back(wait_for([&] { return !s().pending_join; }));
  append(script, keys({"Control_L", "k"}));
  script.push_back(wait_for([this] { return s().scene_search.has_value(); }));
  script.push_back(passes(2));
  append(script, type("join"));
  script.push_back(once([&] { w_.x().tap("Return"); }));
  script.push_back(clicks_once_shown("Cancel", 1, 0));
  script.push_back(passes(6));
  script.push_back(once([&] { join_cancelled = !s().pending_join; }));
  // Start Hosting, the name given before, clicked as soon as the pop-up shows.
  script.push_back(passes(3));
  script.push_back(once([&] { s().collab->display_name = "Ann"; }));
  append(script, open_popup());
  script.push_back(clicks_once_shown("Start Hosting", 1, 0));
  script.push_back(passes(6));
  script.push_back(once([&] { hosting_started = s().collab->phase != CollabPhase::Idle; }));
  script.push_back(wait_for([&] { return s().collab->phase != CollabPhase::Connecting; }));
  script.push_back(once([&] { editor::stop_session(*s().collab); }));
  script.push_back(wait_for([&] { return s().collab->phase == CollabPhase::Idle; }));
  EXPECT_EQ(w_.run({"--edit", "--size", "1280x720"}, std::move(script)), 0);
  ASSERT_FALSE(w_.failed());
  for (size_t i = 0; i < row_cases.size(); ++i) {
    const bool flips = row_cases[i].clicks % 2 == 1;
    EXPECT_EQ(allowed[i].second, allowed[i].first != flips) << row_cases[i].name;
  }
  EXPECT_TRUE(join_cancelled) << "Cancel clicked as the Join dialog showed";
  EXPECT_TRUE(hosting_started) << "Start Hosting clicked as the pop-up showed";
}

TEST_F(CollabWindowTest, JoiningThroughTheDialogAndResumingTheCopy) {
  // The host's project, big enough that the paced copy takes a few seconds.
  const fs::path shared = w_.root() / "owner" / "Shared";
  ASSERT_TRUE(create_new_game(shared, "Shared", "3d"));
  ASSERT_TRUE(shell::testing::without_gi_and_bloom(shared));
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(write_file_atomic(shared / "assets" / ("blob" + std::to_string(i) + ".bin"), std::string(1'500'000, char('a' + i))));
  Peer owner;
  configure(owner.client, "owner");
  owner.client.store_folder = w_.root() / "owner" / "store";
  owner.client.display_name = "Ann";
  owner.game = shared;
  std::string code;
  fs::path copy;
  editor::ScreenRect dialog;
  bool escaped_while_busy = false;
  // The notice of the pass that opened the copy: it lasts four seconds,
  // and the copy may open while an earlier step still waits.
  std::optional<std::string> opened_notice;
  w_.every_pass([&] {
    owner.frame();
    if (!copy.empty() && !opened_notice) opened_notice = s().notice ? s().notice->text : "";
  });
  std::vector<Step> script = opened();
  script.push_back(once([&] {
    ASSERT_EQ(editor::start_hosting(owner.client, shared, "Shared"), std::nullopt);
    configure(*s().collab, "friend");
    s().collab->display_name = "Bo";
    s().open_project = [&](const fs::path& folder) -> Status {
      copy = folder;
      return {};
    };
  }));
  script.push_back(wait_for([&] { return owner.client.phase == CollabPhase::Live; }));
  script.push_back(once([&] {
    owner.client.public_address = "127.0.0.1";
    editor::make_code(owner.client);
  }));
  script.push_back(wait_for([&] { return owner.client.invite.has_value(); }));
  script.push_back(once([&] { code = owner.client.invite->code; }));
  // Join Project from the palette: the dialog with Your Name's name; Escape closes it.
  append(script, palette("join"));
  script.push_back(wait_for([&] { return s().pending_join.has_value(); }));
  script.push_back(once([&] { EXPECT_EQ(s().pending_join->name, "Bo"); }));
  append(script, keys({"Escape"}));
  script.push_back(wait_for([&] { return !s().pending_join; }));
  append(script, palette("join"));
  script.push_back(wait_for([&] { return s().pending_join.has_value(); }));
  script.push_back(passes(2));
  // Join wants a code.
  append(script, click("Join"));
  script.push_back(once([&] { EXPECT_EQ(s().collab->phase, CollabPhase::Idle); }));
  // The code pasted into Invite survives the frames that follow.
  append(script, click("collab-invite"));
  script.push_back(once([&] {
    EXPECT_TRUE(ImGui::GetIO().WantTextInput) << "the click gave the field the keyboard";
    SDL_SetClipboardText(code.c_str());
  }));
  // Frames of a loaded machine are slow enough for a held V to repeat;
  // a person's paste is one.
  script.push_back(once([&] { ImGui::GetIO().KeyRepeatDelay = 10; }));
  append(script, keys({"Control_L", "v"}));
  script.push_back(once([&] { ImGui::GetIO().KeyRepeatDelay = 0.275f; }));
  script.push_back(wait_for([&] { return s().pending_join && s().pending_join->invite == code; }));
  append(script, click("Join"));
  script.push_back(wait_for([&] {
    return s().collab->phase == CollabPhase::Copying && s().collab->file_sync && s().collab->file_sync->files_written() >= 1;
  }));
  script.push_back(once([&] { dialog = place("##collab-join-dialog"); }));
  append(script, picture("join-copying.png"));
  // Escape while copying leaves the dialog open.
  script.push_back(once([&] { escaped_while_busy = editor::collab_busy(*s().collab); }));
  append(script, keys({"Escape"}));
  script.push_back(once([&] {
    EXPECT_TRUE(escaped_while_busy);
    // Unless the copy finished and opened meanwhile, the dialog is there.
    if (copy.empty()) { EXPECT_TRUE(s().pending_join) << "Escape while copying closed the dialog"; }
  }));
  // The copy opens in its own editor; only then the dialog closes.
  script.push_back(wait_for([&] {
    if (copy.empty()) return false;
    EXPECT_EQ(copy, w_.root() / "friend" / "Halvern Projects" / "Shared");
    EXPECT_FALSE(s().pending_join);
    EXPECT_EQ(opened_notice.value_or(""), "Opened " + copy.string()) << "the pass that opened it says so";
    return true;
  }));
  EXPECT_EQ(w_.run({"--edit", "--size", "1280x720"}, std::move(script)), 0);
  ASSERT_FALSE(w_.failed());
  ASSERT_FALSE(copy.empty());
  const std::optional<asset::PngRgba> copying = read("join-copying.png");
  ASSERT_TRUE(copying);
  EXPECT_NEAR((dialog.x0 + dialog.x1) / 2, 640, 1) << "centred";
  EXPECT_FLOAT_EQ(dialog.width(), 320);
  EXPECT_GT(share_of(*copying, dialog, kPanelRaised), 0.4);
  EXPECT_GT(bright_in(*copying, {dialog.x0 + 12, dialog.y0 + 8, dialog.x0 + 200, dialog.y0 + 36}), 40) << "Join Project";

  // An editor opened on the copy resumes by itself.
  editor::ScreenRect popup;
  w_.set_game(copy);
  script = opened();
  script.push_back(wait_for([&] { return s().collab->phase == CollabPhase::Live || s().collab->phase == CollabPhase::Failed; }));
  script.push_back(once([&] {
    ASSERT_EQ(s().collab->phase, CollabPhase::Live) << s().collab->failure;
    EXPECT_EQ(s().collab->mode, editor::CollabMode::Resume);
    EXPECT_EQ(s().collab->status, (editor::CollabStatus{"Up to date: 0 files changed", false}));
  }));
  script.push_back(wait_for([&] { return s().collab->members.size() == 2; }));
  // A script saved on either side reaches the other, Bo's once Ann allows
  // code edits (how fast is the benchmark's and the session test's to say,
  // not a window's on a busy machine).
  script.push_back(once([&] {
    ASSERT_TRUE(write_file_atomic(shared / "scripts" / "from_ann.luau", "print('Ann')\n"));
  }));
  script.push_back(wait_for([&] { return fs::exists(copy / "scripts" / "from_ann.luau"); }));
  script.push_back(once([&] {
    owner.client.set_allow_code_edits(true);
    ASSERT_TRUE(write_file_atomic(copy / "scripts" / "from_bo.luau", "print('Bo')\n"));
  }));
  script.push_back(wait_for([&] { return read_file(shared / "scripts" / "from_bo.luau").value_or("") == "print('Bo')\n"; }));
  append(script, click("Invite"));
  script.push_back(wait_for([&] { return s().collab_invite_open; }));
  script.push_back(passes(3));
  script.push_back(once([&] {
    popup = place("##collab-invite-popup");
    EXPECT_EQ(editor::collab_control_places().count("Start Hosting"), 0u) << "a member sees no hosting form";
    EXPECT_EQ(editor::collab_control_places().count("Leave Project"), 1u);
  }));
  append(script, picture("resumed.png"));
  // Disconnect, then the member sees Reconnect.
  append(script, click("Disconnect"));
  script.push_back(wait_for([&] { return s().collab->phase == CollabPhase::Idle; }));
  script.push_back(passes(3));
  script.push_back(once([&] { EXPECT_EQ(editor::collab_control_places().count("Reconnect"), 1u); }));
  append(script, click("Reconnect"));
  script.push_back(wait_for([&] { return s().collab->phase == CollabPhase::Live || s().collab->phase == CollabPhase::Failed; }));
  script.push_back(once([&] { EXPECT_EQ(s().collab->phase, CollabPhase::Live) << s().collab->failure; }));
  script.push_back(once([&] { w_.every_pass({}); }));
  EXPECT_EQ(w_.run({"--edit", "--size", "1280x720"}, std::move(script)), 0);
  ASSERT_FALSE(w_.failed());
  const std::optional<asset::PngRgba> resumed = read("resumed.png");
  ASSERT_TRUE(resumed);
  EXPECT_GT(share_of(*resumed, popup, kPanelRaised), 0.5);
  EXPECT_GT(bright_in(*resumed, {popup.x0 + 12, popup.y0 + 30, popup.x1 - 12, popup.y1 - 12}), 80)
      << "People and the status line";
}

}  // namespace
}  // namespace hv::play::testing
