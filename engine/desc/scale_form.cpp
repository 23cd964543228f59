#include "engine/desc/scale_form.h"

#include "engine/desc/number_forms.h"

namespace hv::engine {

json::Form<ScaleDesc> scale_form() {
  static const auto form = json::untagged<ScaleDesc>("ScaleDesc", {f32_form().base(), triple_form().base()});
  return form;
}

}  // namespace hv::engine
