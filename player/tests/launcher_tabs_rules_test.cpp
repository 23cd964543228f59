// What the signed-in tabs work out before they draw: the project cards'
// description and change lines, the card widths, a new project's folder,
// the add-friend box's target, the Friends header's count and status
// lines, the settings card's bands, the docs address, a project's removal
// (never through a link) and the texts a project's Halvern.toml keeps.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "player/app/editor_start.h"
#include "player/app/local_projects.h"
#include "player/pages/friend_rules.h"
#include "player/pages/project_dialogs.h"
#include "player/pages/project_texts.h"
#include "player/pages/settings_card.h"
#include "player/tests/launcher_fixture.h"

namespace hv::player {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LauncherFolders;
using testing::read_test_file;
using testing::write_test_file;

TEST(ProjectCardTexts, TheDescriptionIsCutAfter47CharactersAbove48) {
  // 48 characters are still shown whole. From 49 on, 47 are kept and the ellipsis is the 48th, so
  // a cut line is never longer than the longest uncut one.
  const std::string s48(48, 'x'), s49(49, 'x');
  struct Case {
    std::string in, out;
  } cases[] = {
      {s48, s48},
      {s49, std::string(47, 'x') + "\u2026"},
      {"   ", ""},
      {"  Low gravity \n", "Low gravity"},
      // One line: line breaks become a space.
      {"Line one\nLine two", "Line one Line two"},
      {"Line one\r\n\r\nLine two", "Line one Line two"},
      // Characters, not bytes: 49 "é" keep 47 of them.
      {[] {
         // This letter takes two bytes in UTF-8, so the 49 of them are 98 bytes. Counting bytes
         // would cut far too early and could split a letter in half.
         std::string e;
         for (int i = 0; i < 49; ++i) e += "\u00e9";
         return e;
       }(),
       [] {
         std::string e;
         for (int i = 0; i < 47; ++i) e += "\u00e9";
         return e + "\u2026";
       }()},
  };
  // Blanks at the ends are removed, and a run of line breaks such as "\r\n\r\n" becomes a single
  // space, so that the text stays on one line of the card.
  for (const Case& c : cases) EXPECT_EQ(card_description(c.in), c.out) << c.in;
}

TEST(ProjectCardTexts, TheChangeLineByItsAge) {
  // Taken once and used for both arguments, so that the age is exact and a slow run cannot push a
  // case over its limit.
  const auto now = std::chrono::system_clock::now();
  struct Case {
    std::chrono::seconds ago;
    std::optional<std::string> line;
  } cases[] = {
      {0s, "Edited just now"},          {89s, "Edited just now"},       {90s, "Edited 1 min ago"},
      {59min + 59s, "Edited 59 min ago"}, {1h, "Edited 1 h ago"},     {23h + 59min, "Edited 23 h ago"},
      {24h, "Edited 1 d ago"},          {24h * 40, "Edited 40 d ago"}, {-1s, std::nullopt},
  };
  // Units are rounded down: 90 s is "1 min" and 59 min 59 s is still "59 min". The unit changes at
  // exactly 1 h and 24 h, and days have no larger unit above them. A time in the future gives no
  // line.
  for (const Case& c : cases) EXPECT_EQ(edited_line(now - c.ago, now), c.line) << c.ago.count();
}

TEST(ProjectCardTexts, CardWidths) {
  EXPECT_FLOAT_EQ(template_card_width(504), 160);
  // The width does not simply grow with the space. In proportion to the 160 at 504, a space of 400
  // would give 127 and one of 800 would give 254, but the cards get 148 and 220.
  EXPECT_FLOAT_EQ(template_card_width(400), 148);
  EXPECT_FLOAT_EQ(template_card_width(800), 220);
  // Three columns have two gaps of 16 between them: 688 - 32 = 656, and a third of that is 218.67.
  // In the next line (300 - 16) / 2 = 142 is raised to the minimum of 160. A single column has no
  // gap and takes the full width.
  EXPECT_FLOAT_EQ(project_card_width(688, 3), 218.66667f);
  EXPECT_FLOAT_EQ(project_card_width(300, 2), 160);
  EXPECT_FLOAT_EQ(project_card_width(500, 1), 500);
}

TEST(NewProjectFolder, TheNameGivesTheFolder) {
  struct Case {
    const char* name;
    const char* folder;
  } cases[] = {
      {"My world", "My-world"}, {"  Moon base!! ", "Moon-base"}, {"a  b", "a--b"},
      {"Caf\u00e9 2", "Caf--2"}, {"???", ""},                    {"\u0417\u0435\u043c\u043b\u044f", ""},
      {"   ", ""},                {"-x-", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(project_folder_name(c.name), c.folder) << c.name;
}

TEST(NewProjectFolder, ATakenFolderGetsTheNextNumber) {
  LauncherFolders f;
  // A free name is returned as it is; numbering begins with 2 once it is taken.
  EXPECT_EQ(free_project_folder(f.projects, "My-world"), f.projects / "My-world");
  fs::create_directories(f.projects / "My-world");
  EXPECT_EQ(free_project_folder(f.projects, "My-world"), f.projects / "My-world-2");
  write_test_file(f.projects / "My-world-2", "a file counts too");
  EXPECT_EQ(free_project_folder(f.projects, "My-world"), f.projects / "My-world-3");
  // A link that leads nowhere still holds the name.
  fs::create_symlink(f.root / "gone", f.projects / "My-world-3");
  // The lookup must not follow links. A check that does would find nothing behind this one and
  // call the name free, and making the folder would then fail.
  EXPECT_EQ(free_project_folder(f.projects, "My-world"), f.projects / "My-world-4");
  // A name that cannot be looked up is answered at once, for the making of
  // the folder to fail with its reason: one too long, or under a looping link.
  const std::string long_name(300, 'Q');
  // File names on common Linux file systems end at 255 bytes, so looking up this one fails. If a
  // failed lookup counted as a taken name, the search would go on through 2, 3, 4 and so on
  // without finding a free one.
  EXPECT_EQ(free_project_folder(f.projects, long_name), f.projects / long_name);
  fs::create_symlink(f.root / "loop", f.root / "loop");
  // Every path below the looping link fails to resolve, so here too the first name has to be
  // returned unnumbered.
  EXPECT_EQ(free_project_folder(f.root / "loop", "My-world"), f.root / "loop" / "My-world");
}

TEST(FriendTargets, WhatTheAddFriendBoxSends) {
  using K = FriendTarget::Kind;
  struct Case {
    const char* text;
    std::optional<FriendTarget> target;
  } cases[] = {
      {" @@kestrel ", FriendTarget{K::Handle, "kestrel"}},
      {"ab12-cd34", FriendTarget{K::FriendCode, "AB12-CD34"}},
      {"@AB12-cd34", FriendTarget{K::FriendCode, "AB12-CD34"}},
      {"ab12-cd3!", FriendTarget{K::Handle, "ab12-cd3!"}},
      {"abcd-efghi", FriendTarget{K::Handle, "abcd-efghi"}},
      {"abcd_efgh", FriendTarget{K::Handle, "abcd_efgh"}},
      {"Kestrel", FriendTarget{K::Handle, "Kestrel"}},
      {"@", std::nullopt},
      {"   ", std::nullopt},
      {"", std::nullopt},
  };
  // Blanks and all leading @ signs are dropped first. Four letters or digits, a hyphen and four
  // more make a friend code, which is put in upper case, even after an @. Anything else is a
  // handle and keeps its case, and if nothing is left there is no target.
  for (const Case& c : cases) EXPECT_EQ(parse_friend_target(c.text), c.target) << '"' << c.text << '"';
}

TEST(FriendLines, CountsStatusesAndUnread) {
  auto friend_with = [](std::string id, std::string status, std::string game = "") {
    Friend f;
    f.user.id = std::move(id);
    f.presence.status = std::move(status);
    f.presence.game = std::move(game);
    return f;
  };
  const std::vector<Friend> friends = {friend_with("a", "online"), friend_with("b", "away"),
                                       friend_with("c", "offline"), friend_with("d", "in_game", "Harbor")};
  // "away" counts as online in the header, yet reads "Offline".
  EXPECT_EQ(online_count(friends), 3u);
  EXPECT_EQ(online_count({}), 0u);
  // A player whose game has no name reads "Online" but keeps the Playing tone, so text and tone
  // must be checked separately. The status is compared with its case: "Online" is not a known
  // status and counts as offline.
  struct Case {
    Friend f;
    std::string text;
    StatusTone tone;
  } cases[] = {
      {friend_with("a", "online"), "Online", StatusTone::Online},
      {friend_with("d", "in_game", "Harbor"), "Playing Harbor", StatusTone::Playing},
      {friend_with("e", "in_game"), "Online", StatusTone::Playing},
      {friend_with("b", "away"), "Offline", StatusTone::Offline},
      {friend_with("c", "offline"), "Offline", StatusTone::Offline},
      {friend_with("x", "Online"), "Offline", StatusTone::Offline},
  };
  for (const Case& c : cases) {
    const FriendStatus s = friend_status(c.f.presence);
    EXPECT_EQ(s.text, c.text) << c.f.presence.status;
    EXPECT_EQ(s.tone, c.tone) << c.f.presence.status;
  }
  std::vector<Conversation> conversations(2);
  conversations[0].user.id = "a";
  conversations[0].unread = 3;
  conversations[1].user.id = "d";
  EXPECT_EQ(unread_for(conversations, "a"), 3u);
  // The second conversation has nothing unread and "zz" has no conversation at all. Both give 0,
  // so the result does not tell them apart.
  EXPECT_EQ(unread_for(conversations, "d"), 0u);
  EXPECT_EQ(unread_for(conversations, "zz"), 0u);
  std::vector<Friend> named = friends;
  named[3].user.display_name = "Dee";
  EXPECT_EQ(friend_name(named, "d"), "Dee");
  // An id that is not in the list gives an empty name and no error.
  EXPECT_EQ(friend_name(named, "gone"), "");
}

TEST(SettingsBands, AdultsSelectionAndTheNote) {
  // These spellings all stand for adults. The text has to match as a whole, so "1 8" with a blank
  // in it does not.
  for (const char* band : {"18+", "adult_18", "18"}) EXPECT_TRUE(adult_band(band)) << band;
  for (const char* band : {"", "16-17", "1 8", "13+"}) EXPECT_FALSE(adult_band(band)) << band;
  struct Case {
    const char* content_max;
    bool b13, b16, b18;
  } cases[] = {{"16+", false, true, false}, {"18+", false, false, true}, {"13", true, false, false},
               {"", false, false, false},   {"16+x", false, true, false}};
  for (const Case& c : cases) {
    // The band is recognised by its number: "13" without the plus and "16+x" with something after
    // it still select theirs. In each row at most one band is selected, and for an empty value
    // none is.
    EXPECT_EQ(band_selected(c.content_max, "13+"), c.b13) << c.content_max;
    EXPECT_EQ(band_selected(c.content_max, "16+"), c.b16) << c.content_max;
    EXPECT_EQ(band_selected(c.content_max, "18+"), c.b18) << c.content_max;
  }
  EXPECT_EQ(content_filter_note("16+"), "Worlds above 16+ are hidden in Discover and Store.");
  EXPECT_EQ(content_filter_note(""), "Worlds above  are hidden in Discover and Store.");
}

TEST(DocsPage, TheSchemeAndHostOfThePlatform) {
  EXPECT_EQ(docs_page_address("https://play.example.com"), "https://play.example.com/play/docs/scripts.html");
  // The port belongs to the host and stays, while the platform's own path is replaced and not
  // extended.
  EXPECT_EQ(docs_page_address("http://127.0.0.1:8123/api/v2"), "http://127.0.0.1:8123/play/docs/scripts.html");
  // A query may follow the host with no slash between them, so the host ends at the question mark
  // too.
  EXPECT_EQ(docs_page_address("https://h.example?x=1"), "https://h.example/play/docs/scripts.html");
}

TEST(ProjectRemoval, AProjectListedThroughALinkLosesOnlyTheLink) {
  LauncherFolders f;
  const fs::path elsewhere = f.root / "elsewhere" / "real";
  write_test_file(elsewhere / "Halvern.toml", "name = \"Real\"\n");
  write_test_file(elsewhere / "scripts" / "main.luau", "print(1)\n");
  fs::create_symlink(elsewhere, f.projects / "linked");
  ProjectList list;
  LauncherPrefs prefs;
  prefs.projects_dir = f.projects;
  scan_projects(list, prefs);
  ASSERT_EQ(list.projects.size(), 1u);
  // The list holds the path of the link and not the folder it leads to. The removal below depends
  // on this, since a resolved path would name the real project.
  ASSERT_EQ(list.projects[0].path, f.projects / "linked");

  EXPECT_TRUE(remove_project_folder(list.projects[0].path));
  // symlink_status looks at the link itself. A plain exists would follow it and could not tell a
  // removed link from one whose target is gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(f.projects / "linked")));
  EXPECT_EQ(read_test_file(elsewhere / "scripts" / "main.luau"), "print(1)\n");
  scan_projects(list, prefs);
  EXPECT_TRUE(list.projects.empty());
}

TEST(ProjectRemoval, AFolderGoesWholeButNotWhatItsLinksName) {
  LauncherFolders f;
  const fs::path project = f.projects / "harbor";
  write_test_file(project / "Halvern.toml", "name = \"Harbor\"\n");
  write_test_file(project / "assets" / "a.png", "png");
  const fs::path outside = f.root / "shared-assets";
  write_test_file(outside / "keep.png", "keep");
  // The link lies a level down, so the rule must hold for entries met while the folder is emptied,
  // not just for the path that was passed in.
  fs::create_symlink(outside, project / "assets" / "shared");
  EXPECT_TRUE(remove_project_folder(project));
  EXPECT_FALSE(fs::exists(fs::symlink_status(project)));
  EXPECT_EQ(read_test_file(outside / "keep.png"), "keep");
}

// Sets or clears a file's immutable flag, which stops even root from
// removing it; false where the file system or the user cannot.
bool set_immutable(const fs::path& file, bool on) {
  // The flags are read and set through an open file, and opening it for reading is enough.
  // O_CLOEXEC keeps the descriptor out of programs started meanwhile.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  // Changes the immutable bit alone and keeps the other flags that were just read.
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  // Written only if reading worked; otherwise flags would still start from 0 and the file's other
  // flags would be lost. Setting this bit needs a privilege that ordinary users lack, so false is
  // an expected answer.
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

// An entry that cannot be removed stops the removal: the error names it
// and says why, and the folder stays with it. Each way of keeping an entry
// runs where this user can make it: an immutable file (root), or a folder
// without write permission (anyone else).
TEST(ProjectRemoval, AnEntryThatStaysIsNamedWithItsReason) {
  struct Case {
    const char* label;
    // Makes the entry impossible to remove and tells whether that worked. let_go undoes it, so
    // every hold that returned true must be followed by one.
    std::function<bool(const fs::path& stuck)> hold;  // false: cannot here
    std::function<void(const fs::path& stuck)> let_go;
    std::string why;
  };
  const Case cases[] = {
      {"an immutable file", [](const fs::path& stuck) { return set_immutable(stuck, true); },
       [](const fs::path& stuck) { (void)set_immutable(stuck, false); }, "Operation not permitted"},
      {"a folder without write permission",
       [](const fs::path& stuck) {
         // Root is not stopped by permission bits, so for root this case would prove nothing.
         if (::geteuid() == 0) return false;
         // Deleting a file needs write permission on its folder, not on the file, so the parent is
         // changed. Read and execute stay, so that the entry can still be found and named.
         fs::permissions(stuck.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
         return true;
       },
       [](const fs::path& stuck) { fs::permissions(stuck.parent_path(), fs::perms::owner_all); }, "Permission denied"},
  };
  int ran = 0;
  for (const Case& c : cases) {
    // Each case has new folders, because a removal that stops half-way may already have deleted
    // other entries.
    LauncherFolders f;
    const fs::path project = f.projects / "harbor";
    write_test_file(project / "Halvern.toml", "name = \"Harbor\"\n");
    const fs::path stuck = project / "assets" / "locked.png";
    write_test_file(stuck, "png");
    if (!c.hold(stuck)) continue;
    ++ran;
    const Status removed = remove_project_folder(project);
    // Released before the first ASSERT, which can leave the test at once. Otherwise a failure
    // would leave behind an entry that the clean-up of the folders cannot delete.
    c.let_go(stuck);
    ASSERT_FALSE(removed) << c.label;
    // The message names the entry that stayed, with its full path, and not the project folder that
    // was asked for.
    EXPECT_EQ(removed.error().message, "Could not delete " + stuck.string() + ": " + c.why) << c.label;
    EXPECT_EQ(read_test_file(stuck), "png") << c.label;
  }
  // With neither way available nothing was checked, so the test reports itself as skipped and not
  // as passed.
  if (ran == 0) GTEST_SKIP() << "no entry could be kept from removal here";
}

TEST(ProjectToml, TextsReadBackAfterARescan) {
  LauncherFolders f;
  const fs::path project = f.projects / "harbor";
  write_test_file(project / "Halvern.toml", "name = \"Harbor\"\nversion = \"1\"\n");
  struct Case {
    const char* key;
    std::string value;
  } cases[] = {
      {"name", R"(Say "hi" \ bye)"},
      {"description", "First line\nSecond line\n\tindented"},
      {"description", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The cases work on the same file one after another. "name" is replaced where it stands,
    // "description" is not there at first and is added at the end, and the last case replaces it
    // again, so the file ends with one description line.
    ASSERT_TRUE(write_project_toml(project, c.key, c.value));
    // Read back through the launcher's own reader, so that writing and reading must agree on the
    // escapes.
    const ProjectTitle title = read_project_title(project);
    EXPECT_EQ(std::string(c.key) == "name" ? title.name : title.description, c.value);
  }
  // An empty description is written as an empty value; the other lines stay.
  EXPECT_EQ(read_test_file(project / "Halvern.toml"),
            "name = \"Say \\\"hi\\\" \\\\ bye\"\nversion = \"1\"\ndescription = \"\"\n");
}

}  // namespace
}  // namespace hv::player
