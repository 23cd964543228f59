/*
 * Takes one test from its file on disk to a filled-in result, giving up at the first stage that
 * fails. The file is read and parsed, then the save folder is made and the game opened on it, then
 * run_loaded drives the game; all stages report into the same PlaytestResult. A failure before the
 * first step has no step index, while a failing step records its index and its JSON.
 */
#include "play/playtest/run_playtest.h"

#include <optional>

#include "play/playtest/join_texts.h"
#include "play/playtest/playtest_run.h"
#include "play/playtest/save_folder.h"
#include "play/playtest/test_file.h"

namespace hv::play {

namespace {

void fail_loading(PlaytestResult& result, std::string message, json::Value what = {}) {
  result.failure = PlaytestFailure{std::nullopt, std::move(what), std::move(message)};
}

// From the opened game to the last step; any failure is recorded.
void run_loaded(PlaytestRun& run, const TestFile& file, const std::vector<PlaytestStep>& steps,
                PlaytestResult& result) {
  if (std::vector<std::string> errors = collect_run_errors(run); !errors.empty() && !run.allow_errors)
    return fail_loading(result, "the game loaded with errors: " + join_texts(errors, "; "));
  if (file.scene) {
    // The scene is the test's setting, not a step: no "$" texts, no
    // script-error check.
    json::Value command = json::Value::object();
    command.set("cmd", "load_scene");
    command.set("path", *file.scene);
    if (Result<json::Value> loaded = run_command_step(run, command); !loaded) {
      json::Value what = json::Value::object();
      what.set("scene", *file.scene);
      return fail_loading(result, loaded.error().message, std::move(what));
    }
  }
  // steps[i] was parsed from file.steps[i], so one index serves both. It counts from 0: if the
  // second of three steps fails, the failure holds step 1 and result.steps stays at 1, the number
  // that finished.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (Status s = run_playtest_step(run, steps[i]); !s) {
      result.failure = PlaytestFailure{i, file.steps[i], s.error().message};
      return;
    }
    result.steps = i + 1;
  }
}

}  // namespace

PlaytestResult run_playtest(const std::filesystem::path& folder, const std::string& name,
                            const OpenHeadlessGame& open, const std::filesystem::path& save_parent) {
  PlaytestResult result;
  result.name = name;
  result.file = playtest_file_label(name);

  Result<TestFile> file = read_test_file(folder, name);
  if (!file) {
    fail_loading(result, file.error().message);
    return result;
  }
  result.total_steps = file->steps.size();
  Result<std::vector<PlaytestStep>> steps = parse_playtest_steps(*file, name);
  if (!steps) {
    fail_loading(result, steps.error().message);
    return result;
  }

  // Declared before the run so that the game is gone before its save folder.
  Result<PlaytestSaveFolder> saves = PlaytestSaveFolder::create(name, save_parent);
  if (!saves) {
    fail_loading(result, saves.error().message);
    return result;
  }
  Result<std::unique_ptr<HeadlessSim>> sim = open(folder, saves->path());
  if (!sim) {
    fail_loading(result, sim.error().message);
    return result;
  }
  PlaytestRun run;
  run.sim = std::move(*sim);
  // Script errors raised while loading count as already seen, so with allow_errors set the first
  // step is not blamed for them.
  run.errors_seen = run.sim->script_error_count();
  run.max_ticks = file->max_ticks.value_or(kDefaultMaxTicks);
  run.allow_errors = file->allow_errors;

  run_loaded(run, *file, *steps, result);

  result.ticks = run.ticks_run;
  // Read while the game still exists, since the reset below destroys it. The list does not decide
  // the outcome: with allow_errors a run can pass and still report errors.
  result.errors = collect_run_errors(run);
  result.passed = !result.failure;
  run.sim.reset();
  saves->remove();
  return result;
}

}  // namespace hv::play
