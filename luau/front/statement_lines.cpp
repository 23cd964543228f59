#include "luau/front/statement_lines.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "luau/front/lexer.h"

namespace hv::luau {
namespace {

struct Bad {};  // the source does not scan; the caller gets nothing

struct ScannedToken {
  Token tok;
  std::size_t start = 0, end = 0;  // byte offsets, end exclusive
};

// A place between two tokens where a statement may go: before the token
// `token`, in block `block`. Invalid after a block's last statement.
struct Bound {
  int token = 0;
  bool valid = true;
  int first_open = 0;  // the first open line whose start lies in the gap
};

struct Stmt {
  int first = 0;     // its first token
  int block = 0;
  int index = 0;     // position among the block's statements
  int body = -1;     // block of a function statement's body
};

// Long bracket level at `p` ("[", "=" * n, "["), or -1.
int bracket_level(std::string_view s, std::size_t p) {
  if (p >= s.size() || s[p] != '[') return -1;
  std::size_t q = p + 1;
  int level = 0;
  while (q < s.size() && s[q] == '=') ++q, ++level;
  return q < s.size() && s[q] == '[' ? level : -1;
}

// The offset just past the long bracket closing level `level`, searching
// from `p`.
std::size_t long_close(std::string_view s, std::size_t p, int level) {
  std::string close = "]" + std::string(std::size_t(level), '=') + "]";
  std::size_t at = s.find(close, p);
  if (at == std::string_view::npos) throw Bad{};
  return at + close.size();
}

// Where a token that starts at `start` ends in the source.
std::size_t token_end(std::string_view s, const Token& t, std::size_t start) {
  switch (t.type) {
    case Tok::Eof: return start;
    case Tok::Name:
    case Tok::Number: return start + t.text.size();
    case Tok::String: {
      int level = bracket_level(s, start);
      if (level >= 0) return long_close(s, start + std::size_t(level) + 2, level);
      char quote = s[start];
      for (std::size_t p = start + 1; p < s.size(); ++p) {
        if (s[p] == '\\') ++p;
        else if (s[p] == quote) return p + 1;
      }
      throw Bad{};
    }
    case Tok::InterpSimple:
    case Tok::InterpBegin:
    case Tok::InterpMid:
    case Tok::InterpEnd: {
      for (std::size_t p = start + 1; p < s.size(); ++p) {
        if (s[p] == '\\') ++p;
        else if (s[p] == '`' || s[p] == '{') return p + 1;
      }
      throw Bad{};
    }
    default: return start + spelling(t.type).size();
  }
}

class Scanner {
 public:
  explicit Scanner(std::string_view source) : src_(source) {}

  StatementLines run() {
    lex();
    int top = block();
    if (cur().type != Tok::Eof) throw Bad{};
    (void)top;
    return lines();
  }

 private:
  // ---- tokens ---------------------------------------------------------------

  void lex() {
    line_starts_.push_back(0);  // line 0 unused
    line_starts_.push_back(0);
    for (std::size_t i = 0; i < src_.size(); ++i)
      if (src_[i] == '\n') line_starts_.push_back(i + 1);
    Lexer lexer(src_);
    for (;;) {
      ScannedToken it;
      it.tok = lexer.next();
      if (it.tok.type == Tok::Broken) throw Bad{};
      if (it.tok.line < 1 || std::size_t(it.tok.line) >= line_starts_.size()) throw Bad{};
      it.start = line_starts_[std::size_t(it.tok.line)] + std::size_t(it.tok.column) - 1;
      it.end = token_end(src_, it.tok, it.start);
      if (it.end > src_.size()) throw Bad{};
      items_.push_back(std::move(it));
      if (items_.back().tok.type == Tok::Eof) break;
    }
    bound_at_.assign(items_.size(), -1);
  }

  const Token& cur() const { return items_[pos_].tok; }
  const Token& peek() const { return items_[std::min(pos_ + 1, items_.size() - 1)].tok; }
  void next() {
    if (pos_ + 1 < items_.size()) ++pos_;
  }
  void expect(Tok t) {
    if (cur().type != t) throw Bad{};
    next();
  }
  bool is_name(std::string_view n) const { return cur().type == Tok::Name && cur().text == n; }

