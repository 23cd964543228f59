// The screen globals (ui_open … ui_events) and the input globals (action …
// last_device): the call frame's side. What each one does to the UI and
// input states, and its messages, live in play/script's ui_globals and
// input_globals; these read the arguments, borrow the script state for the
// call and make the script values. Both states are the lent world's; with
// no world lent, readers answer as for an empty state and changes are lost.
// Each body finds its state before it borrows the script state, since
// finding the lent world reads that state itself.

#include "engine/core/engine.h"
#include "play/api/api_frame.h"
#include "play/api/api_globals.h"
#include "play/script/input_globals.h"
#include "play/script/ui_globals.h"
#include "play/script/value_json.h"

namespace hv::play::api {
namespace {

// Gives scripts the screens, actions, bindings and raw devices of the lent world. A call reads its
// arguments, gets the live state from ui_of or input_of, holds a script state borrow while a
// ui_api or input_api function works on it, and then turns the answer into script values. Where
// that function can fail, a lambda usually ends the borrow before the error is raised. The bind
// globals share read_bind_args, and save_binding also records the names in the player settings.
VmResult<int> raise(const Error& e) { return luau::vm_fail(e.message); }

// The lent world's UI and input states; a fresh empty one outside a run.
engine::UiState& ui_of(luau::Vm& vm) {
  if (engine::Engine* world = lent_engine(vm)) return world->ui;
  // The spare state is static so the returned reference stays valid after the return, and per
  // thread so threads don't share it. Resetting it on every call keeps one call's changes from
  // reaching the next: outside a run, ui_set followed by ui_get finds nothing.
  static thread_local engine::UiState none;
  none = engine::UiState{};
  return none;
}

engine::InputState& input_of(luau::Vm& vm) {
  if (engine::Engine* world = lent_engine(vm)) return world->input;
  static thread_local engine::InputState none;
  // This wipes whatever the last call left, including bindings. A reference from an earlier call
  // on this thread points at the same object, so it must not be kept across calls.
  none = engine::InputState{};
  return none;
}

// ---- screens --------------------------------------------------------------

VmResult<int> g_ui_open(Call& c) {
  auto name = arg_text(c, 1);
  if (!name) return std::unexpected(name.error());
  Status opened = [&] {
    engine::UiState& ui = ui_of(c.vm());
    // Nothing reads this variable; it is there to hold the write borrow until open returns. The
    // same pattern recurs in the functions below, so an unused-looking state must not be removed.
    auto state = script_state(c.vm()).write();
    return ui_api::open(ui, *name);
  }();
  if (!opened) return raise(opened.error());
  return 0;
}

VmResult<int> g_ui_close(Call& c) {
  auto name = arg_text(c, 1);
  if (!name) return std::unexpected(name.error());
  engine::UiState& ui = ui_of(c.vm());
  auto state = script_state(c.vm()).write();
  // Closing gives no result to check, so no lambda is needed to end the borrow before an error is
  // raised.
  ui_api::close(ui, *name);
  return 0;
}

VmResult<int> g_ui_toggle(Call& c) {
  auto name = arg_text(c, 1);
  if (!name) return std::unexpected(name.error());
  Result<bool> open = [&] {
    engine::UiState& ui = ui_of(c.vm());
    auto state = script_state(c.vm()).write();
    return ui_api::toggle(ui, *name);
  }();
  if (!open) return raise(open.error());
  return push_bool(c, *open);
}

VmResult<int> g_ui_is_open(Call& c) {
  auto name = arg_text(c, 1);
  if (!name) return std::unexpected(name.error());
  bool open = [&] {
    engine::UiState& ui = ui_of(c.vm());
    auto state = script_state(c.vm()).read();
    return ui_api::is_open(ui, *name);
  }();
  return push_bool(c, open);
}

VmResult<int> g_ui_set(Call& c) {
  auto key = arg_text(c, 1);
  if (!key) return std::unexpected(key.error());
  Status stored = [&] {
    engine::UiState& ui = ui_of(c.vm());
    // The script value is converted before the write borrow starts, so the borrow covers just the
    // store.
    json::Value value = lua_to_json(c.vm(), c.arg(2));
    auto state = script_state(c.vm()).write();
    return ui_api::set(ui, *key, std::move(value));
  }();
  if (!stored) return raise(stored.error());
  return 0;
}

VmResult<int> g_ui_get(Call& c) {
  auto key = arg_text(c, 1);
  if (!key) return std::unexpected(key.error());
  // get returns a pointer into the UI state, so the value is copied while the borrow is held and
  // pushed after it ends.
  std::optional<json::Value> found;
  {
    engine::UiState& ui = ui_of(c.vm());
    auto state = script_state(c.vm()).read();
    if (const json::Value* v = ui_api::get(ui, *key)) found = *v;
  }
  // A missing key answers with one explicit nil, unlike pressed_input, which returns no value at
  // all. A stored JSON null counts as found and goes through push_json.
  if (!found) {
    c.push_nil();
    return 1;
  }
  return push_json(c, *found);
}

VmResult<int> g_ui_events(Call& c) {
  // The clicks are copied so that no borrow is held while the tables below are made.
  std::vector<engine::UiEvent> clicks;
  {
    engine::UiState& ui = ui_of(c.vm());
    auto state = script_state(c.vm()).read();
    auto events = ui_api::events(ui);
    clicks.assign(events.begin(), events.end());
  }
  luau::Vm& vm = c.vm();
  luau::Value list = vm.new_table(int(clicks.size()), 0);
  // Script arrays start at 1, and table keys are numbers, hence the double: two clicks land at
  // keys 1 and 2.
  double at = 1;
  for (const engine::UiEvent& click : clicks) {
    luau::Value entry = vm.new_table(0, 3);
    if (auto r = vm.raw_set(entry, luau::Value::string("screen"), luau::Value::string(click.screen)); !r)
      return std::unexpected(r.error());
    if (auto r = vm.raw_set(entry, luau::Value::string("id"), luau::Value::string(click.id)); !r)
      return std::unexpected(r.error());
    // The key is set just for clicks that carry an index; for others, entry.index reads as nil.
    if (click.index)
      if (auto r = vm.raw_set(entry, luau::Value::string("index"), luau::Value::number(double(*click.index))); !r)
        return std::unexpected(r.error());
    if (auto r = vm.raw_set(list, luau::Value::number(at++), entry); !r) return std::unexpected(r.error());
  }
  c.push(list);
  return 1;
}

// ---- input ----------------------------------------------------------------

// The globals that take a name and answer a boolean or fail.
template <Result<bool> (*Answer)(const engine::InputState&, std::string_view)>
VmResult<int> g_action_check(Call& c) {
  auto name = arg_text(c, 1);
  if (!name) return std::unexpected(name.error());
  Result<bool> r = [&] {
    engine::InputState& input = input_of(c.vm());
    auto state = script_state(c.vm()).read();
    // Answer is fixed at compile time by the template argument, so the three action globals share
    // this body and differ in this call alone. Its error text is raised unchanged, so it has to
    // make sense without the global's name in front.
    return Answer(input, *name);
  }();
  if (!r) return raise(r.error());
  return push_bool(c, *r);
}

// The device readers that never fail on a name.
template <bool (*Answer)(const engine::InputState&, std::string_view)>
VmResult<int> g_device_check(Call& c) {
  auto name = arg_text(c, 1);
  if (!name) return std::unexpected(name.error());
  engine::InputState& input = input_of(c.vm());
  auto state = script_state(c.vm()).read();
  // Answer gives a plain bool, so an unknown name can't raise an error here; the script just gets
  // whatever bool the reader returns.
  return push_bool(c, Answer(input, *name));
}

VmResult<int> g_axis(Call& c) {
  auto name = arg_text(c, 1);
  if (!name) return std::unexpected(name.error());
  Result<float> r = [&] {
    engine::InputState& input = input_of(c.vm());
    auto state = script_state(c.vm()).read();
    return input_api::axis(input, *name);
  }();
  if (!r) return raise(r.error());
  return push_number(c, *r);
}

// The action and the input sequence of bind and save_binding.
struct BindArgs {
  std::string action;
  // Entries that are not strings are kept too, with their type name and no text, so later code can
  // say what was wrong with them.
  std::vector<input_api::SequenceValue> inputs;
};

VmResult<BindArgs> read_bind_args(const Call& c) {
  auto action = arg_text(c, 1);
  if (!action) return std::unexpected(action.error());
  // This check must come before the raw_get loop, which needs a table to read from.
  if (c.kind(2) != luau::Kind::Table)
    return std::unexpected(
        luau::VmError::bad_argument(2, luau::VmError::conversion(c.api_type_name(2), "Array", "expected table")));
  luau::Vm& vm = c.vm();
  const luau::Value table = c.arg(2);
  BindArgs args{.action = std::move(*action), .inputs = {}};
  // Reads keys 1, 2, 3 and so on up to the first nil, so a list with a gap is cut short: {"a",
  // nil, "b"} gives one input. Named keys are ignored, and an empty table gives an empty list,
  // which is left for bind to judge.
  for (double i = 1;; ++i) {
    luau::Value v = vm.raw_get(table, luau::Value::number(i));
    if (v.is_nil()) break;
    input_api::SequenceValue value;
    // A number is not turned into text: 5 arrives with an empty text and its own type name.
    if (v.kind() == luau::Kind::String) value.text = v.as_string();
    value.type_name = vm.api_type_name(v);
    args.inputs.push_back(std::move(value));
  }
  return args;
}

VmResult<int> g_bind(Call& c) {
  auto args = read_bind_args(c);
  if (!args) return std::unexpected(args.error());
  luau::Vm& vm = c.vm();
  // The table has been read in full by now, so the borrow covers the binding itself and no script
  // table access.
  Status bound = [&] {
    engine::InputState& input = input_of(vm);
    auto state = script_state(vm).write();
    return input_api::bind(input, args->action, args->inputs);
  }();
  if (!bound) return raise(bound.error());
  return 0;
}

// Binds as bind does, then keeps the names exactly as given under the
// settings' "bindings", so they apply again after every input load.
VmResult<int> g_save_binding(Call& c) {
  auto args = read_bind_args(c);
  if (!args) return std::unexpected(args.error());
  // The names are gathered before anything is bound, so a bad entry leaves both the bindings and
  // the settings as they were. With {"a", 5}, the loop accepts the first entry and fails on the
  // second.
  json::Value names = json::Value::array();
  for (const input_api::SequenceValue& v : args->inputs) {
    if (!v.text) return luau::vm_fail("save_binding: inputs are strings, not " + v.type_name);
    names.push_back(json::Value(*v.text));
  }
  luau::Vm& vm = c.vm();
  Status bound = [&] {
    engine::InputState& input = input_of(vm);
    auto state = script_state(vm).write();
    // Binding comes first, and a refusal returns here, so names that bind rejects never reach the
    // settings.
    if (Status ok = input_api::bind(input, args->action, args->inputs); !ok) return ok;
    PlayerSettings& settings = state->settings;
    // try_emplace adds an empty object if the key is absent and otherwise returns the existing
    // entry, so names saved for other actions survive. Saving the same action again replaces its
    // list.
    auto saved = settings.values.try_emplace("bindings", json::Value::object()).first;
    if (saved->second.is_object()) saved->second.set(args->action, std::move(names));
    settings.dirty = true;
    return Status{};
  }();
  if (!bound) return luau::vm_fail("save_binding: " + bound.error().message);
  return 0;
}

VmResult<int> g_pressed_input(Call& c) {
  std::optional<std::string> name = [&] {
    engine::InputState& input = input_of(c.vm());
    auto state = script_state(c.vm()).read();
    return input_api::pressed_input(input);
  }();
  // With no input pressed the call returns zero values, which is the "()" in its signature.
  if (!name) return 0;
  return push_string(c, *name);
}

VmResult<int> g_bindings(Call& c) {
  auto action = arg_text(c, 1);
  if (!action) return std::unexpected(action.error());
  // The names come back as their own vector, so they can be pushed after the borrow has ended.
  Result<std::vector<std::string>> names = [&] {
    engine::InputState& input = input_of(c.vm());
    auto state = script_state(c.vm()).read();
    return input_api::bindings(input, *action);
  }();
  if (!names) return raise(names.error());
  return push_texts(c, *names);
}

VmResult<int> g_mouse_motion(Call& c) {
  engine::Vec3 motion = [&] {
    engine::InputState& input = input_of(c.vm());
    auto state = script_state(c.vm()).read();
    return input_api::mouse_motion(input);
  }();
  return push_vec3(c, motion);
}

VmResult<int> g_scroll(Call& c) {
  engine::InputState& input = input_of(c.vm());
  auto state = script_state(c.vm()).read();
  return push_number(c, input_api::scroll(input));
}

VmResult<int> g_gamepad(Call& c) {
  engine::InputState& input = input_of(c.vm());
  auto state = script_state(c.vm()).read();
  return push_bool(c, input_api::gamepad(input));
}

VmResult<int> g_last_device(Call& c) {
  engine::InputState& input = input_of(c.vm());
  auto state = script_state(c.vm()).read();
  return push_string(c, input_api::last_device(input));
}

}  // namespace

void add_screen_globals(GlobalRows& globals) {
  globals.add({
      {"ui_open", "ui_open(name)", g_ui_open},
      {"ui_close", "ui_close(name)", g_ui_close},
      {"ui_toggle", "ui_toggle(name) -> bool", g_ui_toggle},
      {"ui_is_open", "ui_is_open(name) -> bool", g_ui_is_open},
      {"ui_set", "ui_set(key, value)", g_ui_set},
      {"ui_get", "ui_get(key) -> value", g_ui_get},
      {"ui_events", "ui_events() -> array", g_ui_events},
  });
}

// The template arguments here decide what the shared bodies call. A reader that returns
// Result<bool> fits g_action_check and one that returns bool fits g_device_check; a mismatch
// doesn't compile. The name in the row and the function beside it are not checked against each
// other, so keep them in step.
void add_input_globals(GlobalRows& globals) {
  globals.add({
      {"action", "action(name) -> bool", g_action_check<input_api::action>},
      {"action_pressed", "action_pressed(name) -> bool", g_action_check<input_api::action_pressed>},
      {"action_released", "action_released(name) -> bool", g_action_check<input_api::action_released>},
      {"axis", "axis(name) -> float", g_axis},
      {"bind", "bind(action, inputs: Array)", g_bind},
      {"bindings", "bindings(action) -> Array", g_bindings},
      {"key", "key(name) -> bool", g_device_check<input_api::key>},
      {"key_pressed", "key_pressed(name) -> bool", g_device_check<input_api::key_pressed>},
      {"mouse", "mouse(button) -> bool", g_device_check<input_api::mouse>},
      {"mouse_pressed", "mouse_pressed(button) -> bool", g_device_check<input_api::mouse_pressed>},
      {"mouse_motion", "mouse_motion() -> Vec3", g_mouse_motion},
      {"scroll", "scroll() -> float", g_scroll},
      {"gamepad", "gamepad() -> bool", g_gamepad},
      {"last_device", "last_device() -> String", g_last_device},
      {"pressed_input", "pressed_input() -> String or ()", g_pressed_input},
      {"save_binding", "save_binding(action, inputs: Array)", g_save_binding},
  });
}

}  // namespace hv::play::api
