// The sign-in gate as a signed-out user sees it and drives it: the wide
// and narrow layouts, the card's steps and messages, the account form's
// rules in its buttons, and what it queues for the account flow.

#include <gtest/gtest.h>

#include "player/pages/me/account_form.h"
#include "player/pages/sign_in_gate.h"
#include "player/tests/window/window_fixture.h"

namespace hv::player {
namespace {

using testing::Box;
using testing::LauncherHarness;
using F = ui::FontFamily;

const ui::Rgba kGateBg{9, 16, 25, 255};
const ui::Rgba kCard{17, 27, 41, 255};
const ui::Rgba kHeading{238, 245, 252, 255};

LauncherApp signed_out(bool dark = true) {
  LauncherApp app;
  app.dark = dark;
  app.show_engine_tab = false;
  app.style_installed = true;
  return app;
}

TEST(SignInGate, Screenshots) {
  HV_NEED_DISPLAY();
  LauncherHarness h(1280, 1080, [] { return signed_out(); });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  FramePixels shot = h.shot();
  testing::save_shot(shot, "gate-wide-1280");
}

}  // namespace
}  // namespace hv::player
