// A stand-in OpenXR runtime for the engine's tests, loaded by the OpenXR
// loader through XR_RUNTIME_JSON. It answers only what the engine asks of a
// runtime, and checks the engine's side of each call; it is no general
// runtime, never shipped and never loaded by the program on its own: one
// instance with XR_KHR_vulkan_enable, a head-mounted display, the Vulkan
// requirements, one session that walks idle, ready, synchronized, visible,
// focused and, when the test asks, stopping, idle and exiting; the stage,
// local and view spaces; eye swapchains of images it makes on the engine's
// own Vulkan device; frames with a predicted time; views at a fixed pose
// and field of view; and the hand actions with the controller poses,
// triggers and sticks a test scripts (standin_script.h says how). Each
// call's name goes to the test's log, and what the engine got wrong is
// refused with the result OpenXR names for it, the reason logged.

#include <openxr/openxr.h>
#include <time.h>
#include <vulkan/vulkan.h>
#define XR_USE_GRAPHICS_API_VULKAN
#include <openxr/openxr_platform.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/tests/xr_standin/standin_script.h"
#include "shell/tests/xr_standin/standin_vulkan.h"

namespace {

using namespace hv::xr_standin;

// The loader's side of the negotiation, as the loader interface defines it.
enum LoaderStructType : int32_t { kLoaderInfo = 1, kRuntimeRequest = 3 };
// The loader fills this struct and the runtime only reads it. The field order and widths have to
// match the loader's own struct, which is why the enum above has a fixed 32-bit type and why the
// negotiation compares structSize with sizeof before it trusts the version ranges.
struct NegotiateLoaderInfo {
  LoaderStructType structType;
  uint32_t structVersion;
  size_t structSize;
  uint32_t minInterfaceVersion;
  uint32_t maxInterfaceVersion;
  XrVersion minApiVersion;
  XrVersion maxApiVersion;
};
// The loader fills the first three fields to say which layout it expects, and the runtime writes
// the last three as its answer. On a failed negotiation none of the answer fields are touched.
struct NegotiateRuntimeRequest {
  LoaderStructType structType;
  uint32_t structVersion;
  size_t structSize;
  uint32_t runtimeInterfaceVersion;
  XrVersion runtimeApiVersion;
  PFN_xrGetInstanceProcAddr getInstanceProcAddr;
};

// In nanoseconds, as XrDuration counts: 1'000'000'000 / 90 is 11'111'111 after the fraction is
// dropped. wait_frame uses it both as the reported period and as the distance from now to the
// predicted display time.
constexpr XrDuration kFramePeriod = 11'111'111;  // 90 Hz
constexpr uint32_t kImagesPerSwapchain = 3;

struct Session;

// An action of any type. The subactions are the hand paths it was created with, and action_state
// refuses a state query for a path that is not among them. Float is only the default;
// create_action overwrites it.
struct Action {
  std::string name;
  XrActionType type = XR_ACTION_TYPE_FLOAT_INPUT;
  std::vector<XrPath> subactions;
};

// A group of actions that a session attaches as a whole. Once attached is true, create_action adds
// nothing more to it.
struct ActionSet {
  std::string name;
  // Not owning. destroy_action does not take its action out of this list, so look an entry up in
  // Runtime::actions before following it.
  std::vector<Action*> actions;
  bool attached = false;
};

// One ring of images and where each stands between acquire, wait and release. An image index
// enters acquired at the back and leaves from the front, so images are released in the order they
// were acquired.
struct Swapchain {
  // Not owning. The images were made on this session's device and have to go back to it, so a
  // swapchain never outlives its session: destroy_session removes the ones left over.
  Session* session = nullptr;
  VkFormat format = VK_FORMAT_UNDEFINED;
  uint32_t width = 0, height = 0;
  std::vector<EyeImage> images;
  std::deque<uint32_t> acquired;  // oldest first
  bool front_waited = false;      // the oldest acquired image has been waited for
  // Signed and 64 bits wide so that -1 can mean "nothing released yet" beside every uint32_t
  // index. end_frame refuses a layer while it is negative.
  int64_t released = -1;          // the image last released, the one a layer shows
  // The index the next acquire hands out, going round 0, 1, 2, 0 with three images.
  uint32_t next = 0;
};

// Either a reference space or a hand's action space, told apart by reference. A reference space
// uses type and leaves action and hand at their defaults; an action space uses action and hand and
// ignores type. The offset is the pose the engine gave at creation, applied on top of the space's
// origin by stage_pose.
struct Space {
  Session* session = nullptr;
  bool reference = true;
  XrReferenceSpaceType type = XR_REFERENCE_SPACE_TYPE_STAGE;
  Action* action = nullptr;
  XrPath hand = XR_NULL_PATH;
  XrPosef offset{{0, 0, 0, 1}, {0, 0, 0}};
};

// All the state of one session. The state field moves through queue_state, while running follows
// xrBeginSession and xrEndSession, so a session that is STOPPING is still running until the engine
// ends it.
struct Session {
  XrSessionState state = XR_SESSION_STATE_IDLE;
  bool running = false;
  // Set once when the script's stop is acted on and never cleared, so a script that keeps saying
  // stop queues a single STOPPING event for the session.
  bool stop_asked = false;
  bool exit_after_idle = false;
  // Keeps VISIBLE and FOCUSED from being queued on every wait_frame; begin_session clears it for a
  // new run.
  bool became_visible = false;
  std::unique_ptr<StandinDevice> device;
  bool frame_waited = false;  // a waited frame not yet begun
  bool frame_begun = false;
  // The display time handed out by the latest wait_frame. end_frame accepts no other, so a further
  // wait replaces the time the engine must pass back.
  XrTime predicted = 0;
  std::vector<ActionSet*> attached;
  std::string profile;  // the bound controller family; empty: none
  // Index 0 is the left hand and 1 the right, as hand_of returns them. Being a copy, it stays the
  // same between two syncs even when the script is read again, so all queries in a frame agree.
  std::array<HandScript, 2> synced;  // the hands as of the last xrSyncActions
};

// The whole state of the runtime, reached through rt(). The calls take lock for their full length,
// and the helpers below rely on it being held. The mutex is not recursive, so a helper must not
// lock it again.
struct Runtime {
  std::mutex lock;
  Script script;
  bool instance_live = false;
  bool system_given = false;
  // Set by get_vulkan_graphics_requirements. create_session refuses until then, since OpenXR
  // requires the application to ask for the requirements first.
  bool requirements_asked = false;
  // The GPU last given out by get_vulkan_graphics_device; create_session takes a device on no
  // other.
  VkPhysicalDevice named_gpu = VK_NULL_HANDLE;
  // Numbering from 1 leaves 0 free for XR_NULL_PATH. Entries are only ever appended while an
  // instance lives, so a path keeps its number.
  std::vector<std::string> paths;  // path n is paths[n - 1]
  // Keyed by the interaction profile's path text. Each entry pairs an action with the path of the
  // input suggested for it, in the order the engine listed them.
  std::map<std::string, std::vector<std::pair<Action*, XrPath>>> suggested;
  // These sets hold the live objects of each kind. A handle is the object's address, and object()
  // accepts it only while the address is in the set of its kind.
  std::set<Session*> sessions;
  std::set<Swapchain*> swapchains;
  std::set<Space*> spaces;
  std::set<ActionSet*> action_sets;
  std::set<Action*> actions;
  std::deque<XrEventDataBuffer> events;
  // The script's capture number that was last served. A picture is taken when the script's number
  // differs from it, whether higher or lower, and create_instance does not reset it.
  uint64_t captured = 0;
};

// The state is made on first use, which C++ does once even when several threads arrive together,
// so the mutex inside exists before anyone can lock it.
Runtime& rt() {
  static Runtime r;
  return r;
}

// The one system there is. It is not 0, because 0 is XR_NULL_SYSTEM_ID. The number alone is not
// enough: system_ok also wants a successful xrGetSystem on this instance.
constexpr XrSystemId kSystem = 1;

// The handle is the address of the single Runtime, so each instance gets the same value. What
// tells a live instance from a destroyed one is instance_live, which is why instance_ok checks
// both.
XrInstance instance_handle() { return reinterpret_cast<XrInstance>(&rt()); }

// Turns a handle into its object, or null when it is not a live one of that kind. The pointer is
// only compared with the set's members, never followed, so a null, stale or foreign handle can be
// tested without touching memory.
template <class T, class H>
T* object(const std::set<T*>& live, H handle) {
  T* p = reinterpret_cast<T*>(handle);
  return live.count(p) ? p : nullptr;
}

// A new object joins the live ones and goes out as its handle.
template <class T, class H>
XrResult hand_out(std::set<T*>& live, T* made, H* out) {
  live.insert(made);
  *out = reinterpret_cast<H>(made);
  return XR_SUCCESS;
}

// Gives the number, not the enumerator's name: XR_ERROR_HANDLE_INVALID comes out as "-12".
std::string result_name(XrResult r) { return std::to_string(static_cast<int>(r)); }

// Logs the reason and gives the result back, so a check can refuse and leave the call in one
// return statement.
XrResult refuse(const std::string& call, XrResult r, const std::string& why) {
  log_line(call + " refused: " + why + " (" + result_name(r) + ")");
  return r;
}

// A refusal the test scripted for this call, if any.
bool scripted_refusal(const std::string& call, XrResult& r) {
  // The script is read again at each call that comes through here, so a test can change its wishes
  // while the engine runs.
  refresh_script(rt().script);
  auto it = rt().script.refuse.find(call);
  if (it == rt().script.refuse.end()) return false;
  r = it->second;
  log_line(call + " refused as scripted (" + result_name(r) + ")");
  return true;
}

// Opens a call made outside the frame loop. The guard is declared in the function's own scope, so
// the lock holds until the call returns, and a scripted refusal leaves before anything else is
// checked or changed. The last statement has no semicolon; the use supplies it.
#define STANDIN_CALL(name)                       \
  std::lock_guard guard_(rt().lock);             \
  if (XrResult r_; scripted_refusal(name, r_)) return r_

// Opens a call made every frame. It takes the lock but ignores the name: the script is neither
// read again nor asked for a refusal here, so a refusal scripted for such a call has no effect.
#define STANDIN_FRAME_CALL(name) std::lock_guard guard_(rt().lock)

// A clock that never steps back when the wall clock is set. The seconds are widened to XrTime
// before the multiplication, so the product is computed in 64 bits: 3 s and 5 ns give
// 3'000'000'005.
XrTime now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return XrTime(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// OpenXR's two-call pattern. The count is written in every case but a null count pointer, so a
// caller with capacity 0 learns the size, and one with too little room gets the needed size along
// with XR_ERROR_SIZE_INSUFFICIENT and no items. With three items, capacity 0 succeeds, 2 fails and
// 3 or more copies all three.
template <class T>
XrResult fill_list(uint32_t capacity, uint32_t* count, T* out, const std::vector<T>& items) {
  if (!count) return XR_ERROR_VALIDATION_FAILURE;
  *count = static_cast<uint32_t>(items.size());
  if (capacity == 0) return XR_SUCCESS;
  if (capacity < items.size()) return XR_ERROR_SIZE_INSUFFICIENT;
  std::copy(items.begin(), items.end(), out);
  return XR_SUCCESS;
}

XrResult fill_text(uint32_t capacity, uint32_t* count, char* out, const std::string& text) {
  std::vector<char> bytes(text.begin(), text.end());
  // The terminator counts towards the size, so "abc" asks for a capacity of 4.
  bytes.push_back('\0');
  return fill_list(capacity, count, out, bytes);
}

// Cuts a name to fit a fixed array and always ends it: with size 8, a name of ten characters keeps
// its first seven. The size must be at least 1, as size - 1 would wrap round at 0.
void copy_name(char* to, size_t size, std::string_view name) {
  const size_t n = std::min(size - 1, name.size());
  std::memcpy(to, name.data(), n);
  to[n] = '\0';
}

const char* state_name(XrSessionState s) {
  switch (s) {
    case XR_SESSION_STATE_IDLE: return "IDLE";
    case XR_SESSION_STATE_READY: return "READY";
    case XR_SESSION_STATE_SYNCHRONIZED: return "SYNCHRONIZED";
    case XR_SESSION_STATE_VISIBLE: return "VISIBLE";
    case XR_SESSION_STATE_FOCUSED: return "FOCUSED";
    case XR_SESSION_STATE_STOPPING: return "STOPPING";
    case XR_SESSION_STATE_EXITING: return "EXITING";
    default: return "OTHER";
  }
}

// Moves the session to a state and queues the event that tells the engine. The state changes at
// once, not when the event is polled, so checks such as the one in begin_session go by the last
// state queued. Two calls in a row leave the second state in force while both events still arrive
// in order.
void queue_state(Session& s, XrSessionState state) {
  s.state = state;
  XrEventDataBuffer buffer{XR_TYPE_EVENT_DATA_BUFFER};
  // An XrEventDataBuffer is made to hold any event, each beginning with type and next, so the
  // event is written over the buffer and read back by its type when polled.
  auto& changed = reinterpret_cast<XrEventDataSessionStateChanged&>(buffer);
  changed.type = XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED;
  changed.next = nullptr;
  changed.session = reinterpret_cast<XrSession>(&s);
  changed.state = state;
  changed.time = now_ns();
  rt().events.push_back(buffer);
}

// --- Poses: every reference space stands upright, so a pose relative to
// another is the difference of positions turned by the base's inverse.

XrQuaternionf quat_mul(XrQuaternionf a, XrQuaternionf b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
// The conjugate is the inverse rotation only for a quaternion of length 1, which inverse() below
// depends on.
XrQuaternionf quat_conj(XrQuaternionf q) { return {-q.x, -q.y, -q.z, q.w}; }
// Turns v by q as q * v * conj(q), with v as a quaternion whose w is 0. With the identity, v comes
// back as it was.
XrVector3f rotate(XrQuaternionf q, XrVector3f v) {
  const XrQuaternionf p = quat_mul(quat_mul(q, {v.x, v.y, v.z, 0}), quat_conj(q));
  return {p.x, p.y, p.z};
}
// The pose b, given in a's frame, carried into the frame a is given in: b's position is turned by
// a's orientation and then moved by a's position. With a at (0, 1, 0), not turned, and b at (2, 0,
// 0), the result stands at (2, 1, 0).
XrPosef compose(const XrPosef& a, const XrPosef& b) {
  const XrVector3f t = rotate(a.orientation, b.position);
  return {quat_mul(a.orientation, b.orientation), {a.position.x + t.x, a.position.y + t.y, a.position.z + t.z}};
}
// Undoes a pose, so that compose(inverse(p), p) is the identity for a unit orientation. The
// position has to be turned by the inverse rotation before it is negated; negating alone is right
// only when p is not turned.
XrPosef inverse(const XrPosef& p) {
  const XrQuaternionf c = quat_conj(p.orientation);
  const XrVector3f t = rotate(c, p.position);
  return {c, {-t.x, -t.y, -t.z}};
}

// The hand a path names: 0 for left, 1 for right, -1 for the null path, a number never handed out
// or any other text. Only the exact top-level hand path counts, so "/user/hand/left/input" gives
// -1.
int hand_of(XrPath path) {
  if (path == XR_NULL_PATH || path > rt().paths.size()) return -1;
  const std::string& text = rt().paths[path - 1];
  if (text == "/user/hand/left") return 0;
  if (text == "/user/hand/right") return 1;
  return -1;
}

// The input an action reads for a hand in the bound family, if bound.
const std::string* binding_of(const Session& s, const Action* action, int hand) {
  auto found = rt().suggested.find(s.profile);
  if (found == rt().suggested.end()) return nullptr;
  // The slash at the end makes the match stop at a whole path component.
  const std::string prefix = hand == 0 ? "/user/hand/left/" : "/user/hand/right/";
  // The first suggestion for this action and hand wins, so where an engine suggests two inputs for
  // one hand the order of its list decides. rfind with position 0 looks only at the start of the
  // text, which makes it a prefix test. The pointer returned points into the path table, so it is
  // good only while the lock is held and no path is added.
  for (const auto& [a, path] : found->second)
    if (a == action && rt().paths[path - 1].rfind(prefix, 0) == 0) return &rt().paths[path - 1];
  return nullptr;
}

bool ends_with(const std::string& text, std::string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Where a space stands in the stage, and whether it is tracked.
bool stage_pose(const Space& space, XrPosef& pose) {
  const Script& sc = rt().script;
  XrPosef base{{0, 0, 0, 1}, {0, 0, 0}};
  if (space.reference) {
    // LOCAL and VIEW both stand at the scripted eye height above the stage's origin and are never
    // turned, so the head is always at the same place. With an eye height of 1.6, the origin of
    // LOCAL is (0, 1.6, 0) in the stage.
    if (space.type == XR_REFERENCE_SPACE_TYPE_LOCAL || space.type == XR_REFERENCE_SPACE_TYPE_VIEW)
      base.position.y = sc.eye_height;
  } else {
    const int hand = hand_of(space.hand);
    if (hand < 0 || !binding_of(*space.session, space.action, hand)) return false;
    // The hand as last synced, not as the script has it now, so poses and action states belong to
    // the same moment.
    const HandScript& h = space.session->synced[size_t(hand)];
    if (!h.tracked) return false;
    base = {h.orientation, h.position};
  }
  // The space's own offset is applied inside its origin's frame, so an offset given for a hand
  // turns and moves with the hand.
  pose = compose(base, space.offset);
  return true;
}

// --- The calls.

XrResult XRAPI_CALL enumerate_instance_extensions(const char* layer, uint32_t capacity, uint32_t* count,
                                                   XrExtensionProperties* out) {
  STANDIN_CALL("xrEnumerateInstanceExtensionProperties");
  if (layer) return refuse("xrEnumerateInstanceExtensionProperties", XR_ERROR_API_LAYER_NOT_PRESENT, "a layer named");
  std::vector<XrExtensionProperties> items;
  // With Vulkan switched off in the script the list is empty but the call still succeeds, and
  // create_instance then refuses the extension too.
  if (rt().script.vulkan) {
    XrExtensionProperties p{XR_TYPE_EXTENSION_PROPERTIES};
    copy_name(p.extensionName, XR_MAX_EXTENSION_NAME_SIZE, XR_KHR_VULKAN_ENABLE_EXTENSION_NAME);
    p.extensionVersion = XR_KHR_vulkan_enable_SPEC_VERSION;
    items.push_back(p);
  }
  // The two-call pattern would log each question twice. Logging only the call that asks for the
  // size leaves one line per question; the other list calls do the same.
  if (capacity == 0) log_line("xrEnumerateInstanceExtensionProperties");
  return fill_list(capacity, count, out, items);
}

XrResult XRAPI_CALL create_instance(const XrInstanceCreateInfo* info, XrInstance* out) {
  STANDIN_CALL("xrCreateInstance");
  log_line("xrCreateInstance");
  if (rt().instance_live) return refuse("xrCreateInstance", XR_ERROR_LIMIT_REACHED, "an instance is live");
  if (info->enabledApiLayerCount != 0)
    return refuse("xrCreateInstance", XR_ERROR_API_LAYER_NOT_PRESENT, "API layers asked for");
  for (uint32_t i = 0; i < info->enabledExtensionCount; ++i) {
    // The one extension on offer is taken only while the script offers it, so this agrees with
    // what enumerate_instance_extensions lists.
    if (!rt().script.vulkan || std::string_view(info->enabledExtensionNames[i]) != XR_KHR_VULKAN_ENABLE_EXTENSION_NAME)
      return refuse("xrCreateInstance", XR_ERROR_EXTENSION_NOT_PRESENT,
                    std::string("extension ") + info->enabledExtensionNames[i]);
  }
  // Only the major and minor numbers are looked at: 1.0 with any patch number passes and 1.1 is
  // refused.
  if (XR_VERSION_MAJOR(info->applicationInfo.apiVersion) != 1 || XR_VERSION_MINOR(info->applicationInfo.apiVersion) != 0)
    return refuse("xrCreateInstance", XR_ERROR_API_VERSION_UNSUPPORTED, "API version");
  log_line(std::string("application ") + info->applicationInfo.applicationName + " " +
           std::to_string(info->applicationInfo.applicationVersion) + ", engine " + info->applicationInfo.engineName +
           " " + std::to_string(info->applicationInfo.engineVersion) + ", extensions " +
           std::to_string(info->enabledExtensionCount));
  rt().instance_live = true;
  // What an earlier instance was told is forgotten, so the engine has to ask for the system, the
  // GPU and the requirements again. The paths start again from 1, which makes path numbers from an
  // earlier instance meaningless.
  rt().system_given = false;
  rt().requirements_asked = false;
  rt().named_gpu = VK_NULL_HANDLE;
  rt().paths.clear();
  rt().suggested.clear();
  rt().events.clear();
  *out = instance_handle();
  return XR_SUCCESS;
}

bool instance_ok(XrInstance instance) { return rt().instance_live && instance == instance_handle(); }

XrResult XRAPI_CALL destroy_instance(XrInstance instance) {
  // The destroy calls lock directly and do not go through STANDIN_CALL, so a test cannot script a
  // refusal for them and the script is not read again here.
  std::lock_guard guard(rt().lock);
  log_line("xrDestroyInstance");
  if (!instance_ok(instance)) return refuse("xrDestroyInstance", XR_ERROR_HANDLE_INVALID, "not the instance");
  if (!rt().sessions.empty()) log_line("xrDestroyInstance with a session still live");
  rt().instance_live = false;
  return XR_SUCCESS;
}

XrResult XRAPI_CALL get_instance_properties(XrInstance instance, XrInstanceProperties* out) {
  STANDIN_CALL("xrGetInstanceProperties");
  log_line("xrGetInstanceProperties");
  if (!instance_ok(instance)) return XR_ERROR_HANDLE_INVALID;
  out->runtimeVersion = XR_MAKE_VERSION(0, 8, 0);
  copy_name(out->runtimeName, XR_MAX_RUNTIME_NAME_SIZE, "Halvern stand-in runtime");
  return XR_SUCCESS;
}

XrResult XRAPI_CALL get_system(XrInstance instance, const XrSystemGetInfo* info, XrSystemId* out) {
  STANDIN_CALL("xrGetSystem");
  log_line("xrGetSystem");
  if (!instance_ok(instance)) return XR_ERROR_HANDLE_INVALID;
  if (info->formFactor != XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY)
    return refuse("xrGetSystem", XR_ERROR_FORM_FACTOR_UNSUPPORTED, "not a head-mounted display");
  // OpenXR has this result for a headset that is supported but not there at present. As the script
  // is read at each call, asking again succeeds once the test has switched the headset on.
  if (!rt().script.headset) return refuse("xrGetSystem", XR_ERROR_FORM_FACTOR_UNAVAILABLE, "the headset is off");
  rt().system_given = true;
  *out = kSystem;
  return XR_SUCCESS;
}

// Passes only after a successful xrGetSystem on the live instance, so an engine that guesses the
// id without asking is refused.
bool system_ok(XrInstance instance, XrSystemId system) {
  return instance_ok(instance) && rt().system_given && system == kSystem;
}

XrResult XRAPI_CALL get_vulkan_instance_extensions(XrInstance instance, XrSystemId system, uint32_t capacity,
                                                   uint32_t* count, char* out) {
  STANDIN_CALL("xrGetVulkanInstanceExtensionsKHR");
  if (capacity == 0) log_line("xrGetVulkanInstanceExtensionsKHR");
  if (!system_ok(instance, system)) return XR_ERROR_SYSTEM_INVALID;
  // The names go out as one text, not a list, and the count includes its terminator.
  return fill_text(capacity, count, out, rt().script.instance_extensions);
}

XrResult XRAPI_CALL get_vulkan_device_extensions(XrInstance instance, XrSystemId system, uint32_t capacity,
                                                 uint32_t* count, char* out) {
  STANDIN_CALL("xrGetVulkanDeviceExtensionsKHR");
  if (capacity == 0) log_line("xrGetVulkanDeviceExtensionsKHR");
  if (!system_ok(instance, system)) return XR_ERROR_SYSTEM_INVALID;
  return fill_text(capacity, count, out, rt().script.device_extensions);
}

// Whether the runtime's list names the extension.
bool asks_for(const std::string& list, std::string_view name) {
  // The length is given because the set itself contains a zero byte, at which a plain C string
  // would end.
  const std::string_view gaps(" \t\n\v\f\r\0", 7);
  size_t start = list.find_first_not_of(gaps);
  while (start != std::string::npos) {
    const size_t end = list.find_first_of(gaps, start);
    // For the last name end is npos, and substr cuts the length off at the end of the text. The
    // search that follows then starts past the end and finds nothing, which closes the loop.
    if (std::string_view(list).substr(start, end - start) == name) return true;
    start = list.find_first_not_of(gaps, end);
  }
  return false;
}

XrResult XRAPI_CALL get_vulkan_graphics_device(XrInstance instance, XrSystemId system, VkInstance vk_instance,
                                               VkPhysicalDevice* out) {
  STANDIN_CALL("xrGetVulkanGraphicsDeviceKHR");
  log_line("xrGetVulkanGraphicsDeviceKHR");
  if (!system_ok(instance, system)) return XR_ERROR_SYSTEM_INVALID;
  // The instance was made with what the runtime asked of it.
  // (The loader gives an instance extension's functions only when it is enabled.)
  if (asks_for(rt().script.instance_extensions, "VK_KHR_external_memory_capabilities") &&
      !vkGetInstanceProcAddr(vk_instance, "vkGetPhysicalDeviceExternalBufferPropertiesKHR"))
    return refuse("xrGetVulkanGraphicsDeviceKHR", XR_ERROR_GRAPHICS_DEVICE_INVALID,
                  "the Vulkan instance lacks VK_KHR_external_memory_capabilities");
  // Vulkan's own two-call pattern: the first call gives the number, the second fills the list. An
  // instance with no device is refused here, so the last element read below exists.
  uint32_t n = 0;
  if (vkEnumeratePhysicalDevices(vk_instance, &n, nullptr) != VK_SUCCESS || n == 0)
    return refuse("xrGetVulkanGraphicsDeviceKHR", XR_ERROR_GRAPHICS_DEVICE_INVALID, "no Vulkan device");
  std::vector<VkPhysicalDevice> devices(n);
  vkEnumeratePhysicalDevices(vk_instance, &n, devices.data());
  // The last one listed, so a program that takes the first without asking is caught where there are two.
  rt().named_gpu = devices[n - 1];
  *out = rt().named_gpu;
  return XR_SUCCESS;
}

XrResult XRAPI_CALL get_vulkan_graphics_requirements(XrInstance instance, XrSystemId system,
                                                     XrGraphicsRequirementsVulkanKHR* out) {
  STANDIN_CALL("xrGetVulkanGraphicsRequirementsKHR");
  log_line("xrGetVulkanGraphicsRequirementsKHR");
  if (!system_ok(instance, system)) return XR_ERROR_SYSTEM_INVALID;
  if (out->type != XR_TYPE_GRAPHICS_REQUIREMENTS_VULKAN_KHR) return XR_ERROR_VALIDATION_FAILURE;
  // Vulkan 1.0 to 1.3. The range is only reported; create_session checks that it was asked for,
  // not which version the engine then used.
  out->minApiVersionSupported = XR_MAKE_VERSION(1, 0, 0);
  out->maxApiVersionSupported = XR_MAKE_VERSION(1, 3, 0);
  rt().requirements_asked = true;
  return XR_SUCCESS;
}

XrResult XRAPI_CALL create_session(XrInstance instance, const XrSessionCreateInfo* info, XrSession* out) {
  STANDIN_CALL("xrCreateSession");
  log_line("xrCreateSession");
  if (!system_ok(instance, info->systemId)) return XR_ERROR_SYSTEM_INVALID;
  if (!rt().requirements_asked)
    return refuse("xrCreateSession", XR_ERROR_GRAPHICS_REQUIREMENTS_CALL_MISSING, "no graphics requirements asked");
  // The binding has to be the first struct in the next chain, as the chain is not searched
  // further. The type is checked before any other field is read.
  const auto* binding = static_cast<const XrGraphicsBindingVulkanKHR*>(info->next);
  if (!binding || binding->type != XR_TYPE_GRAPHICS_BINDING_VULKAN_KHR)
    return refuse("xrCreateSession", XR_ERROR_GRAPHICS_DEVICE_INVALID, "no Vulkan binding");
  if (binding->physicalDevice != rt().named_gpu)
    return refuse("xrCreateSession", XR_ERROR_GRAPHICS_DEVICE_INVALID, "not the GPU the runtime named");
  // (A device gives an extension's functions only when it is enabled.)
  if (asks_for(rt().script.device_extensions, "VK_KHR_external_memory_fd") &&
      !vkGetDeviceProcAddr(binding->device, "vkGetMemoryFdKHR"))
    return refuse("xrCreateSession", XR_ERROR_GRAPHICS_DEVICE_INVALID, "the device lacks VK_KHR_external_memory_fd");
  // Asked with a null list, this gives only the number of queue families. With three families the
  // indices 0 to 2 pass, and of the queues in a family only the first is accepted.
  uint32_t families = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(binding->physicalDevice, &families, nullptr);
  if (binding->queueFamilyIndex >= families || binding->queueIndex != 0)
    return refuse("xrCreateSession", XR_ERROR_GRAPHICS_DEVICE_INVALID, "no such queue");
  // The session is made after the last check, so no refusal above has anything to free.
  auto* s = new Session;
  s->device = std::make_unique<StandinDevice>(binding->physicalDevice, binding->device, binding->queueFamilyIndex,
                                              binding->queueIndex);
  // Both events are queued before the engine has polled, and the state is READY when this call
  // returns. The events already carry the session's handle, which is the same address hand_out
  // gives back.
  queue_state(*s, XR_SESSION_STATE_IDLE);
  queue_state(*s, XR_SESSION_STATE_READY);
  return hand_out(rt().sessions, s, out);
}

XrResult XRAPI_CALL destroy_session(XrSession handle) {
  std::lock_guard guard(rt().lock);
  log_line("xrDestroySession");
  Session* s = object(rt().sessions, handle);
  if (!s) return XR_ERROR_HANDLE_INVALID;
  // What the engine left alive goes with its session, as OpenXR says; the log tells.
  for (auto it = rt().swapchains.begin(); it != rt().swapchains.end();) {
    if ((*it)->session != s) {
      ++it;
      continue;
    }
    log_line("xrDestroySession with a swapchain still live");
    // The images go back through the session's device, so this has to come before the session,
    // which owns the device, is deleted.
    for (EyeImage& image : (*it)->images) s->device->drop_image(image);
    delete *it;
    it = rt().swapchains.erase(it);
  }
  for (auto it = rt().spaces.begin(); it != rt().spaces.end();) {
    if ((*it)->session != s) {
      ++it;
      continue;
    }
    log_line("xrDestroySession with a space still live");
    delete *it;
    it = rt().spaces.erase(it);
  }
  // Events still waiting for this session are dropped; otherwise a later xrPollEvent would give
  // the engine the handle of a session that no longer exists.
  std::erase_if(rt().events, [&](const XrEventDataBuffer& e) {
    return e.type == XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED &&
           reinterpret_cast<const XrEventDataSessionStateChanged&>(e).session == handle;
  });
  rt().sessions.erase(s);
  delete s;
  return XR_SUCCESS;
}

XrResult XRAPI_CALL poll_event(XrInstance instance, XrEventDataBuffer* out) {
  STANDIN_FRAME_CALL("xrPollEvent");
  if (!instance_ok(instance)) return XR_ERROR_HANDLE_INVALID;
  // The frame calls do not read the script themselves, so the poll at the head of a frame is what
  // brings a test's changes to them.
  refresh_script(rt().script);
  // The test asks a running session to stop, and then to exit.
  for (Session* s : rt().sessions)
    if (rt().script.stop && s->running && !s->stop_asked) {
      s->stop_asked = true;
      s->exit_after_idle = true;
      queue_state(*s, XR_SESSION_STATE_STOPPING);
    }
  // One event goes out per call, oldest first, so the engine has to poll until it gets
  // XR_EVENT_UNAVAILABLE to be up to date.
  if (rt().events.empty()) return XR_EVENT_UNAVAILABLE;
  *out = rt().events.front();
  rt().events.pop_front();
  if (out->type == XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED)
    log_line(std::string("event ") +
             state_name(reinterpret_cast<const XrEventDataSessionStateChanged*>(out)->state));
  return XR_SUCCESS;
}

XrResult XRAPI_CALL begin_session(XrSession handle, const XrSessionBeginInfo* info) {
  STANDIN_CALL("xrBeginSession");
  log_line("xrBeginSession");
  Session* s = object(rt().sessions, handle);
  if (!s) return XR_ERROR_HANDLE_INVALID;
  if (s->running) return refuse("xrBeginSession", XR_ERROR_SESSION_RUNNING, "already running");
  // A session can begin only from READY, which only create_session queues. After xrEndSession the
  // state is IDLE or EXITING, so the same session cannot begin again.
  if (s->state != XR_SESSION_STATE_READY) return refuse("xrBeginSession", XR_ERROR_SESSION_NOT_READY, "not ready");
  if (info->primaryViewConfigurationType != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO)
    return refuse("xrBeginSession", XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED, "not stereo");
  s->running = true;
  s->became_visible = false;
  s->frame_waited = s->frame_begun = false;
  // The session goes no further than SYNCHRONIZED here; the first wait_frame with the script's
  // visible set takes it on to VISIBLE and FOCUSED.
  queue_state(*s, XR_SESSION_STATE_SYNCHRONIZED);
  return XR_SUCCESS;
}

XrResult XRAPI_CALL end_session(XrSession handle) {
  STANDIN_CALL("xrEndSession");
  log_line("xrEndSession");
  Session* s = object(rt().sessions, handle);
  if (!s) return XR_ERROR_HANDLE_INVALID;
  if (!s->running) return refuse("xrEndSession", XR_ERROR_SESSION_NOT_RUNNING, "not running");
  // The engine can't end a session whenever it likes: it has to wait until the runtime has queued
  // STOPPING, which happens when the test scripts a stop.
  if (s->state != XR_SESSION_STATE_STOPPING)
    return refuse("xrEndSession", XR_ERROR_SESSION_NOT_STOPPING, "not stopping");
  s->running = false;
  queue_state(*s, XR_SESSION_STATE_IDLE);
  // EXITING follows IDLE at once, so the engine finds both at its next polls, in that order.
  if (s->exit_after_idle) queue_state(*s, XR_SESSION_STATE_EXITING);
  return XR_SUCCESS;
}

XrResult XRAPI_CALL enumerate_swapchain_formats(XrSession handle, uint32_t capacity, uint32_t* count, int64_t* out) {
  STANDIN_CALL("xrEnumerateSwapchainFormats");
  if (capacity == 0) log_line("xrEnumerateSwapchainFormats");
  if (!object(rt().sessions, handle)) return XR_ERROR_HANDLE_INVALID;
  return fill_list(capacity, count, out, rt().script.formats);
}

XrResult XRAPI_CALL enumerate_view_configuration_views(XrInstance instance, XrSystemId system,
                                                       XrViewConfigurationType type, uint32_t capacity,
                                                       uint32_t* count, XrViewConfigurationView* out) {
  STANDIN_CALL("xrEnumerateViewConfigurationViews");
  if (capacity == 0) log_line("xrEnumerateViewConfigurationViews");
  if (!system_ok(instance, system)) return XR_ERROR_SYSTEM_INVALID;
  if (type != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO) return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
  std::vector<XrViewConfigurationView> views;
  // The scripted size is the recommended one and twice that is the largest, so a view scripted as
  // 1000 by 1100 reports a maximum of 2000 by 2200.
  for (const ViewScript& v : rt().script.views)
    views.push_back({XR_TYPE_VIEW_CONFIGURATION_VIEW, nullptr, v.width, v.width * 2, v.height, v.height * 2, 4, 4});
  return fill_list(capacity, count, out, views);
}

XrResult XRAPI_CALL create_swapchain(XrSession handle, const XrSwapchainCreateInfo* info, XrSwapchain* out) {
  STANDIN_CALL("xrCreateSwapchain");
  Session* s = object(rt().sessions, handle);
  if (!s) return XR_ERROR_HANDLE_INVALID;
  log_line("xrCreateSwapchain " + std::to_string(info->width) + "x" + std::to_string(info->height) + " samples " +
           std::to_string(info->sampleCount) + " usage " + std::to_string(info->usageFlags));
  // The format has to be one that enumerate_swapchain_formats would list at this moment, as both
  // read the same script.
  const auto& formats = rt().script.formats;
  if (std::find(formats.begin(), formats.end(), info->format) == formats.end())
    return refuse("xrCreateSwapchain", XR_ERROR_SWAPCHAIN_FORMAT_UNSUPPORTED, "format not offered");
  if (info->sampleCount != 1 || info->faceCount != 1 || info->arraySize != 1 || info->mipCount != 1 ||
      info->width == 0 || info->height == 0)
    return refuse("xrCreateSwapchain", XR_ERROR_VALIDATION_FAILURE, "not a plain 2D single-sample swapchain");
  // OpenXR's usage bits have other values than Vulkan's, so each is translated by itself. A bit
  // that is not in these four lines is left out of the image's usage without a refusal.
  VkImageUsageFlags usage = 0;
  if (info->usageFlags & XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT) usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  if (info->usageFlags & XR_SWAPCHAIN_USAGE_TRANSFER_SRC_BIT) usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
  if (info->usageFlags & XR_SWAPCHAIN_USAGE_TRANSFER_DST_BIT) usage |= VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  if (info->usageFlags & XR_SWAPCHAIN_USAGE_SAMPLED_BIT) usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
  auto* chain = new Swapchain;
  chain->session = s;
  chain->format = static_cast<VkFormat>(info->format);
  chain->width = info->width;
  chain->height = info->height;
  for (uint32_t i = 0; i < kImagesPerSwapchain; ++i) {
    std::string why;
    EyeImage image = s->device->make_image(chain->format, info->width, info->height, usage, why);
    // A failed image undoes the whole swapchain: the images already made are given back and the
    // record is deleted before it could join the live ones, so the engine gets either all three
    // images or none.
    if (!image.image) {
      for (EyeImage& made : chain->images) s->device->drop_image(made);
      delete chain;
      return refuse("xrCreateSwapchain", XR_ERROR_RUNTIME_FAILURE, why);
    }
    chain->images.push_back(image);
  }
  return hand_out(rt().swapchains, chain, out);
}

XrResult XRAPI_CALL destroy_swapchain(XrSwapchain handle) {
  std::lock_guard guard(rt().lock);
  log_line("xrDestroySwapchain");
  Swapchain* chain = object(rt().swapchains, handle);
  if (!chain) return XR_ERROR_HANDLE_INVALID;
  // The images are given back to the device that made them while the record still lists them.
  for (EyeImage& image : chain->images) chain->session->device->drop_image(image);
  rt().swapchains.erase(chain);
  delete chain;
  return XR_SUCCESS;
}

XrResult XRAPI_CALL enumerate_swapchain_images(XrSwapchain handle, uint32_t capacity, uint32_t* count,
                                               XrSwapchainImageBaseHeader* out) {
  STANDIN_CALL("xrEnumerateSwapchainImages");
  if (capacity == 0) log_line("xrEnumerateSwapchainImages");
  Swapchain* chain = object(rt().swapchains, handle);
  if (!chain) return XR_ERROR_HANDLE_INVALID;
  *count = static_cast<uint32_t>(chain->images.size());
  if (capacity == 0) return XR_SUCCESS;
  if (capacity < chain->images.size()) return XR_ERROR_SIZE_INSUFFICIENT;
  auto* images = reinterpret_cast<XrSwapchainImageVulkanKHR*>(out);
  for (size_t i = 0; i < chain->images.size(); ++i) {
    // The engine has to set the type in each element before the call. It is checked element by
    // element before the image is written, so the runtime does not write into an array of another
    // struct.
    if (images[i].type != XR_TYPE_SWAPCHAIN_IMAGE_VULKAN_KHR) return XR_ERROR_VALIDATION_FAILURE;
    images[i].image = chain->images[i].image;
  }
  return XR_SUCCESS;
}

XrResult XRAPI_CALL acquire_swapchain_image(XrSwapchain handle, const XrSwapchainImageAcquireInfo*, uint32_t* index) {
  STANDIN_FRAME_CALL("xrAcquireSwapchainImage");
  Swapchain* chain = object(rt().swapchains, handle);
  if (!chain) return XR_ERROR_HANDLE_INVALID;
  // With three images, a fourth acquire without a release in between is refused.
  if (chain->acquired.size() >= chain->images.size())
    return refuse("xrAcquireSwapchainImage", XR_ERROR_CALL_ORDER_INVALID, "every image is acquired");
  const uint32_t i = chain->next;
  // Images are handed out strictly in turn, so an engine that always draws to index 0 shows up
  // after one frame.
  chain->next = (chain->next + 1) % uint32_t(chain->images.size());
  std::string why;
  // OpenXR promises the colour-attachment layout from the first wait on.
  if (!chain->session->device->make_ready(chain->images[i], why))
    return refuse("xrAcquireSwapchainImage", XR_ERROR_RUNTIME_FAILURE, why);
  chain->acquired.push_back(i);
  *index = i;
  log_frame_line("xrAcquireSwapchainImage", 0, [] { return std::string("xrAcquireSwapchainImage"); });
  return XR_SUCCESS;
}

XrResult XRAPI_CALL wait_swapchain_image(XrSwapchain handle, const XrSwapchainImageWaitInfo* info) {
  STANDIN_FRAME_CALL("xrWaitSwapchainImage");
  Swapchain* chain = object(rt().swapchains, handle);
  if (!chain) return XR_ERROR_HANDLE_INVALID;
  // Only the oldest acquired image can be waited for, and only once. After two acquires the order
  // has to be wait, release, wait, release.
  if (chain->acquired.empty() || chain->front_waited)
    return refuse("xrWaitSwapchainImage", XR_ERROR_CALL_ORDER_INVALID, "no acquired image to wait for");
  // Nothing is waited for in fact: the call returns at once, and the timeout only goes to the log.
  chain->front_waited = true;
  log_frame_line("xrWaitSwapchainImage", uint64_t(info->timeout),
                 [&] { return "xrWaitSwapchainImage timeout " + std::to_string(info->timeout); });
  return XR_SUCCESS;
}

XrResult XRAPI_CALL release_swapchain_image(XrSwapchain handle, const XrSwapchainImageReleaseInfo*) {
  STANDIN_FRAME_CALL("xrReleaseSwapchainImage");
  Swapchain* chain = object(rt().swapchains, handle);
  if (!chain) return XR_ERROR_HANDLE_INVALID;
  // A release without a wait before it is refused, even when an image is acquired.
  if (chain->acquired.empty() || !chain->front_waited)
    return refuse("xrReleaseSwapchainImage", XR_ERROR_CALL_ORDER_INVALID, "no waited image to release");
  // From here on this is the image a layer shows, until the next release. Clearing front_waited
  // below makes the next image in the queue need a wait of its own.
  chain->released = chain->acquired.front();
  chain->acquired.pop_front();
  chain->front_waited = false;
  log_frame_line("xrReleaseSwapchainImage", 0, [] { return std::string("xrReleaseSwapchainImage"); });
  return XR_SUCCESS;
}

XrResult XRAPI_CALL create_reference_space(XrSession handle, const XrReferenceSpaceCreateInfo* info, XrSpace* out) {
  STANDIN_CALL("xrCreateReferenceSpace");
  const char* kind = info->referenceSpaceType == XR_REFERENCE_SPACE_TYPE_STAGE   ? "STAGE"
                     : info->referenceSpaceType == XR_REFERENCE_SPACE_TYPE_LOCAL ? "LOCAL"
                     : info->referenceSpaceType == XR_REFERENCE_SPACE_TYPE_VIEW  ? "VIEW"
                                                                                 : "OTHER";
  log_line(std::string("xrCreateReferenceSpace ") + kind);
  Session* s = object(rt().sessions, handle);
  if (!s) return XR_ERROR_HANDLE_INVALID;
  // A test can take the stage away, which lets it see whether the engine falls back to another
  // space.
  if (info->referenceSpaceType == XR_REFERENCE_SPACE_TYPE_STAGE && !rt().script.stage)
    return refuse("xrCreateReferenceSpace", XR_ERROR_REFERENCE_SPACE_UNSUPPORTED, "no stage");
  if (std::string_view(kind) == "OTHER")
    return refuse("xrCreateReferenceSpace", XR_ERROR_REFERENCE_SPACE_UNSUPPORTED, "unknown type");
  auto* space = new Space;
  space->session = s;
  space->type = info->referenceSpaceType;
  space->offset = info->poseInReferenceSpace;
  return hand_out(rt().spaces, space, out);
}

std::string space_kind(const Space& space) {
  if (!space.reference) return "hand";
  switch (space.type) {
    case XR_REFERENCE_SPACE_TYPE_STAGE: return "STAGE";
    case XR_REFERENCE_SPACE_TYPE_LOCAL: return "LOCAL";
    case XR_REFERENCE_SPACE_TYPE_VIEW: return "VIEW";
    default: return "OTHER";
  }
}

XrResult XRAPI_CALL destroy_space(XrSpace handle) {
  std::lock_guard guard(rt().lock);
  Space* space = object(rt().spaces, handle);
  if (!space) return refuse("xrDestroySpace", XR_ERROR_HANDLE_INVALID, "no such space");
  log_line("xrDestroySpace " + space_kind(*space));
  rt().spaces.erase(space);
  delete space;
  return XR_SUCCESS;
}

XrResult XRAPI_CALL string_to_path(XrInstance instance, const char* text, XrPath* out) {
  STANDIN_CALL("xrStringToPath");
  if (!instance_ok(instance)) return XR_ERROR_HANDLE_INVALID;
  const std::string path(text);
  // The format OpenXR asks for, in part: a leading slash, no slash at the end and no empty
  // component. "/user/hand/left" passes; "user/hand", "/user/" and "/user//hand" are refused.
  if (path.empty() || path[0] != '/' || path.back() == '/' || path.find("//") != std::string::npos)
    return refuse("xrStringToPath", XR_ERROR_PATH_FORMAT_INVALID, path);
  auto& paths = rt().paths;
  // The same text always gets the same number, which lets paths be compared as numbers elsewhere.
  // The first text made into a path gets 1, the next new one 2.
  auto found = std::find(paths.begin(), paths.end(), path);
  if (found == paths.end()) {
    paths.push_back(path);
    found = paths.end() - 1;
  }
  *out = XrPath(found - paths.begin() + 1);
  return XR_SUCCESS;
}

XrResult XRAPI_CALL create_action_set(XrInstance instance, const XrActionSetCreateInfo* info, XrActionSet* out) {
  STANDIN_CALL("xrCreateActionSet");
  log_line(std::string("xrCreateActionSet ") + info->actionSetName + " \"" + info->localizedActionSetName +
           "\" priority " + std::to_string(info->priority));
  if (!instance_ok(instance)) return XR_ERROR_HANDLE_INVALID;
  auto* set = new ActionSet;
  set->name = info->actionSetName;
  return hand_out(rt().action_sets, set, out);
}

XrResult XRAPI_CALL destroy_action_set(XrActionSet handle) {
  std::lock_guard guard(rt().lock);
  log_line("xrDestroyActionSet");
  ActionSet* set = object(rt().action_sets, handle);
  if (!set) return XR_ERROR_HANDLE_INVALID;
  // An action left alive is only logged. It is not deleted with its set and stays in the live
  // actions until xrDestroyAction.
  for (Action* a : set->actions)
    if (rt().actions.count(a)) log_line("xrDestroyActionSet with an action still live");
  rt().action_sets.erase(set);
  delete set;
  return XR_SUCCESS;
}

const char* type_name(XrActionType t) {
  switch (t) {
    case XR_ACTION_TYPE_POSE_INPUT: return "pose";
    case XR_ACTION_TYPE_FLOAT_INPUT: return "float";
    case XR_ACTION_TYPE_VECTOR2F_INPUT: return "vector2f";
    case XR_ACTION_TYPE_BOOLEAN_INPUT: return "boolean";
    default: return "other";
  }
}

XrResult XRAPI_CALL create_action(XrActionSet set_handle, const XrActionCreateInfo* info, XrAction* out) {
  STANDIN_CALL("xrCreateAction");
  ActionSet* set = object(rt().action_sets, set_handle);
  if (!set) return XR_ERROR_HANDLE_INVALID;
  if (set->attached) return refuse("xrCreateAction", XR_ERROR_ACTIONSETS_ALREADY_ATTACHED, "set attached");
  std::string subactions;
  for (uint32_t i = 0; i < info->countSubactionPaths; ++i) {
    // Each path is checked before its text is looked up, since the table has no entry for 0 or for
    // numbers not yet handed out.
    if (info->subactionPaths[i] == XR_NULL_PATH || info->subactionPaths[i] > rt().paths.size())
      return refuse("xrCreateAction", XR_ERROR_PATH_INVALID, "subaction path");
    subactions += " " + rt().paths[info->subactionPaths[i] - 1];
  }
  log_line(std::string("xrCreateAction ") + info->actionName + " \"" + info->localizedActionName + "\" " +
           type_name(info->actionType) + subactions);
  auto* action = new Action;
  action->name = info->actionName;
  action->type = info->actionType;
  action->subactions.assign(info->subactionPaths, info->subactionPaths + info->countSubactionPaths);
  set->actions.push_back(action);
  return hand_out(rt().actions, action, out);
}

XrResult XRAPI_CALL destroy_action(XrAction handle) {
  std::lock_guard guard(rt().lock);
  Action* action = object(rt().actions, handle);
  if (!action) return XR_ERROR_HANDLE_INVALID;
  log_line("xrDestroyAction " + action->name);
  // The hand space is logged but left alive. It keeps the action's address, which binding_of only
  // compares and never follows.
  for (Space* space : rt().spaces)
    if (space->action == action) log_line("xrDestroyAction with its hand space still live");
  rt().actions.erase(action);
  delete action;
  return XR_SUCCESS;
}

XrResult XRAPI_CALL suggest_bindings(XrInstance instance, const XrInteractionProfileSuggestedBinding* info) {
  STANDIN_CALL("xrSuggestInteractionProfileBindings");
  if (!instance_ok(instance)) return XR_ERROR_HANDLE_INVALID;
  if (info->interactionProfile == XR_NULL_PATH || info->interactionProfile > rt().paths.size())
    return XR_ERROR_PATH_INVALID;
  const std::string profile = rt().paths[info->interactionProfile - 1];
  log_line("xrSuggestInteractionProfileBindings " + profile + " " + std::to_string(info->countSuggestedBindings));
  const auto& taken = rt().script.profiles;
  // The families the test lists stand for the controllers this runtime knows; an engine may
  // suggest for several and should go on when one is refused.
  if (std::find(taken.begin(), taken.end(), profile) == taken.end())
    return refuse("xrSuggestInteractionProfileBindings", XR_ERROR_PATH_UNSUPPORTED, "not a family it knows");
  // The list is built aside and stored only when each entry has passed, so a refused call leaves
  // the family's earlier suggestions in force.
  std::vector<std::pair<Action*, XrPath>> bindings;
  for (uint32_t i = 0; i < info->countSuggestedBindings; ++i) {
    Action* action = object(rt().actions, info->suggestedBindings[i].action);
    const XrPath path = info->suggestedBindings[i].binding;
    if (!action || path == XR_NULL_PATH || path > rt().paths.size()) return XR_ERROR_PATH_INVALID;
    bindings.emplace_back(action, path);
  }
  // A second call for the same family replaces the first list whole and adds nothing to it.
  rt().suggested[profile] = std::move(bindings);
  return XR_SUCCESS;
}

XrResult XRAPI_CALL attach_action_sets(XrSession handle, const XrSessionActionSetsAttachInfo* info) {
  STANDIN_CALL("xrAttachSessionActionSets");
  log_line("xrAttachSessionActionSets " + std::to_string(info->countActionSets));
  Session* s = object(rt().sessions, handle);
  if (!s) return XR_ERROR_HANDLE_INVALID;
  // A session takes its action sets in a single call; a second one is refused, and sets made later
  // cannot join.
  if (!s->attached.empty()) return refuse("xrAttachSessionActionSets", XR_ERROR_ACTIONSETS_ALREADY_ATTACHED, "again");
  for (uint32_t i = 0; i < info->countActionSets; ++i) {
    ActionSet* set = object(rt().action_sets, info->actionSets[i]);
    if (!set) return XR_ERROR_HANDLE_INVALID;
    set->attached = true;
    s->attached.push_back(set);
  }
  // The script's order decides, not the engine's. If the script lists families A and B and the
  // engine suggested for both, A is bound; if it suggested only for B, B is bound. With none in
  // common the profile stays empty, and each action reads as inactive.
  for (const std::string& p : rt().script.profiles)
    if (rt().suggested.count(p)) {
      s->profile = p;
      break;
    }
  log_line("bound " + (s->profile.empty() ? std::string("nothing") : s->profile));
  return XR_SUCCESS;
}

XrResult XRAPI_CALL create_action_space(XrSession handle, const XrActionSpaceCreateInfo* info, XrSpace* out) {
  STANDIN_CALL("xrCreateActionSpace");
  Session* s = object(rt().sessions, handle);
  Action* action = object(rt().actions, info->action);
  if (!s || !action) return XR_ERROR_HANDLE_INVALID;
  log_line("xrCreateActionSpace " + action->name + " " +
           (info->subactionPath ? rt().paths[info->subactionPath - 1] : std::string("no hand")));
  // Only a pose action has a place in the room, so a trigger or stick action gets no space.
  if (action->type != XR_ACTION_TYPE_POSE_INPUT)
    return refuse("xrCreateActionSpace", XR_ERROR_ACTION_TYPE_MISMATCH, "not a pose action");
  auto* space = new Space;
  space->session = s;
  space->reference = false;
  space->action = action;
  space->hand = info->subactionPath;
  space->offset = info->poseInActionSpace;
  return hand_out(rt().spaces, space, out);
}

// The shared start of the calls that need a running session. On null, r holds the result the
// caller must return; on success r is left as it was.
Session* running_session(XrSession handle, const char* call, XrResult& r) {
  Session* s = object(rt().sessions, handle);
  if (!s) {
    r = XR_ERROR_HANDLE_INVALID;
    return nullptr;
  }
  if (!s->running) {
    r = refuse(call, XR_ERROR_SESSION_NOT_RUNNING, "the session is not running");
    return nullptr;
  }
  return s;
}

XrResult XRAPI_CALL wait_frame(XrSession handle, const XrFrameWaitInfo*, XrFrameState* out) {
  STANDIN_FRAME_CALL("xrWaitFrame");
  XrResult r = XR_SUCCESS;
  Session* s = running_session(handle, "xrWaitFrame", r);
  if (!s) return r;
  // The first frame waited for after the script allows it makes the session visible and focused.
  // The state changes at once, so this same frame is already told to render, before the engine has
  // polled either event.
  if (!s->became_visible && rt().script.visible) {
    s->became_visible = true;
    queue_state(*s, XR_SESSION_STATE_VISIBLE);
    queue_state(*s, XR_SESSION_STATE_FOCUSED);
  }
  // The call does not sleep until the next frame is due, so frames go as fast as the engine makes
  // them and the prediction is always one period from now.
  s->predicted = now_ns() + kFramePeriod;
  s->frame_waited = true;
  out->predictedDisplayTime = s->predicted;
  out->predictedDisplayPeriod = kFramePeriod;
  // False while SYNCHRONIZED and again once STOPPING is queued. The engine still has to begin and
  // end such a frame.
  out->shouldRender = s->state == XR_SESSION_STATE_VISIBLE || s->state == XR_SESSION_STATE_FOCUSED;
  log_frame_line("xrWaitFrame", out->shouldRender,
                 [&] { return std::string("xrWaitFrame render ") + (out->shouldRender ? "yes" : "no"); });
  return XR_SUCCESS;
}

XrResult XRAPI_CALL begin_frame(XrSession handle, const XrFrameBeginInfo*) {
  STANDIN_FRAME_CALL("xrBeginFrame");
  XrResult r = XR_SUCCESS;
  Session* s = running_session(handle, "xrBeginFrame", r);
  if (!s) return r;
  if (!s->frame_waited) return refuse("xrBeginFrame", XR_ERROR_CALL_ORDER_INVALID, "no frame waited for");
  // The wait is used up here, so each begin needs a wait of its own.
  s->frame_waited = false;
  // A frame begun but not ended is thrown away in favour of the new one. XR_FRAME_DISCARDED is a
  // success code in OpenXR, so the new frame has begun and still needs its end.
  const bool discarded = s->frame_begun;
  s->frame_begun = true;
  log_frame_line("xrBeginFrame", discarded, [&] {
    return std::string(discarded ? "xrBeginFrame discarding a frame never ended" : "xrBeginFrame");
  });
  return discarded ? XR_FRAME_DISCARDED : XR_SUCCESS;
}

// The eyes of the layer, read back when the test asked for a new picture.
void capture(Session& s, const XrCompositionLayerProjection& layer) {
  // Equal numbers mean the last request was already served. The number is taken over only at the
  // end, so a failed read-back is tried again with the next frame.
  if (rt().script.capture == rt().captured) return;
  for (uint32_t i = 0; i < layer.viewCount; ++i) {
    // end_frame has already checked that this swapchain is live and has a released image, which is
    // why neither is tested here.
    const Swapchain* chain = object(rt().swapchains, layer.views[i].subImage.swapchain);
    std::vector<uint8_t> pixels;
    std::string why;
    if (!s.device->read_back(chain->images[size_t(chain->released)], chain->width, chain->height, pixels, why)) {
      log_line("capture failed: " + why);
      return;
    }
    write_eye(i, chain->width, chain->height, uint32_t(chain->format), pixels);
  }
  rt().captured = rt().script.capture;
  log_line("captured " + std::to_string(rt().captured));
}

XrResult XRAPI_CALL end_frame(XrSession handle, const XrFrameEndInfo* info) {
  STANDIN_FRAME_CALL("xrEndFrame");
  XrResult r = XR_SUCCESS;
  Session* s = running_session(handle, "xrEndFrame", r);
  if (!s) return r;
  if (!s->frame_begun) return refuse("xrEndFrame", XR_ERROR_CALL_ORDER_INVALID, "no frame begun");
  // Cleared before the checks below, so a frame that gets refused is over all the same and the
  // engine has to wait and begin again.
  s->frame_begun = false;
  if (info->displayTime != s->predicted)
    return refuse("xrEndFrame", XR_ERROR_TIME_INVALID, "not the predicted display time");
  if (info->environmentBlendMode != XR_ENVIRONMENT_BLEND_MODE_OPAQUE)
    return refuse("xrEndFrame", XR_ERROR_ENVIRONMENT_BLEND_MODE_UNSUPPORTED, "not opaque");
  // A frame without layers is valid: nothing is checked or captured, and a pending capture waits
  // for a frame that has one.
  for (uint32_t l = 0; l < info->layerCount; ++l) {
    const auto* layer = reinterpret_cast<const XrCompositionLayerProjection*>(info->layers[l]);
    if (!layer || layer->type != XR_TYPE_COMPOSITION_LAYER_PROJECTION)
      return refuse("xrEndFrame", XR_ERROR_LAYER_INVALID, "not a projection layer");
    if (!object(rt().spaces, layer->space)) return refuse("xrEndFrame", XR_ERROR_HANDLE_INVALID, "layer space");
    if (layer->viewCount != rt().script.views.size())
      return refuse("xrEndFrame", XR_ERROR_VALIDATION_FAILURE, "not one view per eye");
    for (uint32_t i = 0; i < layer->viewCount; ++i) {
      const XrCompositionLayerProjectionView& v = layer->views[i];
      const Swapchain* chain = object(rt().swapchains, v.subImage.swapchain);
      // A layer shows the image last released, so each swapchain it names must have had at least
      // one release.
      if (!chain || chain->released < 0) return refuse("xrEndFrame", XR_ERROR_LAYER_INVALID, "no released image");
      // The layer has to show the full image of the swapchain. A negative extent becomes a very
      // large number in the cast and so fails the comparison too.
      if (v.subImage.imageRect.offset.x != 0 || v.subImage.imageRect.offset.y != 0 ||
          uint32_t(v.subImage.imageRect.extent.width) != chain->width ||
          uint32_t(v.subImage.imageRect.extent.height) != chain->height || v.subImage.imageArrayIndex != 0)
        return refuse("xrEndFrame", XR_ERROR_SWAPCHAIN_RECT_INVALID, "not the whole image");
    }
    // Only the first layer is captured, and only after all its views have passed.
    if (l == 0) capture(*s, *layer);
  }
  // The frame's shape: its layers, their views and the views' sizes.
  const auto* first = info->layerCount ? reinterpret_cast<const XrCompositionLayerProjection*>(info->layers[0]) : nullptr;
  const auto view_size = [&](uint32_t i) {
    const XrExtent2Di e = first->views[i].subImage.imageRect.extent;
    return std::to_string(e.width) + "x" + std::to_string(e.height);
  };
  // Folds the layer count and the first layer's view sizes into one number, so that a change of
  // shape changes the key. Width and height do not overlap as long as the height is below 65536.
  // One layer with one view of 100 by 50 gives 1 * 1000003 + 100 * 65536 + 50 = 7553653. Overflow
  // only wraps, as the type is unsigned.
  uint64_t key = info->layerCount;
  for (uint32_t i = 0; first && i < first->viewCount; ++i)
    key = key * 1000003 + uint64_t(first->views[i].subImage.imageRect.extent.width) * 65536 +
          uint64_t(first->views[i].subImage.imageRect.extent.height);
  log_frame_line("xrEndFrame", key, [&] {
    std::string shape = "xrEndFrame layers " + std::to_string(info->layerCount);
    if (first) {
      shape += " views " + std::to_string(first->viewCount);
      for (uint32_t i = 0; i < first->viewCount; ++i) shape += " " + view_size(i);
    }
    return shape;
  });
  return XR_SUCCESS;
}

XrResult XRAPI_CALL sync_actions(XrSession handle, const XrActionsSyncInfo* info) {
  STANDIN_FRAME_CALL("xrSyncActions");
  Session* s = object(rt().sessions, handle);
  if (!s) return XR_ERROR_HANDLE_INVALID;
  if (s->attached.empty()) return refuse("xrSyncActions", XR_ERROR_ACTIONSET_NOT_ATTACHED, "nothing attached");
  // The handles are only compared with the attached sets and never followed, so a stale one is
  // refused like any other that was not attached.
  for (uint32_t i = 0; i < info->countActiveActionSets; ++i)
    if (std::find(s->attached.begin(), s->attached.end(),
                  reinterpret_cast<ActionSet*>(info->activeActionSets[i].actionSet)) == s->attached.end())
      return refuse("xrSyncActions", XR_ERROR_ACTIONSET_NOT_ATTACHED, "a set not attached");
  // The frame's xrPollEvent read the script just before.
  s->synced = rt().script.hands;
  log_frame_line("xrSyncActions", info->countActiveActionSets,
                 [&] { return "xrSyncActions " + std::to_string(info->countActiveActionSets); });
  return XR_SUCCESS;
}

XrResult XRAPI_CALL locate_space(XrSpace handle, XrSpace base_handle, XrTime time, XrSpaceLocation* out) {
  STANDIN_FRAME_CALL("xrLocateSpace");
  Space* space = object(rt().spaces, handle);
  Space* base = object(rt().spaces, base_handle);
  if (!space || !base) return XR_ERROR_HANDLE_INVALID;
  if (time <= 0) return refuse("xrLocateSpace", XR_ERROR_TIME_INVALID, "no time");
  XrPosef a{}, b{};
  // Flags of 0 mean that the pose must not be used. The call still succeeds, which is how OpenXR
  // reports a hand that is out of sight.
  out->locationFlags = 0;
  out->pose = {{0, 0, 0, 1}, {0, 0, 0}};
  if (stage_pose(*space, a) && stage_pose(*base, b)) {
    // Both poses are known in the stage, so undoing the base's and applying the space's gives one
    // in the frame of the other. With an eye height of 1.6, the stage located in LOCAL comes out
    // at (0, -1.6, 0). The time has no part in this beyond having to be positive.
    out->pose = compose(inverse(b), a);
    out->locationFlags = XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT |
                         XR_SPACE_LOCATION_ORIENTATION_TRACKED_BIT | XR_SPACE_LOCATION_POSITION_TRACKED_BIT;
  }
  log_frame_line("xrLocateSpace", 0, [] { return std::string("xrLocateSpace"); });
  return XR_SUCCESS;
}

XrResult XRAPI_CALL locate_views(XrSession handle, const XrViewLocateInfo* info, XrViewState* state,
                                 uint32_t capacity, uint32_t* count, XrView* out) {
  STANDIN_FRAME_CALL("xrLocateViews");
  XrResult r = XR_SUCCESS;
  Session* s = running_session(handle, "xrLocateViews", r);
  if (!s) return r;
  Space* base = object(rt().spaces, info->space);
  if (!base) return XR_ERROR_HANDLE_INVALID;
  if (info->viewConfigurationType != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO)
    return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
  if (info->displayTime <= 0) return refuse("xrLocateViews", XR_ERROR_TIME_INVALID, "no time");
  const Script& sc = rt().script;
  XrPosef b{};
  stage_pose(*base, b);
  std::vector<XrView> views;
  for (size_t i = 0; i < sc.views.size(); ++i) {
    XrView v{XR_TYPE_VIEW};
    // Each eye stands half the eye distance from the middle, the first view on the left: an ipd of
    // 0.064 gives -0.032 and 0.032. A script with a single view puts it in the middle.
    const float x = sc.views.size() == 1 ? 0.0f : (i == 0 ? -0.5f : 0.5f) * sc.ipd;
    v.pose = compose(inverse(b), XrPosef{{0, 0, 0, 1}, {x, sc.eye_height, 0}});
    // The script's four angles are in the order of XrFovf: left, right, up, down.
    v.fov = {sc.fov[0], sc.fov[1], sc.fov[2], sc.fov[3]};
    views.push_back(v);
  }
  state->viewStateFlags = XR_VIEW_STATE_ORIENTATION_VALID_BIT | XR_VIEW_STATE_POSITION_VALID_BIT |
                          XR_VIEW_STATE_ORIENTATION_TRACKED_BIT | XR_VIEW_STATE_POSITION_TRACKED_BIT;
  // Leaves the call that only asks for the number of views out of the log.
  if (capacity != 0)
    log_frame_line("xrLocateViews", views.size(), [&] { return "xrLocateViews " + std::to_string(views.size()); });
  return fill_list(capacity, count, out, views);
}

// The action's input for the hand of the subaction path, as last synced.
template <class Read>
XrResult action_state(XrSession handle, const XrActionStateGetInfo* info, XrActionType type, const char* call,
                      Read read) {
  Session* s = object(rt().sessions, handle);
  Action* action = object(rt().actions, info->action);
  if (!s || !action) return XR_ERROR_HANDLE_INVALID;
  if (action->type != type) return refuse(call, XR_ERROR_ACTION_TYPE_MISMATCH, action->name);
  // A hand has to be named, and it must be one the action was created with. The null path, which
  // OpenXR reads as "any hand", gives -1 and is refused here.
  const int hand = hand_of(info->subactionPath);
  if (hand < 0 || std::find(action->subactions.begin(), action->subactions.end(), info->subactionPath) ==
                      action->subactions.end())
    return refuse(call, XR_ERROR_PATH_UNSUPPORTED, "not a hand of the action");
  // Null when the bound family has no input for this action and hand. The call still succeeds, and
  // read then reports the action as inactive.
  const std::string* input = binding_of(*s, action, hand);
  read(input, s->synced[size_t(hand)]);
  log_frame_line(call, reinterpret_cast<uintptr_t>(action), [&] { return std::string(call) + " " + action->name; });
  return XR_SUCCESS;
}

XrResult XRAPI_CALL get_action_state_float(XrSession handle, const XrActionStateGetInfo* info,
                                           XrActionStateFloat* out) {
  STANDIN_FRAME_CALL("xrGetActionStateFloat");
  return action_state(handle, info, XR_ACTION_TYPE_FLOAT_INPUT, "xrGetActionStateFloat",
                      [&](const std::string* input, const HandScript& hand) {
                        // Active means that an input is bound; whether the hand is tracked plays
                        // no part.
                        out->isActive = input ? XR_TRUE : XR_FALSE;
                        out->currentState = 0;
                        // A button drives the value as 0 or 1.
                        if (input && ends_with(*input, "/value")) out->currentState = hand.trigger;
                        // Strictly above one half counts as pressed: 0.5 reads as 0 and 0.6 as 1.
                        // An input ending in neither "/value" nor "/click" is active but stays at
                        // 0.
                        if (input && ends_with(*input, "/click")) out->currentState = hand.trigger > 0.5f ? 1 : 0;
                        // Changes are not tracked, so the engine can't learn of a press from this
                        // field here; it has to compare the values itself.
                        out->changedSinceLastSync = XR_FALSE;
                        out->lastChangeTime = 0;
                      });
}

XrResult XRAPI_CALL get_action_state_vector2f(XrSession handle, const XrActionStateGetInfo* info,
                                              XrActionStateVector2f* out) {
  STANDIN_FRAME_CALL("xrGetActionStateVector2f");
  return action_state(handle, info, XR_ACTION_TYPE_VECTOR2F_INPUT, "xrGetActionStateVector2f",
                      [&](const std::string* input, const HandScript& hand) {
                        out->isActive = input ? XR_TRUE : XR_FALSE;
                        // The stick is given for any bound input, without a look at the path's
                        // ending as the float call does.
                        out->currentState = input ? hand.stick : XrVector2f{0, 0};
                        out->changedSinceLastSync = XR_FALSE;
                        out->lastChangeTime = 0;
                      });
}

struct Named {
  const char* name;
  PFN_xrVoidFunction fn;
};

// The table needs one pointer type for functions of many signatures. The cast is allowed as long
// as the caller turns the pointer back to the function's true type before calling it, as the PFN_
// types do.
#define STANDIN_FN(name, fn) Named{name, reinterpret_cast<PFN_xrVoidFunction>(fn)}

// The calls the runtime can be asked for by name. A new call has to be entered here as well, or
// the lookup answers XR_ERROR_FUNCTION_UNSUPPORTED for it.
const Named kFunctions[] = {
    STANDIN_FN("xrEnumerateInstanceExtensionProperties", enumerate_instance_extensions),
    STANDIN_FN("xrCreateInstance", create_instance),
    STANDIN_FN("xrDestroyInstance", destroy_instance),
    STANDIN_FN("xrGetInstanceProperties", get_instance_properties),
    STANDIN_FN("xrGetSystem", get_system),
    STANDIN_FN("xrGetVulkanInstanceExtensionsKHR", get_vulkan_instance_extensions),
    STANDIN_FN("xrGetVulkanDeviceExtensionsKHR", get_vulkan_device_extensions),
    STANDIN_FN("xrGetVulkanGraphicsDeviceKHR", get_vulkan_graphics_device),
    STANDIN_FN("xrGetVulkanGraphicsRequirementsKHR", get_vulkan_graphics_requirements),
    STANDIN_FN("xrCreateSession", create_session),
    STANDIN_FN("xrDestroySession", destroy_session),
    STANDIN_FN("xrPollEvent", poll_event),
    STANDIN_FN("xrBeginSession", begin_session),
    STANDIN_FN("xrEndSession", end_session),
    STANDIN_FN("xrEnumerateSwapchainFormats", enumerate_swapchain_formats),
    STANDIN_FN("xrEnumerateViewConfigurationViews", enumerate_view_configuration_views),
    STANDIN_FN("xrCreateSwapchain", create_swapchain),
    STANDIN_FN("xrDestroySwapchain", destroy_swapchain),
    STANDIN_FN("xrEnumerateSwapchainImages", enumerate_swapchain_images),
    STANDIN_FN("xrAcquireSwapchainImage", acquire_swapchain_image),
    STANDIN_FN("xrWaitSwapchainImage", wait_swapchain_image),
    STANDIN_FN("xrReleaseSwapchainImage", release_swapchain_image),
    STANDIN_FN("xrCreateReferenceSpace", create_reference_space),
    STANDIN_FN("xrDestroySpace", destroy_space),
    STANDIN_FN("xrStringToPath", string_to_path),
    STANDIN_FN("xrCreateActionSet", create_action_set),
    STANDIN_FN("xrDestroyActionSet", destroy_action_set),
    STANDIN_FN("xrCreateAction", create_action),
    STANDIN_FN("xrDestroyAction", destroy_action),
    STANDIN_FN("xrSuggestInteractionProfileBindings", suggest_bindings),
    STANDIN_FN("xrAttachSessionActionSets", attach_action_sets),
    STANDIN_FN("xrCreateActionSpace", create_action_space),
    STANDIN_FN("xrWaitFrame", wait_frame),
    STANDIN_FN("xrBeginFrame", begin_frame),
    STANDIN_FN("xrEndFrame", end_frame),
    STANDIN_FN("xrSyncActions", sync_actions),
    STANDIN_FN("xrLocateSpace", locate_space),
    STANDIN_FN("xrLocateViews", locate_views),
    STANDIN_FN("xrGetActionStateFloat", get_action_state_float),
    STANDIN_FN("xrGetActionStateVector2f", get_action_state_vector2f),
};

// Finds a call by its exact name. It takes no lock, since it reads nothing but the constant table.
// On each failure the pointer has already been set to null.
XrResult XRAPI_CALL get_instance_proc_addr(XrInstance instance, const char* name, PFN_xrVoidFunction* out) {
  *out = nullptr;
  const std::string_view wanted(name);
  // Without an instance only the calls that make one are given.
  if (instance == XR_NULL_HANDLE && wanted != "xrEnumerateInstanceExtensionProperties" &&
      wanted != "xrCreateInstance")
    return XR_ERROR_HANDLE_INVALID;
  for (const Named& f : kFunctions)
    if (wanted == f.name) {
      *out = f.fn;
      return XR_SUCCESS;
    }
  // Kept out of the table because the function would otherwise have to be declared before it. It
  // comes after the instance check, so it too is given only with an instance.
  if (wanted == "xrGetInstanceProcAddr") {
    *out = reinterpret_cast<PFN_xrVoidFunction>(get_instance_proc_addr);
    return XR_SUCCESS;
  }
  return XR_ERROR_FUNCTION_UNSUPPORTED;
}

}  // namespace

// The loader looks this function up by name in the library, so it needs C linkage to keep the name
// plain and default visibility to be exported even when the build hides symbols.
extern "C" __attribute__((visibility("default"))) XrResult xrNegotiateLoaderRuntimeInterface(
    const NegotiateLoaderInfo* info, NegotiateRuntimeRequest* request) {
  // The info pointer is tested before its fields, and the request likewise. Interface version 1
  // has to lie within the loader's range: 1 to 1 or 1 to 2 is accepted, 2 to 3 is not.
  if (!info || info->structType != kLoaderInfo || info->structVersion != 1 ||
      info->structSize != sizeof(NegotiateLoaderInfo) || !request || request->structType != kRuntimeRequest ||
      request->structVersion != 1 || request->structSize != sizeof(NegotiateRuntimeRequest) ||
      info->minInterfaceVersion > 1 || info->maxInterfaceVersion < 1)
    return XR_ERROR_INITIALIZATION_FAILED;
  request->runtimeInterfaceVersion = 1;
  request->runtimeApiVersion = XR_CURRENT_API_VERSION;
  // The one function the loader gets directly; it reaches the others through it by name.
  request->getInstanceProcAddr = get_instance_proc_addr;
  return XR_SUCCESS;
}
