#include "engine/desc/material_form.h"

#include "engine/desc/color_form.h"

namespace hv::engine {

json::Form<MaterialFile> json_form(json::Tag<MaterialFile>) {
  static const auto form = json::record<MaterialFile>(
      "MaterialFile", {
                          {"color", &MaterialFile::color, color_form()},
                          {"opacity", &MaterialFile::opacity},
                          {"texture", &MaterialFile::texture},
                          {"roughness", &MaterialFile::roughness},
                          {"metallic", &MaterialFile::metallic},
                          {"metallic_roughness_texture", &MaterialFile::metallic_roughness_texture},
                          {"normal_texture", &MaterialFile::normal_texture},
                          {"normal_scale", &MaterialFile::normal_scale},
                          {"occlusion_texture", &MaterialFile::occlusion_texture},
                          {"emissive", &MaterialFile::emissive},
                          {"emissive_color", &MaterialFile::emissive_color, color_form()},
                          {"emissive_texture", &MaterialFile::emissive_texture},
                          {"mode", &MaterialFile::mode},
                          {"alpha_cutoff", &MaterialFile::alpha_cutoff},
                          {"double_sided", &MaterialFile::double_sided},
                      });
  return form;
}

}  // namespace hv::engine
