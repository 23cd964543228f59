#include "play/playtest/expectations.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "json/text/numbers.h"
#include "json/text/writer.h"
#include "platform/text/quote.h"
#include "platform/text/utf8.h"
#include "play/playtest/join_texts.h"

namespace hv::play {

namespace {

constexpr double kLooseness = 0.000001;
constexpr double kDefaultNearTolerance = 0.01;
constexpr std::size_t kAnswerTextLimit = 160;
constexpr std::size_t kAnswerTextKept = 157;

// In the order messages list them.
constexpr std::array<std::string_view, 11> kMatcherNames = {"eq", "ne",     "gt",       "ge",  "lt",    "le",
                                                            "near", "within", "contains", "len", "exists"};

bool is_matcher_name(std::string_view key) {
  for (std::string_view m : kMatcherNames)
    if (m == key) return true;
  return false;
}

std::size_t length_of(const json::Value& v) {
  return v.is_string() ? hv::count_chars(v.as_string()) : v.size();
}

std::string fixed3(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

std::string mismatch(const json::Value& actual, std::string_view op, const json::Value& expected) {
  return "is " + answer_text(actual) + ", wanted " + std::string(op) + " " + answer_text(expected);
}

Result<bool> contains_matches(const json::Value& actual, const json::Value& operand) {
  if (actual.is_string()) {
    // A needle that is not text is looked for as one NUL character, which
    // game texts practically never hold.
    const std::string_view needle = operand.is_string() ? operand.as_string() : std::string_view("\0", 1);
    return actual.as_string().find(needle) != std::string_view::npos;
  }
  if (actual.is_array()) {
    for (const json::Value& item : actual.items())
      if (loosely_equal(item, operand)) return true;
    return false;
  }
  return fail("contains needs text or a list, the value is " + answer_text(actual));
}

Result<double> near_distance(const json::Value& actual, const json::Value& operand) {
  if (actual.is_number() && operand.is_number()) return std::fabs(actual.as_double() - operand.as_double());
  if (actual.is_array() && operand.is_array() && actual.size() == operand.size()) {
    double sum = 0;
    bool numbers = true;
    for (std::size_t i = 0; i < actual.size() && numbers; ++i) {
      numbers = actual[i].is_number() && operand[i].is_number();
      if (numbers) {
        const double d = actual[i].as_double() - operand[i].as_double();
        sum += d * d;
      }
    }
    if (numbers) return std::sqrt(sum);
  }
  return fail("near compares numbers or lists of numbers of one length; the value is " + answer_text(actual));
}

// One matcher of a matcher object against a present value.
Status check_matcher(std::string_view op, const json::Value& operand, const json::Value& matcher,
                     const json::Value& actual) {
  if (op == "eq" || op == "ne") {
    const bool equal = loosely_equal(actual, operand);
    if (equal == (op == "eq")) return {};
    return fail(mismatch(actual, op, operand));
  }
  if (op == "gt" || op == "ge" || op == "lt" || op == "le") {
    Result<double> a = matcher_number(actual, op);
    if (!a) return std::unexpected(a.error());
    Result<double> b = matcher_number(operand, op);
    if (!b) return std::unexpected(b.error());
    bool ok = false;
    if (op == "gt") ok = *a > *b;
    if (op == "ge") ok = *a >= *b - kLooseness;
    if (op == "lt") ok = *a < *b;
    if (op == "le") ok = *a <= *b + kLooseness;
    if (ok) return {};
    return fail(mismatch(actual, op, operand));
  }
  if (op == "contains") {
    Result<bool> found = contains_matches(actual, operand);
    if (!found) return std::unexpected(found.error());
    if (*found) return {};
    return fail(mismatch(actual, op, operand));
  }
  if (op == "len") {
    if (!actual.is_string() && !actual.is_array() && !actual.is_object())
      return fail("len needs text, a list or a map, the value is " + answer_text(actual));
    const std::optional<std::uint64_t> wanted = whole_number(operand);
    if (!wanted) return fail("len must be a whole number");
    const std::size_t n = length_of(actual);
    if (n == *wanted) return {};
    return fail("has length " + std::to_string(n) + ", wanted " + std::to_string(*wanted));
  }
  if (op == "near") {
    double tolerance = kDefaultNearTolerance;
    if (const json::Value* within = matcher.find("within")) {
      Result<double> t = matcher_number(*within, "within");
      if (!t) return std::unexpected(t.error());
      tolerance = *t;
    }
    Result<double> distance = near_distance(actual, operand);
    if (!distance) return std::unexpected(distance.error());
    if (*distance <= tolerance) return {};
    return fail("is " + answer_text(actual) + ", " + fixed3(*distance) + " from " + answer_text(operand) +
                ", wanted within " + json::format_plain(tolerance));
  }
  return {};  // within is near's tolerance; exists was handled before
}

Status check_one(const json::Value& expected, const json::Value* actual) {
  Result<ExpectedForm> form = parse_matcher(expected);
  if (!form) return std::unexpected(form.error());
  if (*form == ExpectedForm::Literal) {
    if (!actual) return fail("is missing, wanted " + answer_text(expected));
    if (!loosely_equal(*actual, expected))
      return fail("is " + answer_text(*actual) + ", wanted " + answer_text(expected));
    return {};
  }
  if (const json::Value* exists = expected.find("exists")) {
    if (!exists->is_bool()) return fail("exists must be true or false");
    const bool present = actual && !actual->is_null();
    if (exists->as_bool() && !present) return fail("is missing");
    if (!exists->as_bool()) {
      if (present) return fail("is " + answer_text(*actual) + ", wanted none");
      return {};
    }
  } else if (!actual) {
    return fail("is missing");
  }
  for (const json::Member& m : expected.members()) {
    if (Status s = check_matcher(m.name(), m.value, expected, *actual); !s) return s;
  }
  return {};
}

}  // namespace

std::optional<std::uint64_t> whole_number(const json::Value& v) {
  if (v.kind() != json::Kind::PosInt) return std::nullopt;
  return v.number().u;
}

std::string answer_text(const json::Value& value) {
  std::string text = json::to_text(value, json::Style::Compact);
  if (hv::count_chars(text) <= kAnswerTextLimit) return text;
  std::size_t at = 0;
  for (std::size_t kept = 0; kept < kAnswerTextKept && at < text.size(); ++kept) {
    char32_t cp;
    const std::size_t n = hv::decode_utf8(text, at, cp);
    at += n == 0 ? 1 : n;
  }
  text.resize(at);
  return text + "...";
}

const json::Value* lookup_value_path(const json::Value& value, std::string_view path) {
  if (path.empty() || path == ".") return &value;
  const json::Value* at = &value;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = path.find('.', start);
    const std::string_view segment = path.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (at->is_object()) {
      at = at->find(segment);
      if (!at) return nullptr;
    } else if (at->is_array()) {
      std::string_view digits = segment;
      if (digits.starts_with('+')) digits.remove_prefix(1);
      if (digits.empty()) return nullptr;
      std::uint64_t index = 0;
      for (char c : digits) {
        if (c < '0' || c > '9') return nullptr;
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        if (index > (UINT64_MAX - d) / 10) return nullptr;
        index = index * 10 + d;
      }
      if (index >= at->size()) return nullptr;
      at = &(*at)[index];
    } else {
      return nullptr;
    }
    if (dot == std::string_view::npos) return at;
    start = dot + 1;
  }
}

bool loosely_equal(const json::Value& a, const json::Value& b) {
  if (a.is_number() && b.is_number()) return std::fabs(a.as_double() - b.as_double()) <= kLooseness;
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!loosely_equal(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object() && b.is_object()) {
    if (a.size() != b.size()) return false;
    for (const json::Member& m : a.members()) {
      const json::Value* other = b.find(m.name());
      if (!other || !loosely_equal(m.value, *other)) return false;
    }
    return true;
  }
  return a == b;
}

Result<double> matcher_number(const json::Value& value, std::string_view name) {
  if (value.is_number()) return value.as_double();
  return fail(std::string(name) + " needs a number, the value is " + answer_text(value));
}

Result<ExpectedForm> parse_matcher(const json::Value& expected) {
  if (!expected.is_object() || expected.empty()) return ExpectedForm::Literal;
  const json::Member* stranger = nullptr;
  std::size_t matchers = 0;
  for (const json::Member& m : expected.members()) {
    if (is_matcher_name(m.name()))
      ++matchers;
    else if (!stranger)
      stranger = &m;
  }
  if (matchers == 0) return ExpectedForm::Literal;
  if (stranger) return fail("unknown matcher " + quote(stranger->name()) + "; known: " + join_texts(kMatcherNames));
  if (expected.contains("within") && !expected.contains("near")) return fail("within goes with near");
  return ExpectedForm::Matcher;
}

Result<json::Value> substitute_kept_values(const json::Value& value, const KeptValues& kept) {
  if (value.is_string()) {
    const std::string_view text = value.as_string();
    if (text.size() > 1 && text.front() == '$') {
      auto it = kept.find(std::string(text.substr(1)));
      if (it == kept.end()) return fail(std::string(text) + " was not kept by an earlier step's as");
      return it->second;
    }
    return value;
  }
  if (value.is_array()) {
    json::Value out = json::Value::array();
    for (const json::Value& item : value.items()) {
      Result<json::Value> v = substitute_kept_values(item, kept);
      if (!v) return v;
      out.push_back(std::move(*v));
    }
    return out;
  }
  if (value.is_object()) {
    json::Value out = json::Value::object();
    for (const json::Member& m : value.members()) {
      Result<json::Value> v = substitute_kept_values(m.value, kept);
      if (!v) return v;
      out.set(m.name(), std::move(*v));
    }
    return out;
  }
  return value;
}

Status check_expectations(const json::Value& check, const json::Value& answer, const KeptValues& kept) {
  for (const json::Member& m : check.members()) {
    Result<json::Value> expected = substitute_kept_values(m.value, kept);
    if (!expected) return std::unexpected(expected.error());
    if (Status s = check_one(*expected, lookup_value_path(answer, m.name())); !s) {
      const std::string where = m.name().empty() ? std::string("the answer") : std::string(m.name());
      return fail(where + " " + s.error().message);
    }
  }
  return {};
}

Status keep_answer_values(KeptValues& kept, const std::map<std::string, std::string>& keep,
                          const json::Value& answer) {
  for (const auto& [name, path] : keep) {
    const json::Value* v = lookup_value_path(answer, path);
    if (!v) return fail("as " + name + ": the answer has no " + quote(path) + ": " + answer_text(answer));
    kept[name] = *v;
  }
  return {};
}

}  // namespace hv::play
