// The display texts of the renderer's errors and of the window application's.

#include <gtest/gtest.h>

#include "render/gpu/render_error.h"

namespace hv::render {
namespace {

// LoaderMissing is the odd one out: its text opens with advice to the user and puts the detail in
// parentheses, while the other kinds are a prefix, a colon and the detail.
TEST(RenderErrorText, EveryKind) {
  const std::pair<RenderErrorKind, std::string> cases[] = {
      {RenderErrorKind::LoaderMissing,
       "Vulkan loader not found. Install or update your GPU driver. (failed to load the Vulkan shared library)"},
      {RenderErrorKind::InstanceCreation, "Could not create a Vulkan instance: failed to load the Vulkan shared library"},
      {RenderErrorKind::ListGpus, "Could not list GPUs: failed to load the Vulkan shared library"},
      {RenderErrorKind::NoUsableGpu, "No usable GPU: failed to load the Vulkan shared library"},
      {RenderErrorKind::Swapchain, "Swapchain error: failed to load the Vulkan shared library"},
      {RenderErrorKind::Shader, "Shader error: failed to load the Vulkan shared library"},
      {RenderErrorKind::Resource, "GPU resource error: failed to load the Vulkan shared library"},
      {RenderErrorKind::Submit, "Submit failed: failed to load the Vulkan shared library"},
  };
  for (const auto& [kind, want] : cases) {
    // One detail string serves all the kinds, so the expected texts differ only in what the kind
    // itself adds.
    const RenderError error{kind, "failed to load the Vulkan shared library"};
    EXPECT_EQ(render_error_text(error), want);
    // The application's error of the same kind reads the same.
    const AppError app = AppError::from(error);
    // Converting keeps the number of the kind, so the two enums have to list their shared kinds
    // with equal values.
    EXPECT_EQ(static_cast<int>(app.kind), static_cast<int>(kind));
    EXPECT_EQ(app_error_text(app), want);
  }
}

TEST(AppErrorText, WindowAndHeadsetKinds) {
  EXPECT_EQ(app_error_text(AppError{AppErrorKind::Window, "no display"}), "Window error: no display");
  EXPECT_EQ(app_error_text(AppError{AppErrorKind::Vr, "no runtime"}), "VR error: no runtime");
  // These two exist only in the application's enum. A renderer kind numbered 8 or 9 would turn
  // into a window or headset error when converted.
  EXPECT_EQ(static_cast<int>(AppErrorKind::Window), 8);
  EXPECT_EQ(static_cast<int>(AppErrorKind::Vr), 9);
}

}  // namespace
}  // namespace hv::render
