#include "play/files/material_text.h"

#include "engine/desc/material_form.h"
#include "json/read/read.h"

namespace hv::play {

using engine::MaterialFile;

// The engine's form: the material command reads the same record.
json::Form<MaterialFile> material_file_form() { return json::form_of<MaterialFile>(); }

Result<MaterialFile> material_file_from_text(std::string_view text) {
  return json::read_text<MaterialFile>(text, material_file_form());
}

}  // namespace hv::play
