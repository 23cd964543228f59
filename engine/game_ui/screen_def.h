#pragma once
// A game screen as its ui/<name>.json file describes it: top-level panels
// of widgets, a drawing layer and whether it is modal. Built once when the
// file is read, never changed after, and shared by reference between the
// screen table, the UI state and the drawing.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace hv::engine {

// A decoded picture of an image widget: RGBA at 8 bits a channel, rows top
// to bottom. The id is unique among the pictures of one run; the drawing
// keys its textures on it.
struct UiImage {
  std::vector<uint8_t> rgba;
  uint32_t width = 0, height = 0;
  uint64_t id = 0;
};

enum class Anchor : uint8_t { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };
enum class PanelStyle : uint8_t { Panel, None };
enum class Align : uint8_t { Start, Center, End };
enum class TextWeight : uint8_t { Regular, Medium, Semibold, Bold };

// A palette entry of the UI kit's theme, or a colour of its own.
struct UiColor {
  enum class Kind : uint8_t { Text, Muted, Faint, Accent, Danger, Warning, Success, Rgb };
  Kind kind = Kind::Text;
  std::array<uint8_t, 3> rgb{};
};

// A number, or the state key whose value supplies it when drawn.
using Num = std::variant<double, std::string>;

struct Widget;

// Every record ends with these: a negatable state key that shows the
// widget while on, and a template text shown while the pointer rests on it.
struct WidgetCommon {
  std::optional<std::string> visible;
  std::optional<std::string> tooltip;
};

struct PanelDef : WidgetCommon {
  Anchor anchor = Anchor::TopLeft;
  std::array<float, 2> offset{};
  std::optional<float> width, height;
  float padding = 12;
  PanelStyle style = PanelStyle::Panel;
  std::vector<Widget> children;
};

// "column" and "row".
struct StackDef : WidgetCommon {
  float gap = 6;
  Align align = Align::Start;
  std::vector<Widget> children;
};

struct GridDef : WidgetCommon {
  uint64_t columns = 1;
  float gap = 6;
  std::vector<Widget> children;
};

struct ListDef : WidgetCommon {
  std::string items;  // the state key of the array shown
  uint64_t columns = 1;
  float gap = 6;
  std::unique_ptr<Widget> item_template;  // drawn once per element; always set once read
  std::optional<std::string> empty;
};

struct TextDef : WidgetCommon {
  std::string text;
  float size = 13.5f;
  TextWeight weight = TextWeight::Regular;
  std::optional<UiColor> color;
  bool wrap = false;
};

struct BarDef : WidgetCommon {
  Num value = 0.0;
  Num max = 1.0;
  std::optional<UiColor> color;
  float width = 160, height = 14;
  std::optional<std::string> label;
};

struct ButtonDef : WidgetCommon {
  std::string id;  // the name a click reports
  std::string label;
  std::optional<std::string> enabled;
  bool primary = false;
};

struct ImageDef : WidgetCommon {
  std::string src;
  std::optional<float> width, height;
  std::optional<UiColor> tint;
  std::shared_ptr<const UiImage> image;  // set when the file is read
};

struct SpaceDef : WidgetCommon {
  float size = 0;
};

// One widget; the alternative's position is the kind number of its `type`:
// panel, column, row, grid, list, text, bar, button, image, space.
struct Widget {
  enum Kind : uint8_t { Panel, Column, Row, Grid, List, Text, Bar, Button, Image, Space };
  std::variant<PanelDef, StackDef, StackDef, GridDef, ListDef, TextDef, BarDef, ButtonDef, ImageDef, SpaceDef> def;

  Kind kind() const { return static_cast<Kind>(def.index()); }
  const std::optional<std::string>& tooltip() const;
  // The id of every button in this tree, depth first in file order: the
  // widget itself, the children of containers, a list's template once.
  void button_ids(std::vector<std::string>& out) const;
};

struct ScreenDef {
  std::vector<Widget> panels;  // every one a panel
  int32_t layer = 0;           // higher layers draw over lower ones
  bool modal = false;          // frees the cursor and stops mouse look while open
};

}  // namespace hv::engine