  class Nest {
   public:
    explicit Nest(Scanner& s) : s_(s) {
      if (++s_.depth_ > 400) throw Bad{};
    }
    ~Nest() { --s_.depth_; }
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;

   private:
    Scanner& s_;
  };

  // ---- blocks and statements ------------------------------------------------

  static bool block_end(Tok t) {
    return t == Tok::Eof || t == Tok::End || t == Tok::Else || t == Tok::Elseif || t == Tok::Until;
  }

  void add_bound(int block, bool valid) {
    int id = int(bounds_.size());
    bounds_.push_back({int(pos_), valid, 0});
    blocks_[std::size_t(block)].push_back(id);
    bound_at_[pos_] = id;
  }

  int block() {
    Nest nest(*this);
    int id = int(blocks_.size());
    blocks_.emplace_back();
    bool last = false;
    int index = 0;
    while (!block_end(cur().type)) {
      add_bound(id, true);
      int s = int(stmts_.size());
      stmts_.push_back({int(pos_), id, index++, -1});
      statement(last, s);
      if (cur().type == Tok::Semicolon) next();
      if (last) break;
    }
    add_bound(id, !last);
    return id;
  }

  void statement(bool& last, int s) {
    switch (cur().type) {
      case Tok::If:
        next();
        expr();
        expect(Tok::Then);
        block();
        while (cur().type == Tok::Elseif) {
          next();
          expr();
          expect(Tok::Then);
          block();
        }
        if (cur().type == Tok::Else) {
          next();
          block();
        }
        expect(Tok::End);
        return;
      case Tok::While:
        next();
        expr();
        expect(Tok::Do);
        block();
        expect(Tok::End);
        return;
      case Tok::Do:
        next();
        block();
        expect(Tok::End);
        return;
      case Tok::For:
        next();
        binding();
        if (cur().type == Tok::Assign) {
          next();
          expr();
          expect(Tok::Comma);
          expr();
          if (cur().type == Tok::Comma) {
            next();
            expr();
          }
        } else {
          while (cur().type == Tok::Comma) {
            next();
            binding();
          }
          expect(Tok::In);
          expr_list();
        }
        expect(Tok::Do);
        block();
        expect(Tok::End);
        return;
      case Tok::Repeat:
        next();
        block();
        expect(Tok::Until);
        expr();
        return;
      case Tok::Function:
        function_statement(s);
        return;
      case Tok::Local:
        local_statement(s);
        return;
      case Tok::At:
        attributes();
        if (cur().type == Tok::Function) return function_statement(s);
        if (cur().type == Tok::Local) return local_statement(s);
        throw Bad{};
      case Tok::Return:
        last = true;
        next();
        if (!block_end(cur().type) && cur().type != Tok::Semicolon) expr_list();
        return;
      case Tok::Break:
        last = true;
        next();
        return;
      default:
        expr_statement(last);
        return;
    }
  }

  void attributes() {
    while (cur().type == Tok::At) {
      next();
      if (cur().type == Tok::LBracket) skip_balanced(Tok::LBracket, Tok::RBracket);
      else expect(Tok::Name);
    }
  }

  void function_statement(int s) {
    next();  // function
    expect(Tok::Name);
    while (cur().type == Tok::Dot) {
      next();
      expect(Tok::Name);
    }
    if (cur().type == Tok::Colon) {
      next();
      expect(Tok::Name);
    }
    stmts_[std::size_t(s)].body = function_body();
  }

  void local_statement(int s) {
    next();  // local
    if (cur().type == Tok::At) attributes();
    if (cur().type == Tok::Function) {
      next();
      expect(Tok::Name);
      stmts_[std::size_t(s)].body = function_body();
      return;
    }
    binding();
    while (cur().type == Tok::Comma) {
      next();
      binding();
    }
    if (cur().type == Tok::Assign) {
      next();
      expr_list();
    }
  }

  void binding() {
    expect(Tok::Name);
    if (cur().type == Tok::Colon) {
      next();
      skip_type();
    }
  }

