#pragma once
// The chat's model logic: the built-in models, the effort table, model ids
// that carry their effort and speed, the families of the model menu, how a
// model is paid for and the list price of a usage report.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hv::editor {

struct Model {
  std::string id;
  std::string name;

  bool operator==(const Model&) const = default;
};

// The models of the provider's API, first in every model list.
std::vector<Model> built_in_models();
inline constexpr std::size_t kBuiltInModelCount = 3;

// The reasoning effort values, in order; an effort index is a place in it.
inline constexpr std::array<std::string_view, 6> kEffortValues = {"", "low", "medium", "high", "xhigh", "max"};

// The effort index: 0 sends no effort; above 5 reads as 5.
std::string_view effort_value(std::size_t index);
std::string_view effort_menu_label(std::size_t index);

struct ParsedModelId {
  std::string base;
  std::optional<std::string> effort;
  bool fast = false;

  bool operator==(const ParsedModelId&) const = default;
};
ParsedModelId parse_model_id(std::string_view id);
// "None", "Minimal", … "Max"; anything else "Default".
std::string_view effort_label(std::string_view effort);

struct ModelFamily {
  std::string key;
  std::string title;
  std::vector<std::size_t> members;
  std::size_t default_member = 0;
  bool older = false;

  bool operator==(const ModelFamily&) const = default;
};
std::vector<ModelFamily> group_model_families(const std::vector<Model>& models);

// The family that holds the chosen model (the index clamped to the list).
ModelFamily model_menu(const std::vector<Model>& models, std::size_t model_index);

// What the panel shows for the chosen model: its family's title, and the
// effort or speed that sets it apart, if any.
struct ModelEntry {
  std::string title;
  std::optional<std::string> detail;

  bool operator==(const ModelEntry&) const = default;
};
ModelEntry current_model_entry(const std::vector<Model>& models, std::size_t model_index, std::size_t effort);

// The family's effort choices: no effort word first when a member has
// none, then the words in the table's order.
std::vector<std::optional<std::string>> family_effort_choices(const std::vector<Model>& models,
                                                              const std::vector<std::size_t>& members);
std::optional<std::size_t> family_member_for_effort(const std::vector<std::size_t>& members,
                                                    const std::vector<Model>& models,
                                                    const std::optional<std::string>& effort, bool fast);

// "subscription", or the key source of the model's provider.
std::string billing_label(std::string_view model_id, std::string_view api_key_source,
                          std::string_view cursor_key_source);

// US dollars at list prices; 0 for a model of no known family.
double list_price(std::string_view model_id, std::uint64_t input, std::uint64_t output, std::uint64_t cache_read,
                  std::uint64_t cache_write);

}  // namespace hv::editor
