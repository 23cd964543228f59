#include "engine/game_ui/screen_reader.h"

#include <map>

#include "json/read/read.h"
#include "platform/text/quote.h"

namespace hv::engine {

namespace {

template <class D, class M>
M D::*common(M WidgetCommon::*member) {
  return static_cast<M D::*>(member);
}

json::Value no_write(const auto&) { return json::Value(); }

Result<UiColor> color_reader(const json::Value& v) {
  if (!v.is_string()) return fail("invalid type: expected a color string");
  return parse_ui_color(v.as_string());
}

json::Form<UiColor> ui_color_form() {
  static const auto form = json::custom<UiColor>("UiColor", &color_reader, &no_write<UiColor>);
  return form;
}

json::Form<Num> num_form() {
  static const auto form = json::untagged<Num>("Num");
  return form;
}

json::Form<Widget> widget_form();

Result<std::unique_ptr<Widget>> template_reader(const json::Value& v) {
  Result<Widget> w = json::read<Widget>(v, widget_form());
  if (!w) return std::unexpected(w.error());
  return std::make_unique<Widget>(std::move(*w));
}

json::Form<std::unique_ptr<Widget>> template_form() {
  static const auto form =
      json::custom<std::unique_ptr<Widget>>("Widget", &template_reader, &no_write<std::unique_ptr<Widget>>);
  return form;
}

json::Form<std::vector<Widget>> children_form() {
  static const auto form = json::sequence(widget_form());
  return form;
}

const json::Form<PanelDef>& panel_form() {
  static const auto anchor = json::unit_enum<Anchor>(
      "Anchor", {{"top_left", Anchor::TopLeft}, {"top", Anchor::Top}, {"top_right", Anchor::TopRight},
                 {"left", Anchor::Left}, {"center", Anchor::Center}, {"right", Anchor::Right},
                 {"bottom_left", Anchor::BottomLeft}, {"bottom", Anchor::Bottom}, {"bottom_right", Anchor::BottomRight}});
  static const auto style = json::unit_enum<PanelStyle>("PanelStyle", {{"panel", PanelStyle::Panel}, {"none", PanelStyle::None}});
  static const auto form = json::record<PanelDef>("PanelDef", {
      {"anchor", &PanelDef::anchor, anchor},
      {"offset", &PanelDef::offset},
      {"width", &PanelDef::width},
      {"height", &PanelDef::height},
      {"padding", &PanelDef::padding},
      {"style", &PanelDef::style, style},
      {"children", &PanelDef::children, children_form()},
      {"visible", common<PanelDef>(&WidgetCommon::visible)},
      {"tooltip", common<PanelDef>(&WidgetCommon::tooltip)},
  }, {.positional = false});
  return form;
}

const json::Form<StackDef>& stack_form() {
  static const auto align = json::unit_enum<Align>("Align", {{"start", Align::Start}, {"center", Align::Center}, {"end", Align::End}});
  static const auto form = json::record<StackDef>("StackDef", {
      {"gap", &StackDef::gap},
      {"align", &StackDef::align, align},
      {"children", &StackDef::children, children_form()},
      {"visible", common<StackDef>(&WidgetCommon::visible)},
      {"tooltip", common<StackDef>(&WidgetCommon::tooltip)},
  }, {.positional = false});
  return form;
}

const json::Form<GridDef>& grid_form() {
  static const auto form = json::record<GridDef>("GridDef", {
      {"columns", &GridDef::columns},
      {"gap", &GridDef::gap},
      {"children", &GridDef::children, children_form()},
      {"visible", common<GridDef>(&WidgetCommon::visible)},
      {"tooltip", common<GridDef>(&WidgetCommon::tooltip)},
  }, {.positional = false});
  return form;
}

const json::Form<ListDef>& list_form() {
  static const auto form = json::record<ListDef>("ListDef", {
      {"items", &ListDef::items, json::required},
      {"columns", &ListDef::columns},
      {"gap", &ListDef::gap},
      {"template", &ListDef::item_template, template_form(), json::required},
      {"empty", &ListDef::empty},
      {"visible", common<ListDef>(&WidgetCommon::visible)},
      {"tooltip", common<ListDef>(&WidgetCommon::tooltip)},
  }, {.positional = false});
  return form;
}

const json::Form<TextDef>& text_form() {
  static const auto weight = json::unit_enum<TextWeight>(
      "TextWeight", {{"regular", TextWeight::Regular}, {"medium", TextWeight::Medium},
                     {"semibold", TextWeight::Semibold}, {"bold", TextWeight::Bold}});
  static const auto form = json::record<TextDef>("TextDef", {
      {"text", &TextDef::text, json::required},
      {"size", &TextDef::size},
      {"weight", &TextDef::weight, weight},
      {"color", &TextDef::color, ui_color_form()},
      {"wrap", &TextDef::wrap},
      {"visible", common<TextDef>(&WidgetCommon::visible)},
      {"tooltip", common<TextDef>(&WidgetCommon::tooltip)},
  }, {.positional = false});
  return form;
}

const json::Form<BarDef>& bar_form() {
  static const auto form = json::record<BarDef>("BarDef", {
      {"value", &BarDef::value, num_form(), json::required},
      {"max", &BarDef::max, num_form()},
      {"color", &BarDef::color, ui_color_form()},
      {"width", &BarDef::width},
      {"height", &BarDef::height},
      {"label", &BarDef::label},
      {"visible", common<BarDef>(&WidgetCommon::visible)},
      {"tooltip", common<BarDef>(&WidgetCommon::tooltip)},
  }, {.positional = false});
  return form;
}

const json::Form<ButtonDef>& button_form() {
  static const auto form = json::record<ButtonDef>("ButtonDef", {
      {"id", &ButtonDef::id, json::required},
      {"label", &ButtonDef::label, json::required},
      {"enabled", &ButtonDef::enabled},
      {"primary", &ButtonDef::primary},
      {"visible", common<ButtonDef>(&WidgetCommon::visible)},
      {"tooltip", common<ButtonDef>(&WidgetCommon::tooltip)},
  }, {.positional = false});
  return form;
}

const json::Form<ImageDef>& image_form() {
  static const auto form = json::record<ImageDef>("ImageDef", {
      {"src", &ImageDef::src, json::required},
      {"width", &ImageDef::width},
      {"height", &ImageDef::height},
      {"tint", &ImageDef::tint, ui_color_form()},
      {"visible", common<ImageDef>(&WidgetCommon::visible)},
      {"tooltip", common<ImageDef>(&WidgetCommon::tooltip)},
  }, {.positional = false});
  return form;
}

const json::Form<SpaceDef>& space_form() {
  static const auto form = json::record<SpaceDef>("SpaceDef", {
      {"size", &SpaceDef::size, json::required},
      {"visible", common<SpaceDef>(&WidgetCommon::visible)},
      {"tooltip", common<SpaceDef>(&WidgetCommon::tooltip)},
  }, {.positional = false});
  return form;
}

constexpr std::string_view kNodeKinds[] = {"panel", "column", "row", "grid", "list", "text", "bar", "button", "image", "space"};

template <std::size_t I, class D>
Result<Widget> read_kind(const json::Value& fields, const json::Form<D>& form) {
  Result<D> def = json::read<D>(fields, form);
  if (!def) return std::unexpected(def.error());
  Widget w;
  w.def.template emplace<I>(std::move(*def));
  return w;
}

Result<Widget> widget_reader(const json::Value& v) {
  if (!v.is_object()) return fail("invalid type: expected internally tagged enum Widget");
  const json::Value* type = v.find("type");
  if (!type) return fail("missing field `type`");
  std::string kinds;
  for (std::string_view k : kNodeKinds) kinds += (kinds.empty() ? "`" : ", `") + std::string(k) + "`";
  if (!type->is_string()) return fail("invalid type: `type` must be one of " + kinds);
  const std::string_view kind = type->as_string();
  json::Value fields = json::Value::object();
  for (const auto& member : v.members())
    if (member.name() != "type") fields.set(member.name(), member.value);
  if (kind == "panel") return read_kind<0>(fields, panel_form());
  if (kind == "column") return read_kind<1>(fields, stack_form());
  if (kind == "row") return read_kind<2>(fields, stack_form());
  if (kind == "grid") return read_kind<3>(fields, grid_form());
  if (kind == "list") return read_kind<4>(fields, list_form());
  if (kind == "text") return read_kind<5>(fields, text_form());
  if (kind == "bar") return read_kind<6>(fields, bar_form());
  if (kind == "button") return read_kind<7>(fields, button_form());
  if (kind == "image") return read_kind<8>(fields, image_form());
  if (kind == "space") return read_kind<9>(fields, space_form());
  return fail("unknown variant `" + std::string(kind) + "`, expected one of " + kinds);
}

json::Form<Widget> widget_form() {
  static const auto form = json::custom<Widget>("Widget", &widget_reader, &no_write<Widget>);
  return form;
}

const json::Form<ScreenDef>& screen_form() {
  static const auto form = json::record<ScreenDef>("ScreenDef", {
      {"modal", &ScreenDef::modal},
      {"layer", &ScreenDef::layer},
      {"panels", &ScreenDef::panels, children_form(), json::required},
  }, {.positional = false});
  return form;
}

Status check_widget(const Widget& w) {
  auto children = [](const std::vector<Widget>& list) -> Status {
    for (const Widget& c : list)
      if (Status checked = check_widget(c); !checked) return checked;
    return {};
  };
  switch (w.kind()) {
    case Widget::Panel: return children(std::get<0>(w.def).children);
    case Widget::Column: return children(std::get<1>(w.def).children);
    case Widget::Row: return children(std::get<2>(w.def).children);
    case Widget::Grid:
      if (std::get<3>(w.def).columns < 1) return fail("grid: \"columns\" must be at least 1");
      return children(std::get<3>(w.def).children);
    case Widget::List:
      if (std::get<4>(w.def).columns < 1) return fail("list: \"columns\" must be at least 1");
      return check_widget(*std::get<4>(w.def).item_template);
    case Widget::Text:
      if (!(std::get<5>(w.def).size > 0)) return fail("text: \"size\" must be above 0");
      return {};
    case Widget::Button:
      if (std::get<7>(w.def).id.empty()) return fail("button: \"id\" is empty");
      return {};
    default: return {};
  }
}

using ImageCache = std::map<std::string, std::shared_ptr<const UiImage>, std::less<>>;

// The first refused source and its message, or nothing.
std::optional<std::pair<std::string, std::string>> load_images(Widget& w, const ImageLoader& loader, ImageCache& cache) {
  auto each = [&](std::vector<Widget>& list) -> std::optional<std::pair<std::string, std::string>> {
    for (Widget& c : list)
      if (auto bad = load_images(c, loader, cache)) return bad;
    return std::nullopt;
  };
  switch (w.kind()) {
    case Widget::Panel: return each(std::get<0>(w.def).children);
    case Widget::Column: return each(std::get<1>(w.def).children);
    case Widget::Row: return each(std::get<2>(w.def).children);
    case Widget::Grid: return each(std::get<3>(w.def).children);
    case Widget::List: return load_images(*std::get<4>(w.def).item_template, loader, cache);
    case Widget::Image: {
      ImageDef& image = std::get<8>(w.def);
      if (auto it = cache.find(image.src); it != cache.end()) {
        image.image = it->second;
        return std::nullopt;
      }
      Result<std::shared_ptr<const UiImage>> loaded = loader(image.src);
      if (!loaded) return std::pair{image.src, loaded.error().message};
      cache.emplace(image.src, *loaded);
      image.image = std::move(*loaded);
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

void key_of(const std::optional<std::string>& text, std::vector<std::string>& out) {
  if (text && text->starts_with('@')) out.push_back(text->substr(1));
}

}  // namespace

Result<UiColor> parse_ui_color(std::string_view text) {
  static constexpr std::pair<std::string_view, UiColor::Kind> kPalette[] = {
      {"text", UiColor::Kind::Text},       {"muted", UiColor::Kind::Muted},     {"faint", UiColor::Kind::Faint},
      {"accent", UiColor::Kind::Accent},   {"danger", UiColor::Kind::Danger},   {"warning", UiColor::Kind::Warning},
      {"success", UiColor::Kind::Success}};
  for (const auto& [word, kind] : kPalette)
    if (text == word) return UiColor{kind, {}};
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (text.size() == 7 && text[0] == '#') {
    UiColor out{UiColor::Kind::Rgb, {}};
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
      const int hi = hex(text[1 + 2 * i]), lo = hex(text[2 + 2 * i]);
      ok = ok && hi >= 0 && lo >= 0;
      out.rgb[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    if (ok) return out;
  }
  return fail("color " + quote(text) + " is not text, muted, faint, accent, danger, warning, success or #rrggbb");
}

std::expected<ScreenDef, ScreenError> read_screen_defs(std::string_view file, std::string_view text,
                                                       const ImageLoader& images) {
  Result<ScreenDef> read = json::read_text<ScreenDef>(text, screen_form());
  if (!read) return std::unexpected(ScreenError{ScreenError::Parse{std::string(file), read.error().message}});
  for (const Widget& panel : read->panels)
    if (panel.kind() != Widget::Panel)
      return std::unexpected(
          ScreenError{ScreenError::Invalid{std::string(file), "\"panels\" may only hold panel widgets"}});
  for (const Widget& panel : read->panels)
    if (Status checked = check_widget(panel); !checked)
      return std::unexpected(ScreenError{ScreenError::Invalid{std::string(file), checked.error().message}});
  ImageCache cache;
  for (Widget& panel : read->panels)
    if (auto bad = load_images(panel, images, cache))
      return std::unexpected(ScreenError{ScreenError::Image{std::string(file), bad->first, bad->second}});
  return std::move(*read);
}

void lang_keys(const Widget& w, std::vector<std::string>& out) {
  key_of(w.tooltip(), out);
  switch (w.kind()) {
    case Widget::List: key_of(std::get<4>(w.def).empty, out); break;
    case Widget::Text: key_of(std::get<5>(w.def).text, out); break;
    case Widget::Bar: key_of(std::get<6>(w.def).label, out); break;
    case Widget::Button: key_of(std::get<7>(w.def).label, out); break;
    default: break;
  }
  auto each = [&](const std::vector<Widget>& list) {
    for (const Widget& c : list) lang_keys(c, out);
  };
  switch (w.kind()) {
    case Widget::Panel: each(std::get<0>(w.def).children); break;
    case Widget::Column: each(std::get<1>(w.def).children); break;
    case Widget::Row: each(std::get<2>(w.def).children); break;
    case Widget::Grid: each(std::get<3>(w.def).children); break;
    case Widget::List: lang_keys(*std::get<4>(w.def).item_template, out); break;
    default: break;
  }
}

std::string_view builtin_dialogue_screen() {
  return R"({"modal": true, "layer": 50, "panels": [
  {"type": "panel", "anchor": "bottom", "offset": [0, -24], "width": 640, "children": [
    {"type": "column", "children": [
      {"type": "text", "text": "{dialogue.speaker}", "weight": "semibold", "size": 15, "visible": "dialogue.speaker"},
      {"type": "text", "text": "{dialogue.text}", "wrap": true},
      {"type": "list", "items": "dialogue.choices", "template": {"type": "button", "id": "choice", "label": "{item.text}"}},
      {"type": "button", "id": "next", "label": "Continue", "visible": "!dialogue.choices", "primary": true}
    ]}
  ]}
]}
)";
}

}  // namespace hv::engine
