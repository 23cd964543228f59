#include <cstring>
#include <string>
#include <vector>

#include "engine/xr/xr_result_text.h"
#include "engine/xr/xr_state.h"
#include "platform/os/output.h"

namespace hv::engine {

namespace {

struct ControllerProfile {
  const char* path;
  const char* trigger;  // the component that drives "trigger"
  const char* stick;    // none on the simple controller
};

// Suggested one at a time, in this order; the runtime picks what applies.
constexpr ControllerProfile kControllerProfiles[] = {
    {"/interaction_profiles/oculus/touch_controller", "trigger/value", "thumbstick"},
    {"/interaction_profiles/valve/index_controller", "trigger/value", "thumbstick"},
    {"/interaction_profiles/khr/simple_controller", "select/click", nullptr},
};

void copy_action_name(char* to, size_t size, const char* name) {
  std::strncpy(to, name, size - 1);
  to[size - 1] = '\0';
}

XrResult make_hand_action(const XrFunctions& f, XrState& state, const char* name, const char* localized,
                     XrActionType type, XrAction& out) {
  XrActionCreateInfo info{XR_TYPE_ACTION_CREATE_INFO};
  copy_action_name(info.actionName, XR_MAX_ACTION_NAME_SIZE, name);
  copy_action_name(info.localizedActionName, XR_MAX_LOCALIZED_ACTION_NAME_SIZE, localized);
  info.actionType = type;
  const XrPath subactions[] = {state.hands[0].hand, state.hands[1].hand};
  info.countSubactionPaths = 2;
  info.subactionPaths = subactions;
  XrResult r = f.create_action(state.action_set, &info, &out);
  if (XR_FAILED(r)) out = XR_NULL_HANDLE;
  return r;
}

}  // namespace

Status make_hand_actions(XrState& state) {
  const XrFunctions& f = state.functions();
  const XrInstance instance = state.instance->handle;
  XrActionSetCreateInfo set_info{XR_TYPE_ACTION_SET_CREATE_INFO};
  copy_action_name(set_info.actionSetName, XR_MAX_ACTION_SET_NAME_SIZE, "gameplay");
  copy_action_name(set_info.localizedActionSetName, XR_MAX_LOCALIZED_ACTION_SET_NAME_SIZE, "Gameplay");
  set_info.priority = 0;
  XrResult r = f.create_action_set(instance, &set_info, &state.action_set);
  if (XR_FAILED(r)) {
    state.action_set = XR_NULL_HANDLE;
    return fail(xr_result_text(r));
  }
  if (r = make_hand_action(f, state, "grip", "Hand pose", XR_ACTION_TYPE_POSE_INPUT, state.grip_action); XR_FAILED(r))
    return fail(xr_result_text(r));
  if (r = make_hand_action(f, state, "trigger", "Trigger", XR_ACTION_TYPE_FLOAT_INPUT, state.trigger_action);
      XR_FAILED(r))
    return fail(xr_result_text(r));
  if (r = make_hand_action(f, state, "stick", "Thumbstick", XR_ACTION_TYPE_VECTOR2F_INPUT, state.stick_action);
      XR_FAILED(r))
    return fail(xr_result_text(r));

  for (const ControllerProfile& profile : kControllerProfiles) {
    std::vector<XrActionSuggestedBinding> bindings;
    for (const char* hand : {"left", "right"}) {
      const std::string base = std::string("/user/hand/") + hand + "/input/";
      const std::pair<XrAction, std::string> inputs[] = {
          {state.grip_action, base + "grip/pose"},
          {state.trigger_action, base + profile.trigger},
          {state.stick_action, profile.stick ? base + profile.stick : std::string()},
      };
      for (const auto& [action, path] : inputs) {
        if (path.empty()) continue;
        XrActionSuggestedBinding binding{action, XR_NULL_PATH};
        if (r = f.string_to_path(instance, path.c_str(), &binding.binding); XR_FAILED(r))
          return fail(xr_result_text(r));
        bindings.push_back(binding);
      }
    }
    XrInteractionProfileSuggestedBinding suggested{XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING};
    if (r = f.string_to_path(instance, profile.path, &suggested.interactionProfile); XR_FAILED(r))
      return fail(xr_result_text(r));
    suggested.countSuggestedBindings = static_cast<uint32_t>(bindings.size());
    suggested.suggestedBindings = bindings.data();
    if (r = f.suggest_interaction_profile_bindings(instance, &suggested); XR_FAILED(r))
      err_line("VR: skipping " + std::string(profile.path) + ": " + xr_result_text(r));
  }

  XrSessionActionSetsAttachInfo attach{XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO};
  attach.countActionSets = 1;
  attach.actionSets = &state.action_set;
  if (r = f.attach_session_action_sets(state.session, &attach); XR_FAILED(r)) return fail(xr_result_text(r));

  for (HandSpace& hand : state.hands) {
    XrActionSpaceCreateInfo info{XR_TYPE_ACTION_SPACE_CREATE_INFO};
    info.action = state.grip_action;
    info.subactionPath = hand.hand;
    info.poseInActionSpace.orientation.w = 1;
    if (r = f.create_action_space(state.session, &info, &hand.space); XR_FAILED(r)) {
      hand.space = XR_NULL_HANDLE;
      return fail(xr_result_text(r));
    }
  }
  return {};
}

}  // namespace hv::engine