  void expr_statement(bool& last) {
    Token start = cur();
    bool call = suffixed_expr();
    if (cur().type == Tok::Assign || cur().type == Tok::Comma) {
      while (cur().type == Tok::Comma) {
        next();
        suffixed_expr();
      }
      expect(Tok::Assign);
      expr_list();
      return;
    }
    if (call) return;
    if (compound(cur().type)) {
      next();
      expr();
      return;
    }
    if (start.type == Tok::Name) {
      if (start.text == "type" && (cur().type == Tok::Name || cur().type == Tok::Function)) {
        type_declaration();
        return;
      }
      if (start.text == "export" && is_name("type")) {
        next();
        type_declaration();
        return;
      }
      if (start.text == "continue") {
        last = true;
        return;
      }
    }
    throw Bad{};
  }

  static bool compound(Tok t) {
    switch (t) {
      case Tok::PlusAssign: case Tok::MinusAssign: case Tok::StarAssign: case Tok::SlashAssign:
      case Tok::SlashSlashAssign: case Tok::PercentAssign: case Tok::CaretAssign: case Tok::DotDotAssign:
        return true;
      default: return false;
    }
  }

  // ---- types ------------------------------------------------------------------

  void skip_balanced(Tok open, Tok close) {
    int depth = 0;
    do {
      if (cur().type == open) ++depth;
      else if (cur().type == close) --depth;
      else if (cur().type == Tok::Eof) throw Bad{};
      next();
    } while (depth > 0);
  }

  void type_declaration() {
    if (cur().type == Tok::Function) {
      next();
      expect(Tok::Name);
      function_body();
      return;
    }
    expect(Tok::Name);
    if (cur().type == Tok::Less) skip_balanced(Tok::Less, Tok::Greater);
    expect(Tok::Assign);
    skip_type();
  }

  void skip_type() {
    if (cur().type == Tok::Pipe || cur().type == Tok::Amp) next();
    skip_simple_type();
    for (;;) {
      if (cur().type == Tok::Question) {
        next();
      } else if (cur().type == Tok::Pipe || cur().type == Tok::Amp) {
        next();
        skip_simple_type();
      } else {
        return;
      }
    }
  }

  void skip_return_type() {
    Nest nest(*this);
    if (cur().type == Tok::LParen) {
      skip_balanced(Tok::LParen, Tok::RParen);
      if (cur().type == Tok::Arrow) {
        next();
        skip_return_type();
      } else {
        while (cur().type == Tok::Question || cur().type == Tok::Pipe || cur().type == Tok::Amp) {
          bool q = cur().type == Tok::Question;
          next();
          if (!q) skip_simple_type();
        }
      }
      return;
    }
    if (cur().type == Tok::Ellipsis) {
      next();
      skip_type();
      return;
    }
    skip_type();
  }

  void skip_simple_type() {
    Nest nest(*this);
    switch (cur().type) {
      case Tok::Nil: case Tok::True: case Tok::False: case Tok::String:
        next();
        return;
      case Tok::LBrace:
        skip_balanced(Tok::LBrace, Tok::RBrace);
        return;
      case Tok::LParen:
        skip_balanced(Tok::LParen, Tok::RParen);
        if (cur().type == Tok::Arrow) {
          next();
          skip_return_type();
        }
        return;
      case Tok::Less:
        skip_balanced(Tok::Less, Tok::Greater);
        if (cur().type != Tok::LParen) throw Bad{};
        skip_balanced(Tok::LParen, Tok::RParen);
        expect(Tok::Arrow);
        skip_return_type();
        return;
      case Tok::Ellipsis:
        next();
        skip_type();
        return;
      case Tok::Name:
        if (cur().text == "typeof" && peek().type == Tok::LParen) {
          next();
          skip_balanced(Tok::LParen, Tok::RParen);
          return;
        }
        next();
        if (cur().type == Tok::Dot) {
          next();
          expect(Tok::Name);
        }
        if (cur().type == Tok::Less) skip_balanced(Tok::Less, Tok::Greater);
        if (cur().type == Tok::Ellipsis) next();
        return;
      default:
        throw Bad{};
    }
  }

