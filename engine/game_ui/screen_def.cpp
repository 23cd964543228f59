#include "engine/game_ui/screen_def.h"

namespace hv::engine {

const std::optional<std::string>& Widget::tooltip() const {
  return std::visit([](const auto& d) -> const std::optional<std::string>& { return d.tooltip; }, def);
}

void Widget::button_ids(std::vector<std::string>& out) const {
  const auto walk = [&](const std::vector<Widget>& children) {
    for (const Widget& child : children) child.button_ids(out);
  };
  switch (kind()) {
    case Button: out.push_back(std::get<Button>(def).id); break;
    case Panel: walk(std::get<Panel>(def).children); break;
    case Column: walk(std::get<Column>(def).children); break;
    case Row: walk(std::get<Row>(def).children); break;
    case Grid: walk(std::get<Grid>(def).children); break;
    case List:
      if (const auto& t = std::get<List>(def).item_template) t->button_ids(out);
      break;
    default: break;
  }
}

}  // namespace hv::engine
