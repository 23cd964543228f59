/*
 * Layers a run's starting values into one EngineOptions. build_engine_options puts the player's
 * settings over the manifest's window size, passes the result through parse_engine_flags so the
 * command line overrides both, then applies the benchmark rules and, last, the player rules.
 * start_values_from_settings picks out the settings part beforehand and leaves a member empty when
 * its entry does not fit, which lets the fallbacks here take over.
 */
#include "play/entry/engine_options.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <cmath>

#include "platform/os/output.h"
#include "platform/text/quote.h"

namespace hv::play {

namespace {

constexpr std::uint16_t kDefaultAgentPort = 7700;

std::optional<std::uint32_t> read_u32(std::string_view s) {
  auto v = read_unsigned(s, UINT32_MAX);
  // The cast below relies on read_unsigned keeping the value within the limit it is given.
  if (!v) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

// A 32-bit float in decimal form (as a number reader would take it).
std::optional<float> read_f32(std::string_view s) {
  // std::from_chars refuses a leading plus, so it is dropped first: "+2.5" reads as 2.5.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  float v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be used up: "10s" stops at the s and gives nothing, not 10.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Splits at the first x, so "1280x720" gives {1280, 720}. Both sides must read, or the caller
// keeps the size it had.
std::optional<Size2> read_size(std::string_view s) {
  auto x = s.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  auto w = read_u32(s.substr(0, x));
  auto h = read_u32(s.substr(x + 1));
  if (!w || !h) return std::nullopt;
  return Size2{*w, *h};
}

void default_warn(std::string_view line) { err_line(line); }

}  // namespace

// Compares whole arguments, so a flag's value, such as the 30 in "--tick 30", is not itself a run
// flag.
bool is_run_flag(std::string_view arg) {
  static constexpr std::string_view kFlags[] = {
      "--vr",      "--edit",  "--code",  "--fullscreen", "--windowed", "--no-vsync", "--no-smaa",
      "--no-splash", "--tick", "--msaa", "--shot",       "--size",     "--bench",    "--quality",
      "--saves",   "--game-id", "--agent", "--player",   "--no-join"};
  return std::ranges::find(kFlags, arg) != std::end(kFlags);
}

EngineOptions parse_engine_flags(EngineOptions o, Args flags, const WarningSink& warn_sink) {
  // When no sink is given the reference binds to a temporary, which then lives until the function
  // returns.
  const WarningSink& warn = warn_sink ? warn_sink : WarningSink(default_warn);
  // Flags apply from left to right and the last one wins: "--fullscreen --windowed" ends windowed.
  // Arguments that match no branch are passed over without a warning.
  for (std::size_t i = 0; i < flags.size(); ++i) {
    const std::string& f = flags[i];
    // A flag with a value takes the next argument whatever it looks like.
    auto take = [&]() -> std::optional<std::string> {
      // After the last argument there is nothing to take and i stays put. Otherwise i moves onto
      // the value, so the loop does not read it again as a flag.
      if (i + 1 >= flags.size()) return std::nullopt;
      return flags[++i];
    };
    if (f == "--vr") {
      o.vr = true;
    } else if (f == "--edit") {
      o.edit = true;
    } else if (f == "--code") {
      o.code = true;
      // Code mode implies edit mode, so a test of edit alone covers both.
      o.edit = true;
    } else if (f == "--fullscreen") {
      o.fullscreen = true;
    } else if (f == "--windowed") {
      o.fullscreen = false;
    } else if (f == "--no-vsync") {
      o.vsync = false;
    } else if (f == "--no-smaa") {
      o.smaa = false;
    } else if (f == "--no-splash") {
      o.splash = false;
    } else if (f == "--tick") {
      // A rate that reads is held to 10 to 1000, so "--tick 5" gives 10; one that does not read
      // leaves tick_hz unchanged.
      if (auto v = take(); v)
        if (auto hz = read_u32(*v)) o.tick_hz = std::clamp<std::uint32_t>(*hz, 10, 1000);
    } else if (f == "--msaa") {
      if (auto v = take(); v)
        if (auto n = read_u32(*v)) o.msaa = *n;
    } else if (f == "--shot") {
      if (auto v = take(); v) {
        // The error_code overload reports failure without throwing; the path is then kept as
        // typed.
        std::error_code ec;
        auto abs = std::filesystem::absolute(*v, ec);
        o.shot = ec ? std::filesystem::path(*v) : abs;
      }
    } else if (f == "--size") {
      if (auto v = take(); v)
        if (auto s = read_size(*v)) o.size = *s;
    } else if (f == "--bench") {
      // A benchmark starts even without a usable number, for 10 seconds. In "--bench --edit" the
      // second flag is taken as the value, so edit stays off.
      auto v = take();
      std::optional<float> secs = v ? read_f32(*v) : std::nullopt;
      o.bench = secs.value_or(10.0f);
    } else if (f == "--quality") {
      auto v = take();
      auto q = v ? render::quality_tier_from_name(*v) : std::nullopt;
      if (q)
        o.quality = q;
      else
        warn("--quality takes low, medium, high or ultra, not " + quote(v.value_or("")) +
             "; using the detected tier");
    } else if (f == "--saves" || f == "--game-id") {
      // The run reads these itself; their values are never engine flags.
      take();
    } else if (f == "--agent") {
      // The port is optional: a first argument that does not read stays a flag.
      std::uint16_t port = kDefaultAgentPort;
      // Only peeks at the next argument and steps over it once it reads as a port. "--agent
      // --edit" therefore gives port 7700 and still turns on edit.
      if (i + 1 < flags.size())
        if (auto p = read_unsigned(flags[i + 1], UINT16_MAX)) {
          port = static_cast<std::uint16_t>(*p);
          ++i;
        }
      o.agent = port;
    }
  }
  return o;
}

EngineOptions build_engine_options(StartInputs inputs, const SettingsStart& settings, Args flags,
                                   bool player, const WarningSink& warn) {
  EngineOptions o;
  o.title = std::move(inputs.title);
  o.icon = std::move(inputs.icon);
  o.agent_host = std::move(inputs.agent_host);
  // The player's own window size beats the manifest's, and only the manifest's is clamped: 100 by
  // 5000 becomes 320 by 4320. With neither, the 1600 by 900 default stays.
  if (settings.window) {
    o.size = *settings.window;
  } else if (inputs.manifest_window) {
    o.size = {std::clamp<std::uint32_t>(inputs.manifest_window->width, 320, 7680),
              std::clamp<std::uint32_t>(inputs.manifest_window->height, 240, 4320)};
  }
  o.fullscreen = settings.fullscreen.value_or(false);
  o.vsync = settings.vsync.value_or(true);
  o.quality = settings.quality;

  o = parse_engine_flags(std::move(o), flags, warn);

  // Runs after the flags, since bench is only known then.
  if (o.bench) {
    o.vsync = false;
    o.splash = false;
  }
  // Must stay last: whatever the flags or inputs turned on, player mode clears the editors and the
  // agent channel here.
  if (player) {
    o.agent_host.reset();
    o.agent.reset();
    o.edit = false;
    o.code = false;
    o.player = true;
  }
  return o;
}

SettingsStart start_values_from_settings(const PlayerSettings& s) {
  SettingsStart out;
  if (const json::Value* w = s.find("window"); w && w->is_array() && w->size() >= 2) {
    // Elements past the first two are ignored. The kinds are tested before number() is read.
    const json::Value& a = (*w)[0];
    const json::Value& b = (*w)[1];
    // Sides beyond 32 bits do not read as a size; the manifest's size is used.
    if (a.kind() == json::Kind::PosInt && b.kind() == json::Kind::PosInt && a.number().u <= UINT32_MAX &&
        b.number().u <= UINT32_MAX)
      out.window = Size2{static_cast<std::uint32_t>(a.number().u), static_cast<std::uint32_t>(b.number().u)};
  }
  if (const json::Value* f = s.find("fullscreen"); f && f->is_bool()) out.fullscreen = f->as_bool();
  if (const json::Value* v = s.find("vsync"); v && v->is_bool()) out.vsync = v->as_bool();
  if (const json::Value* q = s.find("quality"); q && q->is_string()) out.quality = render::quality_tier_from_name(q->as_string());
  return out;
}

}  // namespace hv::play
