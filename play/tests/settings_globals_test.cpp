// The player-setting globals through real scripts: what set_setting refuses
// and keeps, what reset_setting and reset_bindings forget, and the requests
// they leave for the game.

#include <gtest/gtest.h>

#include "json/text/reader.h"
#include "script_api_fixture.h"

namespace hv::play {
namespace {

class SettingsGlobals : public ScriptApiTest {
 protected:
  std::vector<ScriptRequest> take_requests() { return std::exchange(host.state->write()->requests, {}); }
};

TEST_F(SettingsGlobals, SetSettingRefusesBadValuesAndKeepsTheEarlierOne) {
  const std::string takes = "error: set_setting: setting ";
  run_cases(*this, {
                       {"set_setting('bindings', nil)", "error: set_setting: bindings is set with save_binding"},
                       {"set_setting('window', {1280.5, 720})",
                        "error: set_setting: setting \"window\" takes [width, height], each 320 to 7680, not [1280.5,720]"},
                       {"set_setting('window', {100, 720})",
                        "error: set_setting: setting \"window\" takes [width, height], each 320 to 7680, not [100,720]"},
                       {"set_setting('window', {1280, 720, 1})",
                        "error: set_setting: setting \"window\" takes [width, height], each 320 to 7680, not [1280,720,1]"},
                       {"set_setting('quality', 'Ultra')",
                        "error: set_setting: setting \"quality\" takes \"auto\", \"low\", \"medium\", \"high\" or "
                        "\"ultra\", not \"Ultra\""},
                       {"set_setting('volume.Music', 0)",
                        "error: set_setting: setting \"volume.Music\": the buses are master, music, sfx, voice and ui"},
                       {"set_setting('volume.', 0)", "error: set_setting: setting \"volume.\": name the bus, like volume.master"},
                       {"set_setting('volume.master', 1.5)",
                        "error: set_setting: setting \"volume.master\" takes a number from 0 to 1, not 1.5"},
                       {"set_setting('', 1)",
                        "error: set_setting: setting \"\": a key is 1 to 64 characters with no control characters"},
                   });
  EXPECT_TRUE(take_requests().empty()) << "a refused change queues nothing";
  EXPECT_FALSE(host.state->read()->settings.dirty);

  run_cases(*this, {
                       {"return setting('fullscreen')", "nil"},
                       {"set_setting('fullscreen', true) return setting('fullscreen')", "true"},
                       {"set_setting('window', {1280, 720}) return setting('window')[2]", "720"},
                       {"set_setting('volume.music', 0) return settings()['volume.music']", "0"},
                       {"set_setting('big', string.rep('x', 60000)) return #setting('big')", "60000"},
                       {"set_setting('big', string.rep('y', 70000))", "error: set_setting: settings are limited to 64 KB"},
                       {"return setting('big'):sub(1, 1) .. #setting('big')", "x60000"},
                       {"set_setting('more', string.rep('z', 6000))", "error: set_setting: settings are limited to 64 KB"},
                       {"return tostring(setting('more'))", "nil"},
                   });
  EXPECT_TRUE(host.state->read()->settings.dirty);
  using K = ScriptRequest::Kind;
  const std::vector<ScriptRequest> applied{
      {K::ApplySetting, "fullscreen"}, {K::ApplySetting, "window"}, {K::ApplySetting, "volume.music"},
      {K::ApplySetting, "big"}};
  EXPECT_EQ(take_requests(), applied);
}

TEST_F(SettingsGlobals, RemovingAndResettingForgetWhatWasStored) {
  ASSERT_TRUE(host.state->write()->settings.set("bindings", *json::parse(R"({"jump": ["k"]})")));
  ASSERT_TRUE(host.state->write()->settings.set("best_time", json::Value(12.5)));
  host.state->write()->settings.dirty = false;
  using K = ScriptRequest::Kind;
  struct Case {
    std::string_view body;
    std::vector<ScriptRequest> requests;
    bool dirty;
  };
  const Case cases[] = {
      // Not stored: nothing happens.
      {"reset_setting('never')", {}, false},
      // Removing with nil (or no value) applies the default even when nothing was stored.
      {"set_setting('fullscreen')", {{K::ApplySetting, "fullscreen"}}, false},
      {"set_setting('best_time', nil)", {{K::ApplySetting, "best_time"}}, true},
      {"reset_setting('bindings')", {{K::ResetBindings, std::nullopt}}, true},
      {"reset_bindings()", {{K::ResetBindings, std::nullopt}}, false},
  };
  for (const Case& c : cases) {
    run(c.body);
    EXPECT_EQ(take_requests(), c.requests) << c.body;
    EXPECT_EQ(std::exchange(host.state->write()->settings.dirty, false), c.dirty) << c.body;
  }
  EXPECT_TRUE(host.state->read()->settings.values.empty());
  EXPECT_EQ(run("return next(settings())"), "nil");
}

}  // namespace
}  // namespace hv::play
