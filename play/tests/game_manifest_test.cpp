// game.json: the checks of every opening, in their order, the checks of a
// load, and the network rules of a player's run.

#include <gtest/gtest.h>

#include "play/game/opening.h"
#include "play/game/project_load.h"
#include "play/tests/game_fixture.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;
using testing::ProjectTest;

using Manifests = ProjectTest;

// Success gives an empty string, so a table can hold passing and failing texts in one column.
std::string opening_error(const fs::path& project) {
  Result<Manifest> m = read_manifest(project);
  return m ? "" : m.error().message;
}

TEST_F(Manifests, FileChecksGiveTheirTexts) {
  // Nothing has been written yet. This is the one message here that starts with the full path; the
  // others start with the bare file name.
  EXPECT_EQ(opening_error(project), (project / "game.json").string() + ": No such file or directory");
  struct Case {
    const char* text;
    const char* error;
  };
  // Columns count up to the end of the token that fails: `{"bogus"` is 8 characters. A null
  // `title` counts as left out, while a null `net` is refused. Backslashes in a path are turned
  // into slashes before the check, as the text for `script` shows. Of several bad servers the
  // first is named.
  const Case cases[] = {
      {"{}", ""},
      {R"({"title": null, "scene": "scenes/a.json", "net": {"servers": ["example.org:8080"], "lan": true}})", ""},
      {R"({"bogus": 1})",
       "game.json: unknown field `bogus`, expected one of `title`, `scene`, `script`, `window`, `save_version`, "
       "`language`, `version`, `company`, `copyright`, `icon`, `net` at line 1 column 8"},
      {R"({"title": "a", "title": "b"})", "game.json: duplicate field `title` at line 1 column 22"},
      {R"({"net": {"host": 1}})", "game.json: unknown field `host`, expected `servers` or `lan` at line 1 column 15"},
      {R"({"net": null})", "game.json: invalid type: null, expected struct NetPolicy at line 1 column 12"},
      {R"({"window": [100]})", "game.json: invalid length 1, expected an array of length 2 at line 1 column 16"},
      {R"({"scene": "../x.json"})",
       "game.json: scene: \"../x.json\" must be a path inside the project folder"},
      {R"({"script": "..\\x.luau"})",
       "game.json: script: \"../x.luau\" must be a path inside the project folder"},
      {R"({"icon": "art/con.png"})",
       "game.json: icon: \"art/con.png\": con.png is a device name on Windows, not a file"},
      {R"({"net": {"servers": ["example.org:80", "[bad"]}})",
       "game.json: net.servers: example.org:80: ports below 1024 are not allowed"},
      {R"({"net": {"servers": ["fine.org", "[bad"]}})", "game.json: net.servers: [bad: missing ']'"},
      {R"({"net": {"servers": [""]}})", "game.json: net.servers: empty address"},
      {R"({"net": {"servers": [":7777"]}})", "game.json: net.servers: :7777: no host"},
      {R"({"net": {"servers": ["h:99999"]}})", "game.json: net.servers: h:99999: port is not a number from 1024 to 65535"},
      // Paths come before servers.
      {R"({"net": {"servers": ["a:1"]}, "scene": "/x"})", "game.json: scene: \"/x\" must be a path inside the project folder"},
  };
  for (const Case& c : cases) {
    // Each case overwrites the file of the one before, so the order of the table does not matter.
    write("game.json", c.text);
    EXPECT_EQ(opening_error(project), c.error) << c.text;
  }
}

TEST_F(Manifests, AManifestThatIsALinkIsRefused) {
  write("elsewhere.json", "{}");
  // The target is a valid manifest inside the same folder, so nothing but the link itself can be
  // the reason for the refusal.
  fs::create_symlink(project / "elsewhere.json", project / "game.json");
  EXPECT_EQ(opening_error(project), "\"game.json\" goes through a link, which games may not use");
}

TEST_F(Manifests, LoadChecksInOrder) {
  Manifest m;
  EXPECT_TRUE(manifest_load_problems(m, project).empty());
  m.version = "1.2.x";
  m.company = std::string(201, 'c');
  m.copyright = "   ";
  m.icon = "icon.png";
  // Both sides lie within the allowed 16 to 1024, so the shape is the only thing wrong with this
  // icon.
  write("icon.png", testing::make_png(300, 200));
  // Unlike the opening, which stops at its first error, this check collects all problems, and
  // their order is fixed.
  EXPECT_EQ(manifest_load_problems(m, project),
            (std::vector<std::string>{
                "game.json: version \"1.2.x\" must be one to four whole numbers from 0 to 65535 joined by dots, "
                "like \"1.2.0\"",
                "game.json: company must be 1 to 200 characters, or left out",
                "game.json: copyright must be 1 to 200 characters, or left out",
                "game.json: icon \"icon.png\": must be square, but it is 300 by 200 pixels",
            }));
}

TEST_F(Manifests, VersionCompanyAndIconLimits) {
  struct Case {
    const char* version;
    bool ok;
  };
  // 65535 is the largest part allowed. An empty part, a sign, a space or a fifth part makes the
  // version invalid.
  for (const Case& c : {Case{"1.2.3.4", true}, Case{"0", true}, Case{"65535.0", true}, Case{"1.2.3.4.5", false},
                        Case{"1..2", false}, Case{"1.a", false}, Case{"+1", false}, Case{"1 .2", false},
                        Case{"65536", false}}) {
    Manifest m;
    m.version = c.version;
    EXPECT_EQ(manifest_load_problems(m, project).empty(), c.ok) << c.version;
  }
  // Characters, not bytes: 200 two-byte characters pass, 201 do not.
  std::string two_byte;
  // These two bytes are one character in UTF-8, so the string has 200 characters in 400 bytes. A
  // limit counted in bytes would refuse it.
  for (int i = 0; i < 200; ++i) two_byte += "\xC3\xA9";
  Manifest m;
  m.company = two_byte;
  EXPECT_TRUE(manifest_load_problems(m, project).empty());
  m.company = two_byte + "\xC3\xA9";
  EXPECT_EQ(manifest_load_problems(m, project).size(), 1u);

  struct Icon {
    uint32_t side;
    const char* problem;
  };
  // One side within the range of 16 to 1024 and one beyond each end.
  for (const Icon& c : {Icon{512, ""}, Icon{8, "is 8 pixels; use 16 to 1024 (256 or more looks sharp everywhere)"},
                        Icon{2048, "is 2048 pixels; use 16 to 1024 (256 or more looks sharp everywhere)"}}) {
    write("icon.png", testing::make_png(c.side, c.side));
    // A new manifest, because `m` still has the company name that is too long and would add a
    // problem of its own.
    Manifest with_icon;
    with_icon.icon = "icon.png";
    std::vector<std::string> problems = manifest_load_problems(with_icon, project);
    if (*c.problem == '\0') {
      EXPECT_TRUE(problems.empty()) << c.side;
    } else {
      ASSERT_EQ(problems.size(), 1u);
      EXPECT_EQ(problems[0], std::string("game.json: icon \"icon.png\": ") + c.problem);
    }
  }
}

TEST(NetPolicyChoice, PlayersLoseLanAndPrivateServers) {
  Manifest m;
  // Names and addresses are mixed, with and without ports and in both IP versions. The last one is
  // an IPv4 address mapped into IPv6, and it is judged by the private IPv4 address inside it.
  m.net.servers = {"localhost", "10.0.0.2:9000", "play.example.org", "127.1", "[::1]:8000", "[::ffff:192.168.1.4]"};
  m.net.lan = true;
  PolicyChoice creator = net_policy_for(m, false);
  // When the creator runs the game the manifest's rules pass unchanged, and the last flag, set
  // only for a player, stays off.
  EXPECT_EQ(creator.policy, (engine::NetPolicy{m.net.servers, true, false}));
  EXPECT_TRUE(creator.messages.empty());

  PolicyChoice player = net_policy_for(m, true);
  EXPECT_EQ(player.policy, (engine::NetPolicy{{"play.example.org", "127.1"}, false, true}));
  const std::string tail = ": a player's game may not reach private or loopback addresses";
  // The message about `lan` comes first, then one for each dropped server in the manifest's order.
  // A dropped server does not stop the game from getting the rest.
  EXPECT_EQ(player.messages, (std::vector<std::string>{
                                 "game.json: net.lan is off when a player runs the game",
                                 "game.json: net.servers: localhost" + tail,
                                 "game.json: net.servers: 10.0.0.2:9000" + tail,
                                 "game.json: net.servers: [::1]:8000" + tail,
                                 "game.json: net.servers: [::ffff:192.168.1.4]" + tail,
                             }));
}

}  // namespace
}  // namespace hv::play
