#include "engine/xr/xr_result_text.h"

#include <string_view>

namespace hv::engine {

namespace {

struct XrResultDescription {
  int32_t code;
  std::string_view text;
};

// The core and XR_KHR codes of OpenXR 1.0, as the registry describes them.
constexpr XrResultDescription kXrResultDescriptions[] = {
    {0, "function successfully completed"},
    {1, "the specified timeout time occurred before the operation could complete"},
    {3, "the session will be lost soon"},
    {4, "no event was available"},
    {7, "the space's bounds are not known at the moment"},
    {8, "the session is not in the focused state"},
    {9, "a frame has been discarded from composition"},
    {-1, "the function usage was invalid in some way"},
    {-2, "the runtime failed to handle the function in an unexpected way that is not covered by another error "
         "result"},
    {-3, "a memory allocation has failed"},
    {-4, "the runtime does not support the requested API version"},
    {-6, "initialization of object could not be completed"},
    {-7, "the requested function was not found or is otherwise unsupported"},
    {-8, "the requested feature is not supported"},
    {-9, "a requested extension is not supported"},
    {-10, "the runtime supports no more of the requested resource"},
    {-11, "the supplied size was smaller than required"},
    {-12, "a supplied object handle was invalid"},
    {-13, "the XrInstance was lost or could not be found. It will need to be destroyed and optionally recreated"},
    {-14, "the session is already running"},
    {-16, "the session is not yet running"},
    {-17, "the XrSession was lost. It will need to be destroyed and optionally recreated"},
    {-18, "the provided XrSystemId was invalid"},
    {-19, "the provided XrPath was not valid"},
    {-20, "the maximum number of supported semantic paths has been reached"},
    {-21, "the semantic path character format is invalid"},
    {-22, "the semantic path is unsupported"},
    {-23, "the layer was NULL or otherwise invalid"},
    {-24, "the number of specified layers is greater than the supported number"},
    {-25, "the image rect was negatively sized or otherwise invalid"},
    {-26, "the image format is not supported by the runtime or platform"},
    {-27, "the API used to retrieve an action's state does not match the action's type"},
    {-28, "the session is not in the ready state"},
    {-29, "the session is not in the stopping state"},
    {-30, "the provided XrTime was zero, negative, or out of range"},
    {-31, "the specified reference space is not supported by the runtime or system"},
    {-32, "the file could not be accessed"},
    {-33, "the file's contents were invalid"},
    {-34, "the specified form factor is not supported by the current runtime or platform"},
    {-35, "the specified form factor is supported, but the device is currently not available, e.g. not plugged in "
          "or powered off"},
    {-36, "a requested API layer is not present or could not be loaded"},
    {-37, "the call was made without having made a previously required call"},
    {-38, "the given graphics device is not in a valid state. The graphics device could be lost or initialized "
          "without meeting graphics requirements"},
    {-39, "the supplied pose was invalid with respect to the requirements"},
    {-40, "the supplied index was outside the range of valid indices"},
    {-41, "the specified view configuration type is not supported by the runtime or platform"},
    {-42, "the specified environment blend mode is not supported by the runtime or platform"},
    {-44, "the name provided was a duplicate of an already-existing resource"},
    {-45, "the name provided was invalid"},
    {-46, "a referenced action set is not attached to the session"},
    {-47, "the session already has attached action sets"},
    {-48, "the localized name provided was a duplicate of an already-existing resource"},
    {-49, "the localized name provided was invalid"},
    {-50, "the xrGetGraphicsRequirements* call was not made before calling xrCreateSession"},
    {-51, "the loader was unable to find or load a runtime"},
    {-1000003000, "xrSetAndroidApplicationThreadKHR failed as thread id is invalid"},
    {-1000003001, "xrSetAndroidApplicationThreadKHR failed setting the thread attributes/priority"},
};

}  // namespace

std::string xr_result_text(int32_t result) {
  for (const XrResultDescription& d : kXrResultDescriptions)
    if (d.code == result) return std::string(d.text);
  return "unknown OpenXR result " + std::to_string(result);
}

}  // namespace hv::engine
