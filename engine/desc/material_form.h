#pragma once
// The record of a material file (materials/<name>.json, entries of
// materials.json and the material command's fields): an object of the 15
// keys, or an array of their values in declaration order (it may stop
// early); null is a key not given.

#include "engine/assets/material_file.h"
#include "json/read/form.h"

namespace hv::engine {

json::Form<MaterialFile> json_form(json::Tag<MaterialFile>);

}  // namespace hv::engine
