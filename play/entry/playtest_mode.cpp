/*
 * Runs the play-test suite and reshapes its results for the command line. The text summaries and
 * the JSON report are both built from the same result list.
 */
#include "play/entry/playtest_mode.h"

#include "json/text/writer.h"
#include "play/playtest/expectations.h"

namespace hv::play {

PlaytestSummary playtest_summary(const PlaytestResult& result) {
  PlaytestSummary s;
  s.name = result.name;
  s.passed = result.passed;
  s.errors = result.errors;
  s.ticks = result.ticks;
  s.steps = result.steps;
  if (const std::optional<PlaytestFailure>& f = result.failure) {
    // A failure without a step index counts as a loading failure; failed_step is then just 0 and
    // means nothing.
    s.outcome = f->step ? PlaytestSummary::Outcome::FailedAtStep : PlaytestSummary::Outcome::FailedLoading;
    s.failed_step = f->step.value_or(0);
    s.failure = f->message;
    if (!f->what.is_null()) s.step_text = answer_text(f->what);
  }
  return s;
}

Result<PlaytestOutput> run_playtests_for_cli(const std::filesystem::path& folder,
                                             const std::vector<std::string>& names, bool json,
                                             const RunOnePlaytest& run) {
  Result<std::vector<PlaytestResult>> results = run_playtest_suite(folder, names, run);
  // Only an error of the suite itself ends here; a failed test is an ordinary result with passed
  // unset.
  if (!results) return std::unexpected(results.error());
  PlaytestOutput out;
  for (const PlaytestResult& r : *results) out.results.push_back(playtest_summary(r));
  if (json) out.json_report = json::to_text(format_playtest_report(*results), json::Style::Pretty);
  return out;
}

}  // namespace hv::play
