/*
 * Decodes the text character by character, maps each to lower case and encodes it again, copying
 * bytes that do not decode.
 */
#include "platform/text/lower_case.h"

#include <locale.h>
#include <wctype.h>

#include "platform/text/utf8.h"

namespace hv {
namespace {

// The case tables of the C.UTF-8 locale, made once; without it, only A-Z
// change.
locale_t unicode_case_locale() {
  // A static local is initialised once even when threads race; a failed newlocale leaves it null,
  // which the caller tests.
  static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

std::string to_lowercase_text(std::string_view text) {
  const locale_t locale = unicode_case_locale();
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const std::size_t length = decode_utf8(text, i, cp);
    if (length == 0) {
      out.push_back(text[i]);
      ++i;
      continue;
    }
    char32_t lower = cp;
    if (locale) lower = static_cast<char32_t>(::towlower_l(static_cast<wint_t>(cp), locale));
    else if (cp >= U'A' && cp <= U'Z') lower = cp - U'A' + U'a';
    // The lower-case form may differ in byte length, so the input advances by the decoded length.
    append_utf8(out, lower);
    i += length;
  }
  return out;
}

}  // namespace hv
