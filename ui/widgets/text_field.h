#pragma once
// The kit's text input: the toolkit's text edit without its own frame,
// inside the kit's frame, with a leading icon, a clear button and a
// shortcut caption around it.

#include <optional>
#include <string>
#include <string_view>

#include "ui/kit/response.h"

struct ImDrawList;

namespace hv::ui {

struct TextField {
  std::optional<float> width;  // none: all the width available
  std::string glyph;
  IconStyle style = IconStyle::None;
  std::string hint;
  std::optional<std::string> caption;  // shown while empty and unfocused
  // The field's name, the same in every window, for give_keyboard_to_field;
  // none: the place in the layout.
  std::optional<std::string> id_text;
  int rows = 0;                        // 0 or 1 single line, more multi-line
  bool clear_button = false;
  bool error = false;
  bool large = false;
  bool password = false;
  bool frameless = false;
  // What a single-line field selects when it takes the keyboard: from this
  // byte of the text to its end, with the caret at the end, so that a
  // prefilled folder stays when a name is typed (the text's length selects
  // nothing). None: the toolkit's own choice.
  std::optional<std::size_t> focus_selects_from;
};

struct TextFieldResponse {
  Response response;  // over the whole field; `focused` while it has the keyboard
  bool gained_focus = false;
  bool lost_focus = false;
  // The field gave up the keyboard to Enter (single-line fields).
  bool submitted = false;
};

// Edits the caller's `text` in place.
TextFieldResponse text_field(std::string& text, const TextField& field);

// Asks for the keyboard for the next text field the pass draws (the
// toolkit's own request); with `select_all` the field selects its whole
// text as it takes the keyboard, so that what is typed replaces it, as when
// a shortcut opens a search with the last query in it.
void focus_next_field(bool select_all);

// Gives the field named `id_text` the keyboard in the next pass, its caret
// at the end of its text, as a click beside its text does: for a box drawn
// round a frameless field, whose whole area is the field's to a person.
void give_keyboard_to_field(std::string_view id_text);

// The text of the field `id` while it has the keyboard, replaced by the
// program (a message sent empties its field): the field keeps the keyboard,
// so what is typed next lands in it, with the caret at the end and nothing
// to undo back into the old text. False when the field has not the keyboard
// (it then shows its caller's text as it is) or holds that text already.
bool replace_text_of_active_field(unsigned id, std::string_view text);

// An open field whose caller's value changed from elsewhere meanwhile
// (another person's edit in a live session), told as `text`: while the
// person has changed nothing in the field since it opened, it shows `text`
// as though it had opened with it, so that letting go, Enter or Escape
// leaves the new value rather than writing the old text back. Typed into
// (`changed_elsewhere` saying the caller's value is not what the field last
// gave it), the typed text stays the person's to commit, and Escape goes
// back to `text`. True when either was done.
bool follow_open_field(unsigned id, std::string_view text, bool changed_elsewhere);

// The outlined shortcut hint ("Ctrl K"): the text in monospace at 11.5 in a
// box 8 x 4 larger, its right edge at `right`, centred on `centre_y`.
Rect caption_text(ImDrawList* painter, float right, float centre_y, std::string_view text, Rgba border_colour,
                  Rgba text_colour);

}  // namespace hv::ui
