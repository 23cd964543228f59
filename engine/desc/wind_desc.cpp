#include "engine/desc/wind_desc.h"

#include "engine/desc/block_read.h"
#include "engine/desc/number_forms.h"

namespace hv::engine {

json::Form<WindDesc> json_form(json::Tag<WindDesc>) {
  static const auto form = json::record<WindDesc>("WindDesc", {
      {"direction", &WindDesc::direction, f32_form()},
      {"speed", &WindDesc::speed, f32_form()},
  });
  return form;
}

Result<std::optional<WindDesc>> WindDesc::from_value(const json::Value& value) { return read_block<WindDesc>(value); }

}  // namespace hv::engine
