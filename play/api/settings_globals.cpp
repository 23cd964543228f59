// The player-setting globals: setting, set_setting, reset_setting, settings
// and reset_bindings. They change the settings the script state holds at
// once and queue what the running program must do about it (apply a
// setting, read the input map again); the game writes the file after the
// scripts of the tick.

#include <optional>
#include <string>

#include "json/text/writer.h"
#include "play/api/api_frame.h"
#include "play/api/api_globals.h"
#include "play/script/value_json.h"

namespace hv::play::api {
namespace {

// The whole settings document, written compactly, may be at most this long.
constexpr std::size_t kSettingsBytes = 65536;

json::Value settings_document(const PlayerSettings& settings) {
  json::Value doc = json::Value::object();
  for (const auto& [key, value] : settings.values) doc.set(key, value);
  return doc;
}

// Forgets the saved bindings; the input map is read again after the scripts.
void forget_bindings(ScriptState& state) {
  state.settings.remove("bindings");
  state.requests.push_back({ScriptRequest::Kind::ResetBindings, std::nullopt});
}

VmResult<int> g_setting(Call& c) {
  auto key = arg_text(c, 1);
  if (!key) return std::unexpected(key.error());
  json::Value value = [&] {
    auto state = script_state(c.vm()).read();
    const json::Value* found = state->settings.find(*key);
    return found ? *found : json::Value();
  }();
  return push_json(c, value);
}

VmResult<int> g_settings(Call& c) {
  json::Value doc = settings_document(script_state(c.vm()).read()->settings);
  return push_json(c, doc);
}

VmResult<int> g_set_setting(Call& c) {
  auto key = arg_text(c, 1);
  if (!key) return std::unexpected(key.error());
  if (*key == "bindings") return luau::vm_fail("set_setting: bindings is set with save_binding");
  json::Value value = lua_to_json(c.vm(), c.arg(2));
  Status stored = [&]() -> Status {
    auto state = script_state(c.vm()).write();
    PlayerSettings& settings = state->settings;
    if (value.is_null()) {
      settings.remove(*key);
      state->requests.push_back({ScriptRequest::Kind::ApplySetting, *key});
      return {};
    }
    if (Status ok = PlayerSettings::validate(*key, value); !ok) return ok;
    std::optional<json::Value> earlier;
    if (const json::Value* found = settings.find(*key)) earlier = *found;
    settings.values.insert_or_assign(*key, std::move(value));
    if (json::to_text(settings_document(settings)).size() > kSettingsBytes) {
      if (earlier)
        settings.values.insert_or_assign(*key, std::move(*earlier));
      else
        settings.values.erase(*key);
      return fail("settings are limited to 64 KB");
    }
    settings.dirty = true;
    state->requests.push_back({ScriptRequest::Kind::ApplySetting, *key});
    return {};
  }();
  if (!stored) return luau::vm_fail("set_setting: " + stored.error().message);
  return 0;
}

VmResult<int> g_reset_setting(Call& c) {
  auto key = arg_text(c, 1);
  if (!key) return std::unexpected(key.error());
  auto state = script_state(c.vm()).write();
  if (*key == "bindings") {
    forget_bindings(*state);
  } else if (state->settings.find(*key)) {
    // The running program goes back to the built-in default at once.
    state->settings.remove(*key);
    state->requests.push_back({ScriptRequest::Kind::ApplySetting, std::move(*key)});
  }
  return 0;
}

VmResult<int> g_reset_bindings(Call& c) {
  forget_bindings(*script_state(c.vm()).write());
  return 0;
}

}  // namespace

void add_settings_globals(GlobalRows& globals) {
  globals.add({
      {"setting", "setting(key) -> value or ()", g_setting},
      {"set_setting", "set_setting(key, value)", g_set_setting},
      {"reset_setting", "reset_setting(key)", g_reset_setting},
      {"settings", "settings() -> Map", g_settings},
      {"reset_bindings", "reset_bindings()", g_reset_bindings},
  });
}

}  // namespace hv::play::api
