#include "engine/desc/color_form.h"

#include "engine/desc/number_forms.h"
#include "json/read/read.h"

namespace hv::engine {

json::Form<Color> color_form() {
  static const auto form = json::untagged<Color>("Color", {json::string().base(), triple_form().base()});
  return form;
}

}  // namespace hv::engine
