#include "engine/game_ui/screen_error.h"

#include "engine/text/name_list.h"
#include "platform/text/quote.h"

namespace hv::engine {

std::string ScreenError::text() const {
  struct Text {
    std::string operator()(const Parse& e) const { return e.file + ": " + e.message; }
    std::string operator()(const Invalid& e) const { return e.file + ": " + e.message; }
    std::string operator()(const Image& e) const { return e.file + ": image " + quote(e.src) + ": " + e.message; }
    std::string operator()(const NoScreen& e) const {
      return "no screen " + quote(e.name) + "; " + list_names_message("screens", e.names);
    }
    std::string operator()(const NoButton& e) const {
      return "screen " + quote(e.screen) + " has no button " + quote(e.id);
    }
    std::string operator()(const BadKey& e) const { return "bad key " + quote(e.key) + ": " + e.reason; }
  };
  return std::visit(Text{}, error);
}

}  // namespace hv::engine
