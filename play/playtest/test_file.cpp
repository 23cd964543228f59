/*
 * Decodes a test file's JSON and turns each raw step into one of the typed step variants, with
 * messages that tell the test's writer what to change. parse_playtest_step first finds the single
 * kind of a step, then checks its fields against that kind's list, and only then reads the values,
 * so looking up the kind's own key cannot give null. Seconds are converted here, so the typed
 * steps hold tick counts alone. Errors from one step carry no position; parse_playtest_steps adds
 * the file label and step number.
 */
#include "play/playtest/test_file.h"

#include <array>
#include <cmath>
#include <span>

#include "json/files/text_file.h"
#include "json/names/suggest.h"
#include "json/read/read.h"
#include "platform/fs/project_file.h"
#include "platform/text/quote.h"
#include "play/playtest/expectations.h"
#include "play/playtest/join_texts.h"

namespace hv::play {

namespace {

// The step kinds in the order they are looked for and listed.
constexpr std::array<std::string_view, 6> kKinds = {"do", "ticks", "seconds", "hold", "expect", "until"};

// The arrays are static, so the spans stay valid after the return. A kind with no branch of its
// own gets the until list, so a new entry in kKinds needs a branch here as well as in
// parse_playtest_step.
std::span<const std::string_view> allowed_keys(std::string_view kind) {
  static constexpr std::array<std::string_view, 3> kDo = {"do", "fails", "as"};
  static constexpr std::array<std::string_view, 1> kTicks = {"ticks"};
  static constexpr std::array<std::string_view, 1> kSeconds = {"seconds"};
  static constexpr std::array<std::string_view, 3> kHold = {"hold", "ticks", "seconds"};
  static constexpr std::array<std::string_view, 3> kExpect = {"expect", "check", "as"};
  static constexpr std::array<std::string_view, 4> kUntil = {"until", "check", "within", "as"};
  if (kind == "do") return kDo;
  if (kind == "ticks") return kTicks;
  if (kind == "seconds") return kSeconds;
  if (kind == "hold") return kHold;
  if (kind == "expect") return kExpect;
  return kUntil;
}

bool allowed(std::span<const std::string_view> keys, std::string_view key) {
  for (std::string_view k : keys)
    if (k == key) return true;
  return false;
}

Result<std::uint64_t> read_ticks(const json::Value& v, std::string_view key) {
  if (std::optional<std::uint64_t> n = whole_number(v)) return *n;
  return fail(std::string(key) + " must be a whole number of ticks");
}

Result<std::uint64_t> read_seconds(const json::Value& v) {
  if (std::optional<std::uint64_t> n = seconds_to_ticks(v)) return *n;
  return fail("seconds must be a number of seconds, 0 or more");
}

// The step must already be known to contain kind, since the find result is dereferenced unchecked.
// The command is looked at only as far as its "cmd"; its other fields pass through as written.
Result<json::Value> read_command(const json::Value& step, std::string_view kind) {
  const json::Value& command = *step.find(kind);
  const json::Value* cmd = command.is_object() ? command.find("cmd") : nullptr;
  if (!cmd || !cmd->is_string()) return fail(std::string(kind) + " needs a command object with a \"cmd\" string");
  if (cmd->as_string() == "wait") return fail("use a ticks step instead of the wait command");
  return command;
}

Result<json::Value> read_check(const json::Value& step, std::string_view kind) {
  const json::Value* check = step.find("check");
  if (!check || !check->is_object() || check->empty())
    return fail("a " + std::string(kind) + " step needs check, a map of paths to expected values");
  // Matchers are parsed here only to refuse a bad one before the game opens. The parsed form is
  // dropped and the step carries the check object as written.
  for (const json::Member& m : check->members())
    if (Result<ExpectedForm> form = parse_matcher(m.value); !form)
      return fail("check " + quote(m.name()) + ": " + form.error().message);
  return *check;
}

// A step without as gives an empty map, so callers need no separate case for steps that keep
// nothing.
Result<KeepMap> read_keep(const json::Value& step) {
  KeepMap keep;
  const json::Value* as = step.find("as");
  if (!as) return keep;
  if (!as->is_object()) return fail("as must map names to paths");
  for (const json::Member& m : as->members()) {
    if (!m.value.is_string()) return fail("as." + std::string(m.name()) + " must be a path string");
    keep.emplace(std::string(m.name()), std::string(m.value.as_string()));
  }
  return keep;
}

}  // namespace

// Only steps must be present. The form is a function static, built on the first call and returned
// by each later one.
json::Form<TestFile> json_form(json::Tag<TestFile>) {
  static const auto form = json::record<TestFile>("TestFile", {
                                                                  {"about", &TestFile::about},
                                                                  {"scene", &TestFile::scene},
                                                                  {"max_ticks", &TestFile::max_ticks},
                                                                  {"allow_errors", &TestFile::allow_errors},
                                                                  {"steps", &TestFile::steps, json::required},
                                                              });
  return form;
}

std::string playtest_file_label(std::string_view name) { return "tests/" + std::string(name) + ".json"; }

Result<TestFile> read_test_file(const std::filesystem::path& folder, std::string_view name) {
  const std::string label = playtest_file_label(name);
  auto with_label = [&](const std::string& message) { return fail(label + ": " + message); };
  // The label doubles as the path to open below folder, so rewording it would change which file is
  // read.
  Result<ProjectFile> file = open_project_file(folder, label);
  if (!file) return with_label(file.error().message);
  Result<std::string> text = file->read(json::kBundleTextLimit + 1);
  if (!text) return with_label(text.error().message);
  if (!json::is_utf8(*text)) return with_label("stream did not contain valid UTF-8");
  if (text->size() > json::kBundleTextLimit)
    return with_label("the file is larger than " + std::to_string(json::kBundleTextLimit / (1024 * 1024)) + " MB");
  // These bytes are the UTF-8 byte-order mark. It is valid UTF-8 and passes the check above, but
  // it is not part of the JSON, so it goes before parsing.
  if (text->starts_with("\xEF\xBB\xBF")) text->erase(0, 3);
  Result<TestFile> read = json::read_text<TestFile>(*text);
  if (!read) return with_label(json::suggest_name(read.error().message));
  return read;
}

std::optional<std::uint64_t> seconds_to_ticks(const json::Value& seconds) {
  if (!seconds.is_number()) return std::nullopt;
  const double s = seconds.as_double();
  // The negated form also refuses NaN, for which s >= 0 is false; a plain s < 0 would let it
  // through.
  if (!(s >= 0)) return std::nullopt;
  // std::round takes halves away from zero.
  const double ticks = std::round(s * kPlaytestTickRate);
  // The limit is 2^64, the first double past the range of uint64_t. Casting it or anything larger
  // is undefined behaviour, so such durations saturate. In the ordinary case 0.025 seconds comes
  // to 1.5 and rounds to 2 ticks.
  if (ticks >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(ticks);
}

Result<PlaytestStep> parse_playtest_step(const json::Value& step) {
  if (!step.is_object()) return fail("a step must be an object");

  std::vector<std::string_view> kinds;
  // With hold present, ticks and seconds are its length and not kinds: {"hold": "w", "ticks": 30}
  // has one kind, while {"ticks": 30, "seconds": 1} has two and is refused.
  const bool hold = step.contains("hold");
  for (std::string_view k : kKinds) {
    if (hold && (k == "ticks" || k == "seconds")) continue;  // the hold's duration
    if (step.contains(k)) kinds.push_back(k);
  }
  if (kinds.empty()) return fail("a step needs one of do, ticks, seconds, hold, expect or until");
  if (kinds.size() > 1) return fail("a step has one kind, this one has " + join_texts(kinds));
  const std::string_view kind = kinds.front();

  const std::span<const std::string_view> keys = allowed_keys(kind);
  // This also refuses a field that belongs to another kind, such as within on an expect step, so
  // the branches below need not look for strays.
  for (const json::Member& m : step.members()) {
    if (allowed(keys, m.name())) continue;
    std::string hint;
    if (std::optional<std::string_view> near = json::closest_name(m.name(), keys))
      hint = " (did you mean " + quote(*near) + "?)";
    return fail("unknown field " + quote(m.name()) + " in a " + std::string(kind) + " step" + hint +
                "; known: " + join_texts(keys));
  }

  Result<KeepMap> keep = read_keep(step);
  if (!keep) return std::unexpected(keep.error());

  if (kind == "do") {
    Result<json::Value> command = read_command(step, kind);
    if (!command) return std::unexpected(command.error());
    DoStep out{std::move(*command), std::nullopt, std::move(*keep)};
    if (const json::Value* fails = step.find("fails")) {
      if (!fails->is_string()) return fail("fails must be text the error contains");
      out.fails = std::string(fails->as_string());
    }
    return out;
  }
  if (kind == "ticks") {
    Result<std::uint64_t> n = read_ticks(*step.find("ticks"), "ticks");
    if (!n) return std::unexpected(n.error());
    return TicksStep{*n};
  }
  if (kind == "seconds") {
    Result<std::uint64_t> n = read_seconds(*step.find("seconds"));
    if (!n) return std::unexpected(n.error());
    return TicksStep{*n};
  }
  if (kind == "hold") {
    const json::Value& key = *step.find("hold");
    if (!key.is_string()) return fail("hold must be a key name, such as \"w\"");
    const json::Value* ticks = step.find("ticks");
    const json::Value* seconds = step.find("seconds");
    // Equal means that both or neither was given. Past this line exactly one pointer is set, so
    // whichever one is dereferenced next is not null.
    if ((ticks != nullptr) == (seconds != nullptr)) return fail("a hold step needs ticks or seconds");
    Result<std::uint64_t> n = ticks ? read_ticks(*ticks, "ticks") : read_seconds(*seconds);
    if (!n) return std::unexpected(n.error());
    return HoldStep{std::string(key.as_string()), *n};
  }
  Result<json::Value> command = read_command(step, kind);
  if (!command) return std::unexpected(command.error());
  Result<json::Value> check = read_check(step, kind);
  if (!check) return std::unexpected(check.error());
  // Both remaining kinds share the command and check read above; from here on only until is left,
  // which also needs a tick limit.
  if (kind == "expect") return ExpectStep{std::move(*command), std::move(*check), std::move(*keep)};
  const json::Value* within = step.find("within");
  if (!within) return fail("an until step needs within, the most ticks to wait");
  Result<std::uint64_t> n = read_ticks(*within, "within");
  if (!n) return std::unexpected(n.error());
  return UntilStep{std::move(*command), std::move(*check), *n, std::move(*keep)};
}

Result<std::vector<PlaytestStep>> parse_playtest_steps(const TestFile& file, std::string_view name) {
  std::vector<PlaytestStep> steps;
  steps.reserve(file.steps.size());
  // On success steps[i] comes from file.steps[i]. The runner relies on that pairing to report the
  // JSON of a failed step, so no element may be skipped or merged here.
  for (std::size_t i = 0; i < file.steps.size(); ++i) {
    Result<PlaytestStep> step = parse_playtest_step(file.steps[i]);
    if (!step)
      return fail(playtest_file_label(name) + ": step " + std::to_string(i + 1) + ": " + step.error().message);
    steps.push_back(std::move(*step));
  }
  return steps;
}

}  // namespace hv::play
