/*
 * Holds the texts of a starter project and chooses which of them a template gets. starter_template
 * turns the typed word into the enum, and starter_files uses that to build a list of paths and
 * texts, making Halvern.toml and game.json from the title and copying the rest from the constants.
 * The constants name one another's files, actions and screen fields, so a rename in one must be
 * carried into the others. relay_go_mod stands apart and derives a Go module name from the
 * project's folder.
 */
#include "platform/text/ascii_case.h"
#include "platform/text/ascii_space.h"
#include "play/templates/starter_files.h"

#include "json/text/writer.h"
#include "json/value/value.h"
#include "platform/text/toml_escape.h"
#include "platform/text/utf8.h"

namespace hv::play {
namespace {

constexpr std::string_view kGoVersion = "1.27";

// kFlatScript asks for "jump" and "pause" by these names.
constexpr std::string_view kInput = R"({
  "actions": {
    "jump": ["space", "pad:south"],
    "pause": ["escape", "pad:start"]
  },
  "axes": {
    "move_x": {"negative": ["a", "left"], "positive": ["d", "right"], "stick": "pad:left_x"},
    "move_y": {"negative": ["s", "down"], "positive": ["w", "up"], "stick": "pad:left_y"}
  }
})";

// The two fields in braces are the ones kFlatScript fills through ui_set; the names must match.
constexpr std::string_view kHud = R"({
  "layer": 1,
  "panels": [
    {
      "type": "panel",
      "anchor": "top",
      "offset": [0, 12],
      "width": 480,
      "children": [
        {"type": "text", "text": "{hint.objective}", "weight": "semibold"},
        {"type": "text", "text": "{hint.controls}", "color": "muted"}
      ]
    }
  ]
})";

// kFlatScript closes this screen when an event carries the button's id, "resume".
constexpr std::string_view kPause = R"({
  "modal": true,
  "layer": 50,
  "panels": [
    {
      "type": "panel",
      "anchor": "center",
      "width": 280,
      "children": [
        {"type": "text", "text": "Paused", "weight": "semibold", "size": 15},
        {"type": "button", "id": "resume", "label": "Resume", "primary": true}
      ]
    }
  ]
})";

constexpr std::string_view kGround = R"({
  "color": "#5d6b4f",
  "roughness": 0.85
})";

constexpr std::string_view kBareScene = R"({
  "lighting": {"sun_direction": [0.4, 0.8, 0.3], "fog": 0.002},
  "camera": {"position": [0, 4, 10], "look_at": [0, 1, 0]},
  "entities": []
})";

// Uses the tree model and spin.luau, which starter_files adds only for templates other than Blank;
// Blank therefore takes kBareScene. The spinner's speed of 90 takes the place of the 45 in kSpin,
// so a full turn lasts four seconds.
constexpr std::string_view kStarterScene = R"({
  "lighting": {"sun_direction": [0.4, 0.8, 0.3], "fog": 0.002},
  "camera": {"position": [0, 4, 10], "look_at": [0, 1, 0]},
  "entities": [
    {"name": "ground", "mesh": "plane", "scale": 40, "material": "ground", "body": "static"},
    {"name": "tree", "mesh": "tree", "position": [-3, 0, -2], "body": "static"},
    {
      "name": "spinner",
      "mesh": "torus",
      "position": [0, 1.5, 0],
      "color": "#9b7bff",
      "script": "spin.luau",
      "vars": {"speed": 90}
    }
  ]
})";

// Needs materials/bark.json, which starter_files adds together with this model.
constexpr std::string_view kTreeModel = R"({
  "parts": [
    {"shape": "cylinder", "position": [0, 1, 0], "scale": [0.3, 2, 0.3], "material": "bark"},
    {"shape": "sphere", "position": [0, 2.6, 0], "scale": 1.8, "color": "#4f8a4b"}
  ]
})";

constexpr std::string_view kBark = R"({
  "color": "#6b4f3a",
  "roughness": 0.9
})";

constexpr std::string_view kBareScript = R"(-- The game script: start() runs once, update(dt) every frame.

function start()
end

function update(dt)
end
)";

// start sets this.clicks to 0 because update adds to it, and adding to a missing value is an error
// in Luau.
constexpr std::string_view kFlatScript = R"(-- The game script: start() runs once, update(dt) every frame.
-- Space plays a click and counts it; Esc opens and closes the pause screen.

function start()
  this.clicks = 0
  ui_open("hud")
  ui_set("hint.objective", "Press space for a click sound")
  ui_set("hint.controls", "WASD move · Space action · Esc pause")
end

function update(dt)
  if action_pressed("pause") then
    ui_toggle("pause")
  end
  for _, event in ipairs(ui_events()) do
    if event.screen == "pause" and event.id == "resume" then
      ui_close("pause")
    end
  end
  if action_pressed("jump") then
    this.clicks += 1
    play_sound("click")
    ui_set("hint.objective", "Space pressed " .. this.clicks .. " times")
  end
end
)";

constexpr std::string_view kVrScript = R"(-- The game script: start() runs once, update(dt) every frame.
-- The same world runs on a monitor or on a headset: run the project with
-- --vr once a headset is ready. In a headset the play-space floor sits
-- 1.7 m below the scene camera, so stand the camera where eyes would be.

function start()
  print("Tip: add --vr to try this project on a headset.")
