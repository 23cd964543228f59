/*
 * Builds the display texts of renderer and application errors, mostly a prefix for the kind
 * followed by the error's own text. Renderer errors pass into application errors and back by a
 * plain cast of the kind, which relies on both enumerations giving kinds 0 to 7 the same numbers.
 */
#include "render/gpu/render_error.h"

#include <utility>

namespace hv::render {

std::string render_error_text(const RenderError& error) {
  switch (error.kind) {
    case RenderErrorKind::LoaderMissing:
      return "Vulkan loader not found. Install or update your GPU driver. (" + error.text + ")";
    case RenderErrorKind::InstanceCreation: return "Could not create a Vulkan instance: " + error.text;
    case RenderErrorKind::ListGpus: return "Could not list GPUs: " + error.text;
    case RenderErrorKind::NoUsableGpu: return "No usable GPU: " + error.text;
    case RenderErrorKind::Swapchain: return "Swapchain error: " + error.text;
    case RenderErrorKind::Shader: return "Shader error: " + error.text;
    case RenderErrorKind::Resource: return "GPU resource error: " + error.text;
    case RenderErrorKind::Submit: return "Submit failed: " + error.text;
  }
  // Reached only by a value outside the enumerators, whose text is then shown without a prefix.
  return error.text;
}

AppError AppError::from(RenderError error) {
  return AppError{static_cast<AppErrorKind>(error.kind), std::move(error.text)};
}

std::string app_error_text(AppError error) {
  switch (error.kind) {
    case AppErrorKind::Window: return "Window error: " + error.text;
    case AppErrorKind::Vr: return "VR error: " + error.text;
    case AppErrorKind::Stopped: return std::move(error.text);
    // Kinds 0 to 7 land here; a new application-only kind needs its own case above, or it would be
    // cast to a renderer kind that does not exist.
    default:
      return render_error_text(RenderError{static_cast<RenderErrorKind>(error.kind), std::move(error.text)});
  }
}

}  // namespace hv::render
