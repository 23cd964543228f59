// The core globals: print and debug to the game's output, random, time and
// frame, the simple on-screen texts (ui, title, button) and the requests
// the game carries out after the scripts (quit, load_scene, screenshot).

#include "engine/core/engine.h"
#include "platform/text/utf8.h"
#include "play/api/api_frame.h"
#include "play/api/api_globals.h"
#include "play/api/value_text.h"
#include "play/script/game_lines.h"

namespace hv::play::api {
namespace {

constexpr std::size_t kTickEntries = 512;

// The argument's text form, cut for the screen.
std::string display_text(Call& c, int i) { return cut_long_line(value_to_text(c.vm(), c.arg(i)), kOutputLineBytes); }

std::string joined_args(Call& c) {
  std::string line;
  for (int i = 1; i <= c.count(); ++i) {
    if (i > 1) line += '\t';
    line += value_to_text(c.vm(), c.arg(i));
  }
  return line;
}

VmResult<int> g_print(Call& c) {
  std::string line = joined_args(c);
  print_game_line(*script_state(c.vm()).write(), line);
  return 0;
}

VmResult<int> g_debug(Call& c) {
  std::string line = "[debug] " + joined_args(c);
  print_game_line(*script_state(c.vm()).write(), line);
  return 0;
}

// One xorshift step; r in [0, 1) in steps of 2^-24.
double next_random(uint64_t& state) {
  uint64_t s = state == 0 ? 0x9E3779B97F4A7C15ull : state;
  s ^= s << 13;
  s ^= s >> 7;
  s ^= s << 17;
  state = s;
  return double(float(uint32_t(s >> 40)) * 0x1p-24f);
}

VmResult<int> g_random(Call& c) {
  auto state = script_state(c.vm()).write();
  if (c.count() == 0) return push_number(c, next_random(state->rng_state));
  auto lo = read_number(c, 1);
  if (!lo) return std::unexpected(lo.error());
  if (c.count() < 2) return luau::vm_fail("missing argument");
  auto hi = read_number(c, 2);
  if (!hi) return std::unexpected(hi.error());
  double r = next_random(state->rng_state);
  return push_number(c, *lo + (*hi - *lo) * r);
}

VmResult<int> g_time(Call& c) {
  engine::Engine* world = lent_engine(c.vm());
  return push_number(c, world ? world->time : 0.0f);
}

VmResult<int> g_frame(Call& c) {
  engine::Engine* world = lent_engine(c.vm());
  return push_number(c, world ? double(world->tick) : 0.0);
}

VmResult<int> g_ui(Call& c) {
  auto state = script_state(c.vm()).write();
  if (state->ui_lines.size() >= kTickEntries) return 0;
  // Made under the borrow, and only when kept: a value's text form never
  // runs script code (tables are read raw).
  state->ui_lines.push_back(display_text(c, 1));
  return 0;
}

VmResult<int> g_title(Call& c) {
  std::string text = display_text(c, 1);
  script_state(c.vm()).write()->title = std::move(text);
  return 0;
}

VmResult<int> g_button(Call& c) {
  std::string label = display_text(c, 1);
  bool clicked = false;
  {
    auto state = script_state(c.vm()).write();
    for (const std::string& l : state->clicked_buttons) clicked = clicked || l == label;
    if (state->buttons.size() < kTickEntries) state->buttons.push_back(std::move(label));
  }
  return push_bool(c, clicked);
}

VmResult<int> g_quit(Call& c) { return queue_request(c, {ScriptRequest::Kind::Quit, std::nullopt}); }

VmResult<int> g_load_scene(Call& c) {
  auto path = arg_text(c, 1);
  if (!path) return std::unexpected(path.error());
  return queue_request(c, {ScriptRequest::Kind::LoadScene, std::move(*path)});
}

VmResult<int> g_screenshot(Call& c) {
  std::optional<std::string> path;
  if (auto s = c.string(1)) path = std::string(*s);
  return queue_request(c, {ScriptRequest::Kind::Screenshot, std::move(path)});
}

}  // namespace

void add_core_globals(GlobalRows& globals) {
  globals.add({
      {"print", "print(value)", g_print},
      {"debug", "debug(value)", g_debug},
      {"random", "random(lo?, hi?) -> float", g_random},
      {"time", "time() -> float", g_time},
      {"frame", "frame() -> int", g_frame},
      {"ui", "ui(text)", g_ui},
      {"title", "title(text)", g_title},
      {"button", "button(label) -> bool", g_button},
      {"quit", "quit()", g_quit},
      {"load_scene", "load_scene(path)", g_load_scene},
      {"screenshot", "screenshot(path?)", g_screenshot},
  });
}

}  // namespace hv::play::api