end

function update(dt)
end
)";

// Multiplying by dt makes the turn depend on time and not on frame rate: at speed 90, a frame of
// 0.02 seconds turns 1.8 degrees.
constexpr std::string_view kSpin = R"(-- Turns its entity about the vertical axis, `speed` degrees a second
-- (the entity's variable; 45 when it has none).

function update(dt)
  local speed = this.speed or 45
  this.turn(vec3(0, speed * dt, 0))
end
)";

constexpr std::string_view kClick = R"({
  "wave": "triangle",
  "freq": 660,
  "freq_end": 990,
  "duration": 0.12,
  "attack": 0.004,
  "release": 0.08,
  "volume": 0.5
})";

// The steps of a path as written: no empty or "." steps.
std::vector<std::string> path_steps(const std::string& path) {
  std::vector<std::string> steps;
  std::size_t start = 0;
  // The loop also runs with start equal to the size, which gives an empty last step that is
  // dropped. "games//my-game/./" gives "games" and "my-game"; a ".." step is kept as it is.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string step = path.substr(start, end - start);
    if (!step.empty() && step != ".") steps.push_back(step);
    start = end + 1;
  }
  return steps;
}

}  // namespace

std::string normalized_template(std::string_view text) {
  return ascii_lower(trim_ascii_space(text));
}

// " VR " gives Vr; an empty or unknown word gives nothing, and the caller has to report it.
std::optional<StarterTemplate> starter_template(std::string_view text) {
  const std::string lower = normalized_template(text);
  if (lower == "blank") return StarterTemplate::Blank;
  if (lower == "3d") return StarterTemplate::Flat3d;
  if (lower == "vr") return StarterTemplate::Vr;
  return std::nullopt;
}

// The marker is not the word a user types: Blank is written as "empty", which starter_template
// does not accept, so the two cannot be swapped.
std::string_view template_marker(StarterTemplate t) {
  switch (t) {
    case StarterTemplate::Blank: return "empty";
    case StarterTemplate::Flat3d: return "3d";
    case StarterTemplate::Vr: return "vr";
  }
  return "3d";
}

std::string halvern_toml_text(std::string_view title, StarterTemplate t) {
  std::string out = "[project]\n";
  // The title is the only free text here, and it stands between quotes, so it has to be escaped.
  out += "name = \"" + toml_escape(title, TomlQuotes::Drop) + "\"\n";
  out += "engine = \"" + std::string(kEngineVersion) + "\"\n";
  out += "template = \"" + std::string(template_marker(t)) + "\"\n";
  return out;
}

// Built as a JSON value so that the writer escapes the title. The scene and script paths must
// match those that starter_files gives its files.
std::string starter_game_json(std::string_view title) {
  json::Value servers = json::Value::array({json::Value(kPlatformRelayHost)});
  json::Value net = json::Value::object();
  net.set("servers", std::move(servers));
  json::Value game = json::Value::object();
  game.set("net", std::move(net));
  game.set("scene", "scenes/main.json");
  game.set("script", "scripts/game.luau");
  game.set("title", json::Value(title));
  return json::to_text(game, json::Style::Pretty);
}

// Blank gets eight files: the seven listed first and the game script. The other templates get
// twelve, with the tree, its bark, the spin script and the click sound added.
std::vector<StarterFile> starter_files(StarterTemplate t, std::string_view title) {
  const bool bare = t == StarterTemplate::Blank;
  std::vector<StarterFile> files = {
      {"Halvern.toml", halvern_toml_text(title, t)},
      {"game.json", starter_game_json(title)},
      {"input.json", std::string(kInput)},
      {"ui/hud.json", std::string(kHud)},
      {"ui/pause.json", std::string(kPause)},
      {"materials/ground.json", std::string(kGround)},
      {"scenes/main.json", std::string(bare ? kBareScene : kStarterScene)},
  };
  if (!bare) {
    files.push_back({"models/tree.json", std::string(kTreeModel)});
    files.push_back({"materials/bark.json", std::string(kBark)});
  }
  std::string_view script = bare ? kBareScript : t == StarterTemplate::Vr ? kVrScript : kFlatScript;
  files.push_back({"scripts/game.luau", std::string(script)});
  if (!bare) {
    files.push_back({"scripts/spin.luau", std::string(kSpin)});
    files.push_back({"sounds/click.json", std::string(kClick)});
  }
  return files;
}

// "games/my-game" gives the module "games/my-game/server", and "work/my-game" gives
// "my-game/server". A path with no usable last step, such as ".", gives "game/server".
std::string relay_go_mod(const std::filesystem::path& folder) {
  std::vector<std::string> steps = path_steps(folder.string());
  std::string name = "game";
  bool in_games = false;
  if (!steps.empty() && steps.back() != "..") {
    // A last step that is not valid UTF-8 would be changed by lossy_utf8, so the name stays
    // "game"; the "games" parent is still honoured.
    if (lossy_utf8(steps.back()) == steps.back()) name = steps.back();
    // The size test comes first because a path of one step has no parent step to look at.
    in_games = steps.size() >= 2 && steps[steps.size() - 2] == "games";
  }
  std::string module = in_games ? "games/" + name + "/server" : name + "/server";
  return "module " + module + "\n\ngo " + std::string(kGoVersion) + "\n";
}

}  // namespace hv::play
