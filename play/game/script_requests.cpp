/*
 * Carries out what scripts have asked of the game, such as loading, saving, screenshots, models,
 * purchases and sequences. Scripts leave requests in the script state, and serve_script_requests
 * takes the whole list and handles it in order, then writes changed settings. Handlers borrow the
 * script state themselves, so no borrow may be held when they are called. Code run from outside
 * the game's own scripts goes through run_code_in_running_game, which serves the requests that
 * code made before returning its result.
 */
#include "play/game/script_requests.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/sim/sim_exchange.h"
#include "platform/fs/inside.h"
#include "play/files/make_model.h"
#include "play/files/planet_table.h"
#include "play/game/game.h"
#include "play/game/game_events.h"
#include "play/script/code_tools.h"

namespace hv::play {

// Only a granted shot changes the quota. After a shot at 10.0 s, a try at 10.4 s is refused and
// leaves last at 10.0, so one at 11.0 s is granted. A time earlier than the last shot is refused
// as well.
Status ScreenshotQuota::take(std::chrono::steady_clock::time_point now) {
  if (taken >= kScreenshotsPerRun)
    return fail("a game takes at most " + std::to_string(kScreenshotsPerRun) + " screenshots a run");
  if (last && (now < *last || now - *last < std::chrono::seconds(1))) return fail("at most one screenshot a second");
  last = now;
  ++taken;
  return {};
}

namespace {

void take_screenshot(Game& game, engine::Engine& engine, engine::MainExchange& exchange,
                     const std::optional<std::string>& path) {
  // A refused path still uses its slot: the quota is what stops a script
  // that asks again and again.
  if (Status s = game.screenshot_quota.take(std::chrono::steady_clock::now()); !s) {
    game.script_host.report_error("screenshot: " + s.error().message);
    return;
  }
  std::string file;
  if (!path) {
    // Named after the tick, so tick 1200 gives shot-1200.png in the engine's screenshot folder.
    file = (std::filesystem::path(engine.screenshots_dir) / ("shot-" + std::to_string(engine.tick) + ".png")).string();
  } else {
    // The whole project-path check, not a ".." test alone: rooted paths,
    // device names and links are refused too.
    auto full = project_path(game.folder, *path);
    if (!full) {
      game.script_host.report_error("screenshot: " + full.error().message);
      return;
    }
    file = full->string();
  }
  // This only queues the request; the picture is not taken here.
  exchange.screenshot_requests.push_back(engine::ScreenshotRequest{{}, std::move(file)});
}

// Packs the script's request into the JSON that make_game_model takes. A missing name becomes an
// empty string and missing parts become null, left for the build to judge. The script hears of
// errors only.
void build_model(Game& game, engine::Engine& engine, const ScriptRequest& r) {
  json::Value request = json::Value::object();
  request.set("name", json::Value(r.path.value_or("")));
  request.set("parts", r.data.value_or(json::Value()));
  // A player build never writes into the game's folder.
  request.set("save", json::Value(!game.player_mode));
  if (Result<json::Value> made = make_game_model(game, engine, request); !made)
    game.script_host.report_error("make_model: " + made.error().message);
}

// The first check that fails gives the script its purchase event; when all
// pass the prompt opens on the item and the store asks the player.
void open_purchase_prompt(Game& game, const std::string& id, std::chrono::steady_clock::time_point now) {
  // Held for the whole function, because refuse writes its event into this same state and item
  // points into its shop list.
  auto state = game.script_host.state->write();
  const auto refuse = [&](std::string_view result, std::string_view message) {
    make_purchase_event(*state, id, result, message);
  };
  // The order decides which answer the script gets: an item that is owned and no longer on sale is
  // answered with "owned".
  if (!game.platform) return refuse("unavailable", "purchases need a signed-in player in Halvern Rire");
  if (game.purchase_prompt) return refuse("failed", "another purchase prompt is open");
  if (game.last_prompt_closed && (now < *game.last_prompt_closed || now - *game.last_prompt_closed < kPromptGap))
    return refuse("failed", "too soon after the last prompt closed");
  // An unset list means the shop has not arrived. A shop that arrived empty passes this check and
  // ends at "no such item".
  if (!state->shop_items) return refuse("unavailable", "the shop has not loaded yet");
  const auto item = std::find_if(state->shop_items->begin(), state->shop_items->end(),
                                 [&](const ShopItem& i) { return i.id == id; });
  if (item == state->shop_items->end()) return refuse("unavailable", "no such item in this game's shop");
  if (item->owned) return refuse("owned", "already owned");
  if (!item->on_sale) return refuse("unavailable", "not for sale");
  // The prompt gets its own copy of the item's details and of the balance as it stands now, so it
  // does not depend on the shop list once it is open.
  PurchasePrompt prompt;
  prompt.balance = game.balance;
  prompt.id = item->id;
  prompt.name = item->name;
  prompt.kind = item->kind;
  prompt.price_usd = item->price_usd;
  prompt.price = item->price;
  prompt.creator_gets = item->creator_gets;
  prompt.platform_gets = item->platform_gets;
  game.purchase_prompt = std::move(prompt);
}

}  // namespace

// Called at the end of each round of requests, and does nothing unless a setting has changed.
void save_changed_settings(Game& game, std::chrono::steady_clock::time_point now) {
  std::optional<std::string> error;
  {
    auto state = game.script_host.state->write();
    if (!state->settings.dirty) return;
    // A script that changes a setting every tick still writes only four
    // times a second; the mark stays, so the last change is written later.
    if (const auto& at = state->settings_saved_at; at && (now < *at || now - *at < kSettingsSaveGap)) return;
    // Set before the write, so a failed save also waits out the gap and is not tried again at
    // once.
    state->settings_saved_at = now;
    if (Status saved = PlayerSettings::save(state->settings); !saved) error = saved.error().message;
  }
  // Reported after the block above has released the script state.
  if (error) game.script_host.report_error("settings: " + *error);
}

void serve_script_requests(Game& game, engine::Engine& engine, engine::MainExchange& exchange) {
  // Swapping in an empty list lets requests made during the loop gather there for the next call.
  // The borrow ends with this statement, which the handlers below depend on.
  std::vector<ScriptRequest> requests = std::exchange(game.script_host.state->write()->requests, {});
  for (const ScriptRequest& r : requests) {
    switch (r.kind) {
      case ScriptRequest::Kind::LoadScene:
        // A request without a path is dropped silently. Requests after this one in the list act on
        // the newly loaded scene.
        if (r.path) game.load_scene(engine, *r.path, true);
        break;
      case ScriptRequest::Kind::Screenshot:
        take_screenshot(game, engine, exchange, r.path);
        break;
      case ScriptRequest::Kind::Quit:
        // Only raises a flag; the requests behind it are still served.
        engine.quit_requested = true;
        break;
      case ScriptRequest::Kind::SaveGame: {
        // Without data the save gets an empty extra, so its on_load is later given an empty table.
        JsonMap extra = r.data ? json_map_of(*r.data) : JsonMap{};
        if (auto saved = game.save_game(engine, r.path.value_or(""), std::move(extra)); !saved)
          game.script_host.report_error("save_game: " + saved.error().message);
        break;
      }
      case ScriptRequest::Kind::LoadGame:
        if (auto loaded = game.load_game(engine, r.path.value_or("")); !loaded)
          game.script_host.report_error("load_game: " + loaded.error().message);
        break;
      case ScriptRequest::Kind::MakeModel:
        build_model(game, engine, r);
        break;
      case ScriptRequest::Kind::ApplySetting:
        if (r.path) game.apply_setting(engine, exchange, *r.path);
        break;
      case ScriptRequest::Kind::ResetBindings:
        game.load_input_map(engine);
        break;
      case ScriptRequest::Kind::PurchasePrompt:
        open_purchase_prompt(game, r.path.value_or(""), std::chrono::steady_clock::now());
        break;
      case ScriptRequest::Kind::PlaySequence: {
        const auto report = [&game](std::string m) { game.script_host.report_error(std::move(m)); };
        // The name was checked when it was asked for; a reload may have taken it since.
        if (Status s = game.sequence_player.play(engine, r.path.value_or(""), report); !s)
          report("play_sequence: " + s.error().message);
        break;
      }
      case ScriptRequest::Kind::SkipSequence:
        game.sequence_player.skip(engine);
        break;
      case ScriptRequest::Kind::StopSequence:
        game.sequence_player.end(engine, SequenceEventKind::Stopped);
        break;
    }
  }
  // Runs after the loop, so settings changed by this round's requests are covered by the same
  // write.
  save_changed_settings(game, std::chrono::steady_clock::now());
}

// The sequences are published first, so the code that runs sees the current ones. Requests are
// served even when run fails, since the code may have made some before its error.
Result<json::Value> run_code_in_running_game(Game& game, engine::Engine& engine, engine::MainExchange& exchange,
                                             const std::function<Result<json::Value>()>& run) {
  game.sequence_player.publish(game.script_host.state->write()->sequences);
  Result<json::Value> result = run();
  serve_script_requests(game, engine, exchange);
  return result;
}

Result<json::Value> eval_in_running_game(Game& game, engine::Engine& engine, engine::MainExchange& exchange,
                                         std::string_view code) {
  // The lambda holds code by reference, which is sound because it is called before this function
  // returns.
  return run_code_in_running_game(game, engine, exchange,
                                  [&] { return eval_with_world(game.script_host, engine, code); });
}

Result<json::Value> make_game_model(Game& game, engine::Engine& engine, const json::Value& request) {
  // The scripts' planet table is taken for the build and handed back, so
  // no borrow is held while the model is made.
  PlanetTable planets = std::move(game.script_host.state->write()->planets);
  // The context refers to the local planets, so what the build changes in the table is what goes
  // back to the scripts.
  ModelContext context{game.model_maps.files, planets, game.folder, [&game] { refresh_watch_snapshot(game.watch); }};
  Result<json::Value> made = make_model(context, engine, request);
  // Runs whether or not the build succeeded. A return placed before it would leave the scripts
  // without their planets.
  game.script_host.state->write()->planets = std::move(planets);
  return made;
}

}  // namespace hv::play