  // ---- functions and expressions ----------------------------------------------

  // After the name: [<generics>] (params) [: type] block end. Returns the
  // body's block.
  int function_body() {
    if (cur().type == Tok::Less) skip_balanced(Tok::Less, Tok::Greater);
    if (cur().type != Tok::LParen) throw Bad{};
    skip_balanced(Tok::LParen, Tok::RParen);
    if (cur().type == Tok::Colon) {
      next();
      skip_return_type();
    }
    int body = block();
    expect(Tok::End);
    return body;
  }

  void expr_list() {
    expr();
    while (cur().type == Tok::Comma) {
      next();
      expr();
    }
  }

  void expr() {
    Nest nest(*this);
    for (;;) {
      while (cur().type == Tok::Not || cur().type == Tok::Minus || cur().type == Tok::Hash) next();
      simple_expr();
      if (!binary(cur().type)) return;
      next();
    }
  }

  static bool binary(Tok t) {
    switch (t) {
      case Tok::Or: case Tok::And: case Tok::Less: case Tok::Greater: case Tok::LessEq: case Tok::GreaterEq:
      case Tok::NotEq: case Tok::EqEq: case Tok::DotDot: case Tok::Plus: case Tok::Minus: case Tok::Star:
      case Tok::Slash: case Tok::SlashSlash: case Tok::Percent: case Tok::Caret:
        return true;
      default: return false;
    }
  }

  void simple_expr() {
    switch (cur().type) {
      case Tok::Number: case Tok::String: case Tok::Nil: case Tok::True: case Tok::False:
      case Tok::Ellipsis: case Tok::InterpSimple:
        next();
        break;
      case Tok::InterpBegin:
        next();
        for (;;) {
          expr();
          if (cur().type == Tok::InterpMid) {
            next();
            continue;
          }
          expect(Tok::InterpEnd);
          break;
        }
        break;
      case Tok::LBrace:
        table();
        break;
      case Tok::At:
        attributes();
        if (cur().type != Tok::Function) throw Bad{};
        [[fallthrough]];
      case Tok::Function:
        next();
        function_body();
        break;
      case Tok::If:
        next();
        expr();
        expect(Tok::Then);
        expr();
        while (cur().type == Tok::Elseif) {
          next();
          expr();
          expect(Tok::Then);
          expr();
        }
        expect(Tok::Else);
        expr();
        break;
      default:
        suffixed_expr();
        break;
    }
    while (cur().type == Tok::ColonColon) {
      next();
      skip_type();
    }
  }

  // True when the expression ends in a call.
  bool suffixed_expr() {
    Nest nest(*this);
    if (cur().type == Tok::Name) {
      next();
    } else if (cur().type == Tok::LParen) {
      next();
      expr();
      expect(Tok::RParen);
    } else {
      throw Bad{};
    }
    bool call = false;
    for (;;) {
      switch (cur().type) {
        case Tok::Dot:
          next();
          expect(Tok::Name);
          call = false;
          break;
        case Tok::LBracket:
          next();
          expr();
          expect(Tok::RBracket);
          call = false;
          break;
        case Tok::Colon:
          next();
          expect(Tok::Name);
          call_args();
          call = true;
          break;
        case Tok::LParen:
        case Tok::String:
        case Tok::LBrace:
          call_args();
          call = true;
          break;
        default:
          return call;
      }
    }
  }

  void call_args() {
    if (cur().type == Tok::String) {
      next();
      return;
    }
    if (cur().type == Tok::LBrace) {
      table();
      return;
    }
    expect(Tok::LParen);
    if (cur().type != Tok::RParen) expr_list();
    expect(Tok::RParen);
  }

  void table() {
    expect(Tok::LBrace);
    while (cur().type != Tok::RBrace) {
      if (cur().type == Tok::LBracket) {
        next();
        expr();
        expect(Tok::RBracket);
        expect(Tok::Assign);
        expr();
      } else if (cur().type == Tok::Name && peek().type == Tok::Assign) {
        next();
        next();
        expr();
      } else {
        expr();
      }
      if (cur().type == Tok::Comma || cur().type == Tok::Semicolon) next();
      else break;
    }
    expect(Tok::RBrace);
  }

