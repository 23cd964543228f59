#include "luau/front/lexer.h"

#include "luau/text/utf8.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace hv::luau {
namespace {

struct Word {
  std::string_view text;
  Tok tok;
};

constexpr Word kReserved[] = {
    {"and", Tok::And},       {"break", Tok::Break},   {"do", Tok::Do},
    {"else", Tok::Else},     {"elseif", Tok::Elseif}, {"end", Tok::End},
    {"false", Tok::False},   {"for", Tok::For},       {"function", Tok::Function},
    {"if", Tok::If},         {"in", Tok::In},         {"local", Tok::Local},
    {"nil", Tok::Nil},       {"not", Tok::Not},       {"or", Tok::Or},
    {"repeat", Tok::Repeat}, {"return", Tok::Return}, {"then", Tok::Then},
    {"true", Tok::True},     {"until", Tok::Until},   {"while", Tok::While},
};

constexpr Word kSymbols[] = {
    {"+", Tok::Plus},         {"-", Tok::Minus},         {"*", Tok::Star},
    {"/", Tok::Slash},        {"//", Tok::SlashSlash},   {"%", Tok::Percent},
    {"^", Tok::Caret},        {"#", Tok::Hash},          {"==", Tok::EqEq},
    {"~=", Tok::NotEq},       {"<=", Tok::LessEq},       {">=", Tok::GreaterEq},
    {"<", Tok::Less},         {">", Tok::Greater},       {"=", Tok::Assign},
    {"(", Tok::LParen},       {")", Tok::RParen},        {"{", Tok::LBrace},
    {"}", Tok::RBrace},       {"[", Tok::LBracket},      {"]", Tok::RBracket},
    {";", Tok::Semicolon},    {":", Tok::Colon},         {"::", Tok::ColonColon},
    {",", Tok::Comma},        {".", Tok::Dot},           {"..", Tok::DotDot},
    {"...", Tok::Ellipsis},   {"+=", Tok::PlusAssign},   {"-=", Tok::MinusAssign},
    {"*=", Tok::StarAssign},  {"/=", Tok::SlashAssign},  {"//=", Tok::SlashSlashAssign},
    {"%=", Tok::PercentAssign}, {"^=", Tok::CaretAssign}, {"..=", Tok::DotDotAssign},
    {"->", Tok::Arrow},       {"?", Tok::Question},      {"|", Tok::Pipe},
    {"&", Tok::Amp},          {"@", Tok::At},
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// Reads a whole number in `base` from digits (underscores already removed).
bool parse_integer(std::string_view digits, int base, double& out) {
  if (digits.empty()) return false;
  double value = 0;
  uint64_t exact = 0;
  bool overflow = false;
  for (char c : digits) {
    int d = is_hex(c) ? hex_value(c) : 99;
    if (d >= base) return false;
    if (!overflow) {
      if (exact > (UINT64_MAX - uint64_t(d)) / uint64_t(base)) {
        overflow = true;
        value = double(exact);
      } else {
        exact = exact * uint64_t(base) + uint64_t(d);
      }
    }
    if (overflow) value = value * base + d;
  }
  out = overflow ? value : double(exact);
  return true;
}

}  // namespace

std::string_view spelling(Tok t) {
  for (const Word& w : kReserved)
    if (w.tok == t) return w.text;
  for (const Word& w : kSymbols)
    if (w.tok == t) return w.text;
  return "";
}

std::string describe(const Token& t) {
  switch (t.type) {
    case Tok::Eof: return "<eof>";
    case Tok::Broken: return "malformed token";
    case Tok::Name: return "'" + t.text + "'";
    case Tok::Number: return "'" + t.text + "'";
    case Tok::String: return "string";
    case Tok::InterpSimple:
    case Tok::InterpBegin:
    case Tok::InterpMid:
    case Tok::InterpEnd: return "interpolated string";
    default: return "'" + std::string(spelling(t.type)) + "'";
  }
}

Lexer::Lexer(std::string_view source) : src_(source) {
  // A first line starting with "#" (a shebang) is not code.
  if (src_.size() >= 1 && src_[0] == '#') {
    while (!at_end() && peek() != '\n') ++pos_;
  }
}

void Lexer::advance() {
  if (src_[pos_] == '\n') {
    ++line_;
    line_start_ = pos_ + 1;
  }
  ++pos_;
}

Token Lexer::make(Tok t, int line, int column) {
  Token tok;
  tok.type = t;
  tok.line = line;
  tok.end_line = line_;
  tok.column = column;
  return tok;
}

Token Lexer::broken(std::string message, int line, int column) {
  Token t = make(Tok::Broken, line, column);
  t.text = std::move(message);
  return t;
}

int Lexer::long_bracket_level() {
  // At '[': counts '=' up to a second '['.
  size_t p = pos_ + 1;
  int level = 0;
  while (p < src_.size() && src_[p] == '=') {
    ++level;
    ++p;
  }
  if (p < src_.size() && src_[p] == '[') return level;
  return -1;
}

bool Lexer::skip_long(int level, std::string* out) {
  // pos_ at the opening '['. Consumes up to and including the closing bracket.
  pos_ += size_t(level) + 2;
  if (!at_end() && peek() == '\r') {
    advance();
    if (!at_end() && peek() == '\n') advance();
  } else if (!at_end() && peek() == '\n') {
    advance();
  }
  while (!at_end()) {
    if (peek() == ']') {
      size_t p = pos_ + 1;
      int l = 0;
      while (p < src_.size() && src_[p] == '=') {
        ++l;
        ++p;
      }
      if (l == level && p < src_.size() && src_[p] == ']') {
        pos_ = p + 1;
        return true;
      }
    }
    if (out) *out += peek();
    advance();
  }
  return false;
}

Token Lexer::next() {
  for (;;) {
    while (!at_end()) {
      char c = peek();
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
        advance();
      } else {
        break;
      }
    }
    if (at_end()) return make(Tok::Eof, line_, int(pos_ - line_start_) + 1);
    if (peek() == '-' && peek(1) == '-') {
      int line = line_, column = int(pos_ - line_start_) + 1;
      pos_ += 2;
      if (peek() == '[') {
        int level = long_bracket_level();
        if (level >= 0) {
          if (!skip_long(level, nullptr)) return broken("Unfinished long comment", line, column);
          continue;
        }
      }
      while (!at_end() && peek() != '\n') ++pos_;
      continue;
    }
    break;
  }

