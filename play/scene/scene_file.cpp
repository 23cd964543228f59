#include "play/scene/scene_file.h"

#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "engine/desc/entity_desc_json.h"
#include "engine/world/json_numbers.h"
#include "json/read/read.h"
#include "json/text/numbers.h"
#include "json/text/reader.h"
#include "platform/os/memory_hint.h"
#include "platform/text/quote.h"

namespace hv::play {

namespace {

// A number beyond the 32-bit range needs an exponent or 39 whole digits.
// Scanning for those is far cheaper than parsing the text a second time, and
// most scenes have neither.
bool may_hold_huge_number(std::string_view text) {
  bool in_string = false;
  std::size_t digits = 0;
  char prev = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      prev = c;
      continue;
    }
    if (c == '"') {
      in_string = true;
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      if (++digits >= 39) return true;
    } else {
      if ((c == 'e' || c == 'E') && ((prev >= '0' && prev <= '9') || prev == '.')) return true;
      digits = 0;
    }
    prev = c;
  }
  return false;
}

std::string number(float v) { return json::format_plain(v); }

// How many elements the array that starts at text[at] (a '[') holds, by a
// scan of brackets and strings; malformed text gives some count, and the
// read that follows reports the fault.
std::size_t count_elements(std::string_view text, std::size_t at) {
  std::size_t count = 0;
  int depth = 0;
  bool seen_value = false;
  for (std::size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      if (depth == 1) seen_value = true;
    } else if (c == '[' || c == '{') {
      if (depth == 1) seen_value = true;
      ++depth;
    } else if (c == ']' || c == '}') {
      if (--depth == 0) break;
    } else if (depth == 1) {
      if (c == ',') {
        ++count;
      } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
        seen_value = true;
      }
    }
  }
  return seen_value ? count + 1 : count;
}

using EntityList = std::vector<engine::EntityDesc>;

// Entity descriptions are large records. Growing the list one entity at a
// time touches about twice the memory of the final list and moves every
// entity several times, which costs more than reading a big scene; sizing
// the list first avoids both.
void reserve_entities(EntityList& list, std::size_t count) {
  try {
    list.reserve(count);
    prefer_large_pages(list.data(), list.capacity() * sizeof(engine::EntityDesc));
  } catch (const std::bad_alloc&) {
    // A count this large fails the read or runs out of memory anyway; the
    // list then grows as it reads.
  } catch (const std::length_error&) {
  }
}

class EntityListForm final : public json::FormBase {
 public:
  EntityListForm() : FormBase(base()->expecting()) {}
  bool read(const json::Value& in, void* out, json::ReadContext& cx) const override {
    if (in.is_array()) reserve_entities(*static_cast<EntityList*>(out), in.size());
    return base()->read(in, out, cx);
  }
  bool read_text(json::TextReader& in, void* out, json::ReadContext& cx) const override {
    if (in.peek() == '[') reserve_entities(*static_cast<EntityList*>(out), count_elements(in.text(), in.index()));
    return base()->read_text(in, out, cx);
  }
  json::Value write(const void* in) const override { return base()->write(in); }

 private:
  static const json::FormBase* base() { return json::form_of<EntityList>().base(); }
};

json::Form<EntityList> entity_list_form() {
  static const json::Form<EntityList> form(json::detail::keep(std::make_unique<EntityListForm>()));
  return form;
}

bool above_zero(float v) { return std::isfinite(v) && v > 0; }

}  // namespace

json::Form<SceneFile> json_form(json::Tag<SceneFile>) {
  static const auto form = json::record<SceneFile>("SceneFile", {
      {"lighting", &SceneFile::lighting},
      {"sky", &SceneFile::sky},
      {"camera", &SceneFile::camera},
      {"terrain", &SceneFile::terrain},
      {"streaming", &SceneFile::streaming},
      {"cells", &SceneFile::cells},
      {"entities", &SceneFile::entities, entity_list_form()},
  });
  return form;
}

Status check_cells_desc(const CellsDesc& cells) {
  const std::pair<const char*, float> positive[] = {
      {"size", cells.size}, {"load", cells.load}, {"budget_ms", cells.budget_ms}};
  for (const auto& [key, value] : positive) {
    if (!above_zero(value)) return fail(std::string("cells: ") + key + " must be above 0, got " + number(value));
  }
  if (!(std::isfinite(cells.unload) && cells.unload > cells.load)) {
    return fail("cells: unload (" + number(cells.unload) + ") must be greater than load (" + number(cells.load) +
                "), or cells would load and unload every tick");
  }
  const float wide = std::ceil(cells.load / cells.size);
  if (!(wide <= 64)) return fail("cells: load is " + number(wide) + " cells wide; keep load / size at 64 or less");

  std::string dir = cells.dir;
  for (char& c : dir) {
    if (c == '\\') c = '/';
  }
  bool outside = dir.empty() || dir.front() == '/' || dir.find(':') != std::string::npos;
  for (std::size_t start = 0; !outside && start <= dir.size();) {
    std::size_t end = dir.find('/', start);
    if (end == std::string::npos) end = dir.size();
    outside = std::string_view(dir).substr(start, end - start) == "..";
    start = end + 1;
  }
  if (outside) return fail("cells: dir " + quote(cells.dir) + " must be a folder inside the project");
  return {};
}

Status check_number_sizes(std::string_view text) {
  if (!may_hold_huge_number(text)) return {};
  Result<json::Value> value = json::parse(text);
  if (!value) return std::unexpected(std::move(value.error()));
  return engine::check_json_numbers_fit(*value);
}

Result<SceneFile> SceneFile::from_text(std::string_view text) {
  Result<SceneFile> scene = json::read_text<SceneFile>(text);
  if (!scene) return scene;
  if (Status fits = check_number_sizes(text); !fits) return std::unexpected(std::move(fits.error()));
  if (scene->cells) {
    if (Status ok = check_cells_desc(*scene->cells); !ok) return std::unexpected(std::move(ok.error()));
  }
  return scene;
}

Result<SceneFile> SceneFile::from_value(const json::Value& value) { return json::read<SceneFile>(value); }

Result<std::vector<engine::EntityDesc>> entity_list_from_value(const json::Value& value) {
  return json::read<std::vector<engine::EntityDesc>>(value, entity_list_form());
}

}  // namespace hv::play
