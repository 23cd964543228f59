/*
 * Turns the flat list of model ids into the families of the model menu and prices usage reports.
 * Ids with a Cursor prefix carry effort and speed as dash-separated words; parse_model_id strips
 * these, group_model_families gathers the ids that share a base, and model_menu and
 * current_model_entry look up one chosen index in the groups. Ids without that prefix pass through
 * whole, and their effort comes from a separate setting. Members are indexes into the model list
 * passed in, so a result holds only for that same list.
 */
#include "editor/chat/chat_models.h"

#include <algorithm>
#include <array>

#include "platform/text/utf8.h"
#include "platform/text/white_space.h"

namespace hv::editor {

namespace {

constexpr std::array<std::string_view, 7> kEffortWords = {"none", "minimal", "low", "medium", "high", "xhigh", "max"};
constexpr auto kEffortWordLabels =
    std::to_array<std::string_view>({"None", "Minimal", "Low", "Medium", "High", "Extra High", "Max"});
constexpr std::array<std::string_view, kEffortValues.size()> kEffortMenuLabels = {"Default Effort", "Low Effort",
                                                               "Medium Effort",  "High Effort",
                                                               "Extra High Effort", "Max Effort"};

// Cuts at each dash and keeps empty pieces, so "a--b" gives "a", "" and "b". Empty text gives one
// empty part; the result thus has at least one element, which parse_model_id relies on when it
// reads the last.
std::vector<std::string> split_dashes(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    auto dash = text.find('-', start);
    parts.emplace_back(text.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
    if (dash == std::string_view::npos) return parts;
    start = dash + 1;
  }
}

std::string join_parts(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

std::string_view cursor_prefix(std::string_view id) {
  if (id.starts_with("cursor-cli:")) return "cursor-cli:";
  if (id.starts_with("cursor:")) return "cursor:";
  return {};
}

bool is_effort_word(std::string_view word) {
  return std::find(kEffortWords.begin(), kEffortWords.end(), word) != kEffortWords.end();
}

// The title from a member's name: zero-width characters, the "(current,
// default)" mark and the effort and speed words go.
std::string family_title(std::string_view name) {
  std::string text;
  for (std::size_t i = 0; i < name.size();) {
    char32_t cp = 0;
    std::size_t len = decode_utf8(name, i, cp);
    if (len == 0) {
      text += name[i++];
      continue;
    }
    if (cp != 0x200B && cp != 0x200C && cp != 0x200D && cp != 0xFEFF) text.append(name.substr(i, len));
    i += len;
  }
  for (std::size_t at; (at = text.find("(current, default)")) != std::string::npos;) text.erase(at, 18);
  std::vector<std::string> words;
  std::string_view rest = text;
  for (;;) {
    rest = trim_white_space(rest);
    if (rest.empty()) break;
    std::size_t i = 0;
    while (i < rest.size()) {
      char32_t cp = 0;
      std::size_t len = decode_utf8(rest, i, cp);
      if (len != 0 && is_white_space(cp)) break;
      i += len == 0 ? 1 : len;
    }
    words.emplace_back(rest.substr(0, i));
    rest.remove_prefix(i);
  }
  static constexpr std::array<std::string_view, 7> kDropped = {"Low", "None", "High", "Max",
                                                               "Fast", "Medium", "Minimal"};
  // "Extra High" is tested as a pair, since dropping "High" alone would leave "Extra" in the
  // title. Single words go only after the first place, so a name that begins with "Max" keeps it.
  // "Opus 4.7 Extra High Fast" loses the pair at place 2, then "Fast" at that same place, and
  // becomes "Opus 4.7".
  for (std::size_t i = 0; i < words.size();) {
    if (words[i] == "Extra" && i + 1 < words.size() && words[i + 1] == "High") {
      words.erase(words.begin() + static_cast<std::ptrdiff_t>(i), words.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      continue;
    }
    if (i > 0 && std::find(kDropped.begin(), kDropped.end(), words[i]) != kDropped.end()) {
      words.erase(words.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
  return join_parts(words, " ");
}

struct FamilyLine {
  std::string line;
  std::vector<std::uint64_t> versions;
};

// Reads "4.5" as {4, 5}; a part with an empty piece or a non-digit, such as "4." or "4o", is no
// version. The limit of 18 digits keeps std::stoull in range.
std::optional<std::vector<std::uint64_t>> version_numbers(std::string_view part) {
  std::vector<std::uint64_t> numbers;
  std::size_t start = 0;
  for (;;) {
    auto dot = part.find('.', start);
    std::string_view piece = part.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (piece.empty() || piece.size() > 18 ||
        !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    numbers.push_back(std::stoull(std::string(piece)));
    if (dot == std::string_view::npos) return numbers;
    start = dot + 1;
  }
}

// Splits a family key into its line and its version. "cursor:claude-4.5-sonnet" gives the line
// "cursor:claude-sonnet" with versions {4, 5}, and so does "cursor:claude-4-5-sonnet". A key
// without a Cursor prefix stays whole with no versions, which keeps it out of the check for older
// families.
FamilyLine family_line(std::string_view key) {
  std::string_view prefix = cursor_prefix(key);
  if (prefix.empty()) return {std::string(key), {}};
  std::string_view rest = key.substr(prefix.size());
  if (rest.starts_with("cursor-")) rest.remove_prefix(7);
  FamilyLine out;
  std::vector<std::string> words;
  for (const auto& part : split_dashes(rest)) {
    if (auto numbers = version_numbers(part)) {
      out.versions.insert(out.versions.end(), numbers->begin(), numbers->end());
    } else {
      words.push_back(part);
    }
  }
  out.line = std::string(prefix) + join_parts(words, "-");
  return out;
}

}  // namespace

std::vector<Model> built_in_models() {
  std::vector<Model> models;
  for (const auto& [id, name] : kBuiltInModels) models.push_back({std::string(id), std::string(name)});
  return models;
}

std::string_view effort_value(std::size_t index) { return kEffortValues[std::min(index, kEffortValues.size() - 1)]; }

std::string_view effort_menu_label(std::size_t index) { return kEffortMenuLabels[std::min(index, kEffortMenuLabels.size() - 1)]; }

// Takes at most one effort and one trailing "fast" out of an id: "cursor:gpt-5-high-fast" gives
// base "cursor:gpt-5", effort "high" and fast. The first part is left alone, so the base keeps a
// name even when that part is itself an effort word.
ParsedModelId parse_model_id(std::string_view id) {
  std::string_view prefix = cursor_prefix(id);
  if (prefix.empty()) return {std::string(id), std::nullopt, false};
  auto parts = split_dashes(id.substr(prefix.size()));
  ParsedModelId out;
  if (parts.size() >= 2 && parts.back() == "fast") {
    out.fast = true;
    parts.pop_back();
  }
  for (std::size_t i = 1; i < parts.size(); ++i) {
    // "extra" is not an effort word by itself; without this pair test the loop would go on to take
    // "high" and leave "extra" in the base, splitting the model off from its family.
    if (parts[i] == "extra" && i + 1 < parts.size() && parts[i + 1] == "high") {
      out.effort = "xhigh";
      parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i), parts.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      break;
    }
    if (is_effort_word(parts[i])) {
      out.effort = parts[i];
      parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  out.base = std::string(prefix) + join_parts(parts, "-");
  return out;
}

std::string_view effort_label(std::string_view effort) {
  for (std::size_t i = 0; i < kEffortWords.size(); ++i) {
    if (kEffortWords[i] == effort) return kEffortWordLabels[i];
  }
  return "Default";
}

// Families come out in the order of their first members. parsed runs in step with models, so a
// member index works for both.
std::vector<ModelFamily> group_model_families(const std::vector<Model>& models) {
  std::vector<ModelFamily> families;
  std::vector<ParsedModelId> parsed;
  for (std::size_t i = 0; i < models.size(); ++i) {
    parsed.push_back(parse_model_id(models[i].id));
    auto it = std::find_if(families.begin(), families.end(),
                           [&](const ModelFamily& f) { return f.key == parsed.back().base; });
    if (it == families.end()) {
      families.push_back({parsed.back().base, {}, {i}, i, false});
    } else {
      it->members.push_back(i);
    }
  }
  for (auto& family : families) {
    auto first_where = [&](auto pred) -> std::optional<std::size_t> {
      for (std::size_t m : family.members) {
        if (pred(parsed[m])) return m;
      }
      return std::nullopt;
    };
    auto slow_with = [&](std::string_view effort) {
      return first_where([&](const ParsedModelId& p) { return !p.fast && p.effort == effort; });
    };
    // Picks the member that stands for the family: no effort and not fast, then slow medium, slow
    // high, the first that is not fast, and at last the first member. A family of "low",
    // "medium-fast" and "medium" gets "medium". A family is created with one member, so front() is
    // there.
    family.default_member =
        first_where([](const ParsedModelId& p) { return !p.effort && !p.fast; })
            .or_else([&] { return slow_with("medium"); })
            .or_else([&] { return slow_with("high"); })
            .or_else([&] { return first_where([](const ParsedModelId& p) { return !p.fast; }); })
            .value_or(family.members.front());
    family.title = family_title(models[family.default_member].name);
  }
  std::vector<FamilyLine> lines;
  for (const auto& family : families) lines.push_back(family_line(family.key));
  // Marks a family older when another of the same line has a higher version. Vectors compare
  // number by number, so {5} beats {4, 5}, and {4, 5} beats {4}.
  for (std::size_t i = 0; i < families.size(); ++i) {
    if (cursor_prefix(families[i].key).empty() || lines[i].versions.empty()) continue;
    for (std::size_t j = 0; j < families.size(); ++j) {
      if (j != i && lines[j].line == lines[i].line && lines[j].versions > lines[i].versions) {
        families[i].older = true;
        break;
      }
    }
  }
  return families;
}

// On an empty list the clamp wraps around, but there are then no families to search and an empty
// one comes back.
ModelFamily model_menu(const std::vector<Model>& models, std::size_t model_index) {
  std::size_t chosen = std::min(model_index, models.size() - 1);
  for (auto& family : group_model_families(models)) {
    if (std::find(family.members.begin(), family.members.end(), chosen) != family.members.end()) return family;
  }
  return {};
}

// The list must not be empty, since the chosen model is read from it. A plain id shows the effort
// setting; a Cursor id ignores that setting and shows the words in the id. The family's default
// member shows no detail even when it carries an effort.
ModelEntry current_model_entry(const std::vector<Model>& models, std::size_t model_index, std::size_t effort) {
  std::size_t chosen = std::min(model_index, models.size() - 1);
  ModelFamily family = model_menu(models, chosen);
  ModelEntry entry{family.title, std::nullopt};
  if (cursor_prefix(models[chosen].id).empty()) {
    if (effort != 0) entry.detail = std::string(effort_menu_label(effort));
    return entry;
  }
  if (family.default_member == chosen) return entry;
  ParsedModelId parsed = parse_model_id(models[chosen].id);
  if (parsed.effort && parsed.fast) {
    entry.detail = std::string(effort_label(*parsed.effort)) + ", Fast";
  } else if (parsed.effort) {
    entry.detail = std::string(effort_label(*parsed.effort));
  } else if (parsed.fast) {
    entry.detail = "Fast";
  }
  return entry;
}

std::vector<std::optional<std::string>> family_effort_choices(const std::vector<Model>& models,
                                                              const std::vector<std::size_t>& members) {
  std::vector<std::optional<std::string>> choices;
  std::vector<std::optional<std::string>> seen;
  for (std::size_t m : members) seen.push_back(parse_model_id(models[m].id).effort);
  if (std::find(seen.begin(), seen.end(), std::nullopt) != seen.end()) choices.emplace_back();
  // Going through the table instead of the members lists a word once, even when a slow and a fast
  // member both carry it.
  for (std::string_view word : kEffortWords) {
    if (std::find(seen.begin(), seen.end(), std::optional<std::string>(word)) != seen.end()) {
      choices.emplace_back(std::string(word));
    }
  }
  return choices;
}

// Matches effort and speed exactly; a pair that no member has gives nothing, with no near match.
// An index outside the list throws from at().
std::optional<std::size_t> family_member_for_effort(const std::vector<std::size_t>& members,
                                                    const std::vector<Model>& models,
                                                    const std::optional<std::string>& effort, bool fast) {
  for (std::size_t m : members) {
    auto parsed = parse_model_id(models.at(m).id);
    if (parsed.effort == effort && parsed.fast == fast) return m;
  }
  return std::nullopt;
}

std::string billing_label(std::string_view model_id, std::string_view api_key_source,
                          std::string_view cursor_key_source) {
  if (model_id.starts_with("claude-code:") || model_id.starts_with("cursor-cli:")) return "subscription";
  if (model_id.starts_with("cursor:")) return std::string(cursor_key_source);
  return std::string(api_key_source);
}

// Rates are dollars per million units: on "claude-sonnet", 1,000,000 input and 100,000 output come
// to 2 + 1 = 3 dollars. Cache reads and writes are charged as a share of the input rate. Ids with
// a provider prefix, such as "claude-code:", match none of these names and cost 0.
double list_price(std::string_view model_id, std::uint64_t input, std::uint64_t output, std::uint64_t cache_read,
                  std::uint64_t cache_write) {
  double in_price = 0, out_price = 0;
  if (model_id.starts_with("claude-opus")) {
    in_price = 4, out_price = 20;
  } else if (model_id.starts_with("claude-sonnet")) {
    in_price = 2, out_price = 10;
  } else if (model_id.starts_with("claude-haiku")) {
    in_price = 0.1, out_price = 0.5;
  } else if (model_id.starts_with("claude-fable")) {
    in_price = 8, out_price = 40;
  } else {
    return 0;
  }
  return (static_cast<double>(input) * in_price + static_cast<double>(output) * out_price +
          static_cast<double>(cache_read) * in_price * 0.05 + static_cast<double>(cache_write) * in_price * 1.25) /
         1000000.0;
}

}  // namespace hv::editor
