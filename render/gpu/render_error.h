#pragma once
// The renderer's failures and the window application's, each a kind with a
// text; their display forms are what the user and agents read.

#include <cstdint>
#include <expected>
#include <string>

namespace hv::render {

enum class RenderErrorKind : uint8_t {
  LoaderMissing = 0,
  InstanceCreation = 1,
  ListGpus = 2,
  NoUsableGpu = 3,
  Swapchain = 4,
  Shader = 5,
  Resource = 6,
  Submit = 7,
};

struct RenderError {
  RenderErrorKind kind = RenderErrorKind::Resource;
  std::string text;

  bool operator==(const RenderError&) const = default;
};

std::string render_error_text(const RenderError& error);

template <class T>
using RenderResult = std::expected<T, RenderError>;
using RenderStatus = RenderResult<void>;

inline std::unexpected<RenderError> render_fail(RenderErrorKind kind, std::string text) {
  return std::unexpected<RenderError>(RenderError{kind, std::move(text)});
}

// Kinds 0 to 7 are the RenderError kinds, then the window's and the headset's.
enum class AppErrorKind : uint8_t {
  LoaderMissing = 0,
  InstanceCreation = 1,
  ListGpus = 2,
  NoUsableGpu = 3,
  Swapchain = 4,
  Shader = 5,
  Resource = 6,
  Submit = 7,
  Window = 8,
  Vr = 9,
  // The window's run ended for want of the simulation; the text says why.
  Stopped = 10,
};

struct AppError {
  AppErrorKind kind = AppErrorKind::Window;
  std::string text;

  static AppError from(RenderError error);
  bool operator==(const AppError&) const = default;
};

// Takes the error: the shell shows the text and has no further use for it.
std::string app_error_text(AppError error);

}  // namespace hv::render