  // ---- lines --------------------------------------------------------------------

  // The long comments of the gap before token `j`, as [start, end) pairs.
  void gap_comments(std::size_t j, std::vector<std::pair<std::size_t, std::size_t>>& out) const {
    out.clear();
    std::size_t p = j == 0 ? 0 : items_[j - 1].end;
    std::size_t stop = items_[j].start;
    if (j == 0 && !src_.empty() && src_[0] == '#') {  // a shebang line
      while (p < stop && src_[p] != '\n') ++p;
    }
    while (p < stop) {
      char c = src_[p];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
        ++p;
        continue;
      }
      if (c == '-' && p + 1 < stop && src_[p + 1] == '-') {
        int level = bracket_level(src_, p + 2);
        if (level >= 0) {
          std::size_t end = long_close(src_, p + 4 + std::size_t(level), level);
          out.emplace_back(p, end);
          p = end;
        } else {
          while (p < stop && src_[p] != '\n') ++p;
        }
        continue;
      }
      throw Bad{};  // the gap holds something that is no comment: offsets went wrong
    }
  }

  StatementLines lines() {
    // The lexer's lines: the text after a final line feed is no line of its
    // own, so a source ending in one has as many lines as line feeds.
    std::size_t count = src_.empty() ? 0 : line_starts_.size() - 1;
    if (!src_.empty() && src_.back() == '\n') --count;
    StatementLines out;
    out.open.assign(count + 2, 0);
    out.after.assign(count + 2, 0);
    out.body.assign(count + 2, 0);
    std::vector<std::pair<std::size_t, std::size_t>> comments;
    std::size_t comments_of = std::size_t(-1);
    std::vector<int> line_bound(count + 2, -1);
    for (std::size_t k = 1; k <= count + 1; ++k) {
      std::size_t o = k <= count ? line_starts_[k] : src_.size();
      // The first token that starts at or after the line start.
      auto it = std::lower_bound(items_.begin(), items_.end(), o,
                                 [](const ScannedToken& a, std::size_t off) { return a.start < off; });
      std::size_t j = std::size_t(it - items_.begin());
      if (j >= items_.size()) continue;
      if (j > 0 && items_[j - 1].end > o) continue;  // inside a token
      if (comments_of != j) {
        gap_comments(j, comments);
        comments_of = j;
      }
      bool in_comment = false;
      for (auto [a, b] : comments) in_comment = in_comment || (a < o && o < b);
      if (in_comment) continue;
      int b = bound_at_[j];
      if (b < 0 || !bounds_[std::size_t(b)].valid) continue;
      out.open[k] = 1;
      line_bound[k] = b;
      if (bounds_[std::size_t(b)].first_open == 0) bounds_[std::size_t(b)].first_open = int(k);
    }
    auto first_open_from = [&](int block, std::size_t from) {
      const std::vector<int>& bs = blocks_[std::size_t(block)];
      for (std::size_t i = from; i < bs.size(); ++i)
        if (int l = bounds_[std::size_t(bs[i])].first_open) return l;
      return 0;
    };
    for (const Stmt& s : stmts_) {
      const Token& t = items_[std::size_t(s.first)].tok;
      std::size_t k = std::size_t(t.line);
      if (k > count || line_bound[k] != bound_at_[std::size_t(s.first)]) continue;
      out.after[k] = first_open_from(s.block, std::size_t(s.index) + 1);
      if (s.body >= 0) out.body[k] = first_open_from(s.body, 0);
    }
    return out;
  }

  std::string_view src_;
  std::vector<std::size_t> line_starts_;
  std::vector<ScannedToken> items_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::vector<Bound> bounds_;
  std::vector<std::vector<int>> blocks_;
  std::vector<Stmt> stmts_;
  std::vector<int> bound_at_;
};

}  // namespace

std::optional<StatementLines> statement_lines(std::string_view source) {
  try {
    Scanner s(source);
    return s.run();
  } catch (const Bad&) {
    return std::nullopt;
  }
}

}  // namespace hv::luau
