/*
 * Answers questions about characters by plain range checks for ASCII and by ICU's tables above it;
 * what char_at decodes can go straight to the property tests.
 */
#include "code/text/unicode.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "platform/text/utf8.h"

namespace hv::code {

namespace {

constexpr bool ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

TextChar char_at(std::string_view text, std::size_t i) {
  const unsigned char b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) return {b, 1};
  TextChar out;
  out.len = decode_utf8(text, i, out.c);
  // Length 1 rather than 0 keeps a caller that advances by len moving past a malformed byte.
  if (out.len == 0) return {0xFFFD, 1};
  return out;
}

bool is_alphabetic(char32_t c) {
  if (c < 0x80) return ascii_letter(c);
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  const int8_t type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_uppercase(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

bool is_lowercase(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

std::string lower_case(std::string_view text) {
  bool ascii = true;
  // A single byte of 0x80 or above sends the whole text through ICU; otherwise bytes map one to
  // one and the length stays the same.
  for (unsigned char b : text) ascii = ascii && b < 0x80;
  std::string out;
  if (ascii) {
    out.assign(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  icu::UnicodeString wide =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result independent of the user's language: "I" becomes "i" on a
  // Turkish system too.
  wide.toLower(icu::Locale::getRoot());
  wide.toUTF8String(out);
  return out;
}

}  // namespace hv::code