  int line = line_;
  int column = int(pos_ - line_start_) + 1;
  char c = peek();

  if (is_alpha(c) || (unsigned char)c >= 0x80) {
    size_t start = pos_;
    while (!at_end() && (is_alpha(peek()) || is_digit(peek()) || (unsigned char)peek() >= 0x80))
      ++pos_;
    std::string_view word = src_.substr(start, pos_ - start);
    for (const Word& w : kReserved) {
      if (w.text == word) return make(w.tok, line, column);
    }
    Token t = make(Tok::Name, line, column);
    t.text = std::string(word);
    return t;
  }
  if (is_digit(c) || (c == '.' && is_digit(peek(1)))) return read_number(line, column);
  if (c == '"' || c == '\'') return read_quoted(c, line, column);
  if (c == '`') return read_interp(true, line, column);
  if (c == '[') {
    int level = long_bracket_level();
    if (level >= 0) return read_long_string(level, line, column);
  }
  if (c == '{') {
    braces_.push_back(false);
  } else if (c == '}') {
    if (!braces_.empty()) {
      bool interp = braces_.back();
      braces_.pop_back();
      if (interp) return read_interp(false, line, column);
    }
  }

  // Longest symbol first.
  for (size_t len = 3; len >= 1; --len) {
    if (pos_ + len > src_.size()) continue;
    std::string_view s = src_.substr(pos_, len);
    for (const Word& w : kSymbols) {
      if (w.text == s) {
        pos_ += len;
        return make(w.tok, line, column);
      }
    }
  }
  ++pos_;
  // A control byte (a NUL above all) is named by its code: messages are
  // shown and stored as text.
  if ((unsigned char)c < 0x20 || c == 0x7F)
    return broken("Unexpected character '\\" + std::to_string((unsigned char)c) + "'", line, column);
  return broken(std::string("Unexpected character '") + c + "'", line, column);
}

Token Lexer::read_number(int line, int column) {
  size_t start = pos_;
  do {
    ++pos_;
  } while (!at_end() && (is_digit(peek()) || peek() == '.' || peek() == '_'));
  if (peek() == 'e' || peek() == 'E') {
    ++pos_;
    if (peek() == '+' || peek() == '-') ++pos_;
  }
  while (!at_end() && (is_alpha(peek()) || is_digit(peek()))) ++pos_;
  std::string spelled(src_.substr(start, pos_ - start));
  std::string digits;
  for (char ch : spelled)
    if (ch != '_') digits += ch;

  double value = 0;
  bool ok = false;
  if (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    ok = parse_integer(std::string_view(digits).substr(2), 16, value);
  } else if (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'b' || digits[1] == 'B')) {
    ok = parse_integer(std::string_view(digits).substr(2), 2, value);
  } else {
    // Plain decimal: digits, one optional point, optional exponent. Words
    // such as inf or nan, and suffixes, are not numbers here.
    size_t i = 0;
    bool any = false;
    while (i < digits.size() && is_digit(digits[i])) ++i, any = true;
    if (i < digits.size() && digits[i] == '.') {
      ++i;
      while (i < digits.size() && is_digit(digits[i])) ++i, any = true;
    }
    if (any && i < digits.size() && (digits[i] == 'e' || digits[i] == 'E')) {
      ++i;
      if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) ++i;
      bool exp = false;
      while (i < digits.size() && is_digit(digits[i])) ++i, exp = true;
      if (!exp) any = false;
    }
    if (any && i == digits.size()) {
      errno = 0;
      value = std::strtod(digits.c_str(), nullptr);
      ok = true;
    }
  }
  if (!ok) return broken("Malformed number", line, column);
  Token t = make(Tok::Number, line, column);
  t.text = spelled;
  t.number = value;
  return t;
}

