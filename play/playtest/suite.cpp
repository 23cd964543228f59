/*
 * Turns the JSON files of a game's tests folder into test names, runs the chosen ones through a
 * function the caller supplies, and folds the results into one JSON report. The suite works from a
 * sorted list of names, which fixes the run order and allows a binary search for the requested
 * ones. On the thread path the task owns the reply channel, and the thread body sends either the
 * report or the suite's error on it.
 */
#include "play/playtest/suite.h"

#include <algorithm>
#include <system_error>

#include "json/files/text_file.h"
#include "json/names/suggest.h"
#include "platform/text/quote.h"
#include "platform/threads/named.h"
#include "play/playtest/join_texts.h"

namespace hv::play {

namespace {

std::string unknown_name(const std::string& name, const std::vector<std::string>& known) {
  std::vector<std::string_view> candidates(known.begin(), known.end());
  std::string hint;
  if (std::optional<std::string_view> near = json::closest_name(name, candidates))
    hint = " (did you mean " + quote(*near) + "?)";
  return "no test named " + quote(name) + hint + "; tests: " + join_texts(known);
}

json::Value errors_json(const std::vector<std::string>& errors) {
  json::Value out = json::Value::array();
  for (const std::string& e : errors) out.push_back(e);
  return out;
}

}  // namespace

// The split is at the last dot, so "door.v2.json" gives "door.v2", while "door.JSON" gives nothing
// because the extension is compared byte for byte.
std::optional<std::string> entry_test_name(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  // A name whose only dot leads it (".json") has no extension.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view stem = file_name.substr(0, dot);
  if (file_name.substr(dot + 1) != "json" || !json::is_utf8(stem)) return std::nullopt;
  return std::string(stem);
}

std::vector<std::string> list_playtest_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder / "tests", ec);
  // A missing folder sets ec at construction, so the loop is skipped and the list comes back
  // empty.
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    if (std::optional<std::string> name = entry_test_name(it->path().filename().native())) names.push_back(*name);
  std::sort(names.begin(), names.end());
  return names;
}

Result<std::vector<PlaytestResult>> run_playtest_suite(const std::filesystem::path& folder,
                                                       const std::vector<std::string>& names,
                                                       const RunOnePlaytest& run) {
  const std::vector<std::string> all = list_playtest_names(folder);
  if (all.empty())
    return fail(folder.string() + " has no tests: add tests/<name>.json (see Playtests in docs/agents.md)");
  for (const std::string& name : names)
    if (!std::binary_search(all.begin(), all.end(), name)) return fail(unknown_name(name, all));
  std::vector<PlaytestResult> results;
  // Walking the folder's names rather than the caller's keeps name order and runs a name that was
  // asked for twice only once.
  for (const std::string& name : all) {
    if (!names.empty() && std::find(names.begin(), names.end(), name) == names.end()) continue;
    results.push_back(run(folder, name));
  }
  return results;
}

json::Value format_playtest_report(const std::vector<PlaytestResult>& results) {
  std::size_t passed = 0;
  json::Value tests = json::Value::array();
  for (const PlaytestResult& r : results) {
    if (r.passed) ++passed;
    json::Value t = json::Value::object();
    t.set("name", r.name);
    t.set("file", r.file);
    t.set("passed", r.passed);
    t.set("ticks", r.ticks);
    t.set("steps", r.steps);
    t.set("total_steps", r.total_steps);
    t.set("errors", errors_json(r.errors));
    if (r.failure) {
      json::Value f = json::Value::object();
      // A null step marks a failure from before the first step, which keeps it distinct from a
      // failure at step 0.
      f.set("step", r.failure->step ? json::Value(*r.failure->step) : json::Value());
      f.set("what", r.failure->what);
      f.set("message", r.failure->message);
      t.set("failure", std::move(f));
    }
    tests.push_back(std::move(t));
  }
  json::Value report = json::Value::object();
  report.set("passed", passed);
  report.set("failed", results.size() - passed);
  report.set("tests", std::move(tests));
  return report;
}

void playtest_thread_main(PlaytestTask task, const RunOnePlaytest& run) {
  Result<std::vector<PlaytestResult>> results = run_playtest_suite(task.folder, task.names, run);
  if (results)
    task.reply.send(format_playtest_report(*results));
  else
    task.reply.send(std::unexpected(results.error()));
}

Status start_playtest_thread(PlaytestTask task, RunOnePlaytest run) {
  try {
    // The closure owns both the task and the run function, since the detached thread can outlive
    // this call. It is mutable so that the task, with its reply, can be moved on into the thread
    // body.
    std::thread thread = spawn_named("halvern-playtest", [task = std::move(task), run = std::move(run)]() mutable {
      playtest_thread_main(std::move(task), run);
    });
    thread.detach();
  } catch (const std::system_error& e) {
    // std::thread throws std::system_error when no thread can be started; the caller gets that as
    // a status instead.
    return fail(e.what());
  }
  return {};
}

}  // namespace hv::play