bool Lexer::read_escape(std::string& out, std::string& error) {
  // pos_ just past the backslash.
  if (at_end()) {
    error = "Malformed string; did you forget to finish it?";
    return false;
  }
  char c = peek();
  switch (c) {
    case 'a': out += '\a'; ++pos_; return true;
    case 'b': out += '\b'; ++pos_; return true;
    case 'f': out += '\f'; ++pos_; return true;
    case 'n': out += '\n'; ++pos_; return true;
    case 'r': out += '\r'; ++pos_; return true;
    case 't': out += '\t'; ++pos_; return true;
    case 'v': out += '\v'; ++pos_; return true;
    case '\\': case '"': case '\'': case '`': case '{': case '}':
      out += c;
      ++pos_;
      return true;
    case '\n':
      out += '\n';
      advance();
      return true;
    case '\r':
      out += '\n';
      ++pos_;
      if (peek() == '\n') advance();
      return true;
    case 'z':
      ++pos_;
      while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\r' || peek() == '\n' ||
                           peek() == '\f' || peek() == '\v'))
        advance();
      return true;
    case 'x': {
      if (is_hex(peek(1)) && is_hex(peek(2))) {
        out += char(hex_value(peek(1)) * 16 + hex_value(peek(2)));
        pos_ += 3;
        return true;
      }
      break;
    }
    case 'u': {
      if (peek(1) != '{') break;
      size_t p = pos_ + 2;
      uint32_t cp = 0;
      int n = 0;
      while (p < src_.size() && is_hex(src_[p])) {
        cp = cp * 16 + uint32_t(hex_value(src_[p]));
        if (cp > 0x10FFFF) break;
        ++p;
        ++n;
      }
      if (n == 0 || cp > 0x10FFFF || p >= src_.size() || src_[p] != '}') break;
      append_utf8(out, cp);
      pos_ = p + 1;
      return true;
    }
    default:
      if (is_digit(c)) {
        int value = 0;
        for (int i = 0; i < 3 && is_digit(peek()); ++i) {
          value = value * 10 + (peek() - '0');
          ++pos_;
        }
        if (value > 255) break;
        out += char(value);
        return true;
      }
      // Any other escaped character stands for itself ("\q" is "q").
      out += c;
      ++pos_;
      return true;
  }
  error = "String literal contains malformed escape sequence";
  return false;
}

Token Lexer::read_quoted(char quote, int line, int column) {
  ++pos_;
  std::string value;
  for (;;) {
    if (at_end() || peek() == '\n' || peek() == '\r')
      return broken("Malformed string; did you forget to finish it?", line, column);
    char c = peek();
    if (c == quote) {
      ++pos_;
      break;
    }
    if (c == '\\') {
      ++pos_;
      std::string error;
      if (!read_escape(value, error)) {
        // Skip to the end of the string so the message stays about it.
        return broken(error, line, column);
      }
      continue;
    }
    value += c;
    ++pos_;
  }
  Token t = make(Tok::String, line, column);
  t.text = std::move(value);
  return t;
}

Token Lexer::read_long_string(int level, int line, int column) {
  std::string value;
  if (!skip_long(level, &value))
    return broken("Malformed string; did you forget to finish it?", line, column);
  Token t = make(Tok::String, line, column);
  t.text = std::move(value);
  return t;
}

Token Lexer::read_interp(bool begin, int line, int column) {
  ++pos_;  // the backquote or the closing brace
  std::string value;
  for (;;) {
    if (at_end() || peek() == '\n' || peek() == '\r')
      return broken("Malformed interpolated string; did you forget to add a '`'?", line, column);
    char c = peek();
    if (c == '`') {
      ++pos_;
      Token t = make(begin ? Tok::InterpSimple : Tok::InterpEnd, line, column);
      t.text = std::move(value);
      return t;
    }
    if (c == '{') {
      ++pos_;
      if (peek() == '{')
        return broken("Double braces are not permitted within interpolated strings; did you mean '\\{'?",
                      line, column);
      braces_.push_back(true);
      Token t = make(begin ? Tok::InterpBegin : Tok::InterpMid, line, column);
      t.text = std::move(value);
      return t;
    }
    if (c == '\\') {
      ++pos_;
      std::string error;
      if (!read_escape(value, error)) return broken(error, line, column);
      continue;
    }
    value += c;
    ++pos_;
  }
}

}  // namespace hv::luau
