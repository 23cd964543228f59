/*
 * Translates Luau source into source for the runtime in a single pass, with no syntax tree: a
 * recursive-descent parser pulls tokens from the lexer and its methods return finished pieces of
 * output text. The pieces share one output position, so a construct keeps its source line only if
 * its pieces are joined in the order they were made. Scope, loop and function stacks record what
 * names mean and where `break`, `continue` and `...` are allowed; types are parsed and dropped.
 * What the runtime does differently from Luau is routed through helpers whose names start with
 * `__hv_`. The first error throws out of the whole descent, and the entry point at the end turns
 * it into a returned value.
 */
#include "luau/front/translate.h"

#include <optional>
#include <unordered_map>
#include <utility>

#include "luau/front/lexer.h"
#include "luau/text/number_text.h"

namespace hv::luau {
namespace {

// Thrown by Translator::fail from any depth of the parser and caught in translate(), so it does
// not leave this file.
struct Failure {
  SyntaxError error;
};

// One expression as generated text plus what later steps need to know.
struct Ex {
  // The kind decides how an expression may be used, not what its value is. A parenthesised
  // expression is Other whatever it holds, so `(a) = 1` is refused as a target and `return (f())`
  // does not count as a returned call.
  enum Kind { Other, Name, Index, Call, Vararg, Concat };
  std::string text;
  Kind kind = Other;
  // if_expression relies on this: a value marked truthy can stand in an `and`/`or` chain as it is.
  // Marking something that can be nil or false would make the chain pick the wrong branch.
  bool truthy = false;     // statically never nil or false
  bool is_string = false;  // statically a string (needs no conversion in ..)
  // For an index, compound_assignment evaluates these two into locals instead of using `text`, so
  // `key` already carries its __hv_key call where one is needed.
  std::string obj, key;    // Index: object and key expressions
  // Index: the text as the target of an assignment, with a key that may be
  // a vector checked by __hv_key (empty: the same as `text`).
  std::string store_text;
  // Kept apart from `text` so that a chain of `..` is joined inside one pair of parentheses
  // instead of one pair per operator.
  std::vector<std::string> parts;  // Concat: converted operands
  // Also carries the marker "pairs-call" on calls of the global pairs and ipairs; the hyphen keeps
  // it from matching a real identifier.
  std::string fname;       // a name for a function assigned to this target
  // Statically nil, a boolean, a number or a string: comparing it with ==
  // can never reach an __eq metamethod.
  bool plain = false;
  bool is_const = false;   // Name: a local declared with `const`
  // A literal: 1 string (lit_value is the text), 2 number (lit_number).
  int lit = 0;
  // Together with lit_number this lets table_constructor see that two keys are the same constant,
  // and lets for_statement see that a step is not zero.
  std::string lit_value;
  double lit_number = 0;
};

struct LocalVar {
  std::string name;
  // The spelling used in the output. It differs from `name` only for reserved names: a local
  // called `goto` is written `__hv_u_goto`.
  std::string emitted;
  bool after_continue = false;  // declared where a `continue` skips it
  bool is_const = false;        // declared with `const`: cannot be assigned
};

// What a loop needs to know about the `continue` statements in it. They are met while the body is
// being translated, so the text around the body is settled only after the body is done.
struct Loop {
  std::string label;
  bool used_continue = false;
  bool is_repeat = false;
  // repeat..until: which top-level statement of the body first holds a
  // `continue`, and on which line.
  int current_stmt = 0;
  // Index into the repeat body's top-level statements; -1 while no `continue` has been met.
  int first_continue_stmt = -1;
  int continue_line = 0;
  size_t scope_depth = 0;  // scope index of the repeat body
};

// Loops are kept per function, so a `break` or `continue` in a closure does not find the loop that
// surrounds the closure.
struct Func {
  bool vararg = false;
  std::vector<Loop> loops;
};

// How deeply blocks, expressions and types may nest. The runtime's own
// compiler refuses deeper code, and hostile source nested deeper still must
// get this error rather than exhaust the translator's stack.
constexpr int kMaxNesting = 200;

// Placed at the start of loop bodies and function bodies, so repeated work passes through it: it
// counts __hv_c[0] down and calls __hv_i once the count is below zero. It holds no line break, so
// the code after it stays on its line.
constexpr std::string_view kCheckpoint =
    "__hv_c[0]=__hv_c[0]-1;if __hv_c[0]<0 then __hv_i()end;";

// Such names are legal in the source, so they are respelled by role: a local gets a prefix, a
// global becomes `__hv_G["goto"]` and a field becomes `["goto"]`.
bool reserved_name(std::string_view name) {
  // Names the runtime language reserves or that the layer uses itself.
  return name == "goto" || name.starts_with("__hv_");
}

// One byte of a quoted runtime string: quotes and backslashes escaped, a
// line break as \n, other bytes outside printable ASCII as decimal escapes.
void append_escaped(std::string& s, unsigned char c) {
  if (c == '"' || c == '\\') {
    s += '\\';
    s += char(c);
  } else if (c >= 0x20 && c < 0x7F) {
    s += char(c);
  } else if (c == '\n') {
    s += "\\n";
  } else {
    // Three digits are written even for small values, because a decimal escape takes up to three:
    // byte 1 followed by the character 2 must give `\0012`, as `\12` would be one different byte.
    // Backslash, three digits and the terminator take 5 of the 8 bytes.
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\%03u", unsigned(c));
    s += buf;
  }
}

std::string quote(std::string_view value) {
  std::string s = "\"";
  for (unsigned char c : value) append_escaped(s, c);
  s += '"';
  return s;
}

// One object translates one source: run() moves the collected function list out at the end.
// Methods that parse a construct expect tok_ on its first token, or just past its keyword, and
// leave tok_ on the first token after it.
class Translator {
 public:
  explicit Translator(std::string_view source) : lex_(source) {}

  Translation run() {
    next();
    // Entry 0 stands for the chunk itself. Its end line is not known yet and is filled in below.
    functions_.push_back({1, 0, "", 0, true});
    // The chunk counts as a vararg function, so `...` is accepted at the top level.
    funcs_.push_back(Func{true, {}});
    open_scope();
    std::string body = block(nullptr);
    // block() stops at a block-closing token or after a return, break or continue. Anything but
    // the end of the text here is therefore a stray `end` or the like, or a statement after a
    // final one.
    if (tok_.type != Tok::Eof) fail_expected_eof();
    std::string out = "local ";
    for (int i = 0; i < kChunkHelperCount; ++i) {
      if (i) out += ',';
      out += kChunkHelpers[i];
    }
    out += "=...;local __hv_G=__hv_fe(1);return function(...) ";
    out += body;
    out += "\nend\n";
    functions_[0].end_line = out_line_ + 1;
    return Translation{std::move(out), std::move(functions_)};
  }

 private:
  // ---- tokens -------------------------------------------------------------

  // Counts one level of nesting while alive.
  class Nest {
   public:
    // Depth 200 is accepted and 201 refused. If the constructor throws, the destructor does not
    // run and depth_ stays one too high, which has no effect because the failure ends the
    // translation.
    explicit Nest(Translator& t) : t_(t) {
      if (++t_.depth_ > kMaxNesting)
        t_.fail(t_.tok_.line, "Exceeded allowed recursion depth; simplify your expression to make the code compile");
    }
    ~Nest() { --t_.depth_; }
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;

   private:
    Translator& t_;
  };

  [[noreturn]] void fail(int line, std::string message) {
    throw Failure{SyntaxError{line, std::move(message)}};
  }

  void next() {
    // Taken before tok_ is replaced: check_call_line compares it with the line of the token that
    // follows.
    prev_end_line_ = tok_.end_line;
    // A token read by peek() has to be used up before the lexer is asked again, or tokens would
    // come out of order.
    if (ahead_) {
      tok_ = std::move(*ahead_);
      ahead_.reset();
    } else {
      tok_ = lex_.next();
    }
    // A broken token carries its error message as its text.
    if (tok_.type == Tok::Broken) fail(tok_.line, tok_.text);
  }

  // The token after the current one; a broken one is reported when it
  // becomes current.
  const Token& peek() {
    // One token of lookahead is kept. The reference points into ahead_, so it is good only until
    // the next call of next().
    if (!ahead_) ahead_ = lex_.next();
    return *ahead_;
  }

  // For words such as `type` and `const`, which the lexer delivers as ordinary names and which act
  // as keywords only in certain places.
  bool is_name(std::string_view name) const { return tok_.type == Tok::Name && tok_.text == name; }

  // Newlines that bring the output to `line`.
  std::string at(int line) {
    std::string s;
    if (line > out_line_) {
      s.assign(size_t(line - out_line_), '\n');
      out_line_ = line;
    }
    return s;
  }

  std::string emit(const Token& t, std::string_view text) { return at(t.line) + std::string(text); }

  // Checks without consuming: the caller still needs the token for its line and calls next()
  // itself. The same holds for expect_match and name_token.
  void expect(Tok t, const char* context) {
    if (tok_.type != t)
      fail(tok_.line, "Expected '" + std::string(spelling(t)) + "' when parsing " + context + ", got " +
                          describe(tok_));
  }

  // A closing token for something opened at (line, column).
  void expect_match(Tok close, Tok open, int line, int column) {
    if (tok_.type == close) return;
    // The column helps only when both tokens share a line; otherwise the line of the opening token
    // is the useful part.
    std::string where = tok_.line == line ? "at column " + std::to_string(column)
                                          : "at line " + std::to_string(line);
    fail(tok_.line, "Expected '" + std::string(spelling(close)) + "' (to close '" +
                        std::string(spelling(open)) + "' " + where + "), got " + describe(tok_));
  }

  [[noreturn]] void fail_expected_eof() {
    fail(tok_.line, "Expected <eof>, got " + describe(tok_));
  }

  std::string name_token(const char* context) {
    if (tok_.type != Tok::Name)
      fail(tok_.line, std::string("Expected identifier when parsing ") + context + ", got " + describe(tok_));
    std::string n = tok_.text;
    return n;
  }

  // ---- scopes ---------------------------------------------------------------

  // Visible locals are found by name in constant time: a long script with
  // many locals must not make every name lookup scan them all.
  const LocalVar* find_local(const std::string& name) const {
    // The vector for a name is a stack of its open declarations, so the last one is the innermost.
    // The pointer must not be kept across a declare() or close_scope(), which may change that
    // vector.
    auto it = visible_.find(name);
    if (it == visible_.end() || it->second.empty()) return nullptr;
    return &it->second.back();
  }

  void open_scope() { scopes_.emplace_back(); }

  void close_scope() {
    // A name declared twice in one scope is listed twice and popped twice, which brings back what
    // it meant outside the scope. Empty stacks are erased so that the map holds only names that
    // are visible.
    for (auto n = scopes_.back().rbegin(); n != scopes_.back().rend(); ++n) {
      auto it = visible_.find(*n);
      it->second.pop_back();
      if (it->second.empty()) visible_.erase(it);
    }
    scopes_.pop_back();
  }

  // Makes the name visible from this moment on, so the place of the call decides which expressions
  // see it: initial values are translated before it, a local function's body after it. Returns the
  // spelling to write.
  std::string declare(const std::string& name, bool is_const = false) {
    LocalVar v;
    v.name = name;
    v.is_const = is_const;
    v.emitted = reserved_name(name) ? "__hv_u_" + name : name;
    if (!funcs_.back().loops.empty()) {
      // scope_depth is the index of the repeat body's scope. With three scopes outside it the
      // index is 3, and the size is 4 for a local directly in the body but 5 or more inside a
      // nested block, whose locals the `until` condition cannot see anyway.
      const Loop& l = funcs_.back().loops.back();
      if (l.is_repeat && l.first_continue_stmt >= 0 && scopes_.size() == l.scope_depth + 1) v.after_continue = true;
    }
    scopes_.back().push_back(name);
    visible_[name].push_back(v);
    return v.emitted;
  }

  // ---- blocks and statements ------------------------------------------------

  static bool block_end(Tok t) {
    // block() leaves the closing token in place, and the caller checks that it is the one its
    // construct needs.
    return t == Tok::Eof || t == Tok::End || t == Tok::Else || t == Tok::Elseif || t == Tok::Until;
  }

  // Parses statements up to the end of the block. With `stmts`, each
  // top-level statement's text is returned separately as well.
  std::string block(std::vector<std::string>* stmts) {
    Nest nest(*this);
    std::string out;
    int index = 0;
    while (!block_end(tok_.type)) {
      // Only repeat_statement passes `stmts`. Between statements the innermost loop is that repeat
      // itself, as loops inside it have been popped again; a `continue` found in the coming
      // statement reads this index.
      if (!funcs_.back().loops.empty() && stmts) funcs_.back().loops.back().current_stmt = index;
      bool last = false;
      std::string s = statement(last);
      // The generated statements bring their own `;`, so the one from the source is dropped.
      if (tok_.type == Tok::Semicolon) next();
      if (stmts) stmts->push_back(s);
      out += s;
      ++index;
      // Nothing may follow a return, break or continue in its block. If something does, the caller
      // finds it where it expects the closing token and reports it.
      if (last) break;
    }
    return out;
  }

  std::string scoped_block() {
    open_scope();
    std::string s = block(nullptr);
    close_scope();
    return s;
  }

  std::string statement(bool& last) {
    switch (tok_.type) {
      case Tok::If: return if_statement();
      case Tok::While: return while_statement();
      case Tok::Do: {
        // A copy, because tok_ has moved on by the time the error for a missing `end` needs the
        // opening position.
        Token open = tok_;
        std::string s = emit(tok_, "do ");
        next();
        s += scoped_block();
        expect_match(Tok::End, Tok::Do, open.line, open.column);
        s += emit(tok_, " end;");
        next();
        return s;
      }
      case Tok::For: return for_statement();
      case Tok::Repeat: return repeat_statement();
      case Tok::Function: return function_statement();
      case Tok::Local: return local_statement();
      case Tok::At: {
        skip_attributes();
        if (tok_.type == Tok::Function) return function_statement();
        if (tok_.type == Tok::Local && peek().type == Tok::Function) return local_statement();
        fail(tok_.line, "Expected 'function' declaration after attribute, but got " + describe(tok_) +
                            " instead");
      }
      case Tok::Return: {
        last = true;
        std::string s = emit(tok_, "return ");
        next();
        if (!block_end(tok_.type) && tok_.type != Tok::Semicolon) {
          // Luau makes no tail calls: the calling frame stays on the stack
          // (tracebacks, debug.info levels and error levels see it).
          Ex first = expr();
          // `return f()` becomes `return __hv_id(f());`. With more values, as in `return f(), 1`,
          // the call is not in tail position and stays as written.
          if (first.kind == Ex::Call && tok_.type != Tok::Comma) {
            s += "__hv_id(" + first.text + ")";
          } else {
            s += first.text;
            while (tok_.type == Tok::Comma) {
              s += emit(tok_, ",");
              next();
              s += expr().text;
            }
          }
        }
        return s + ";";
      }
      case Tok::Break: {
        // Only the loops of the innermost function are looked at.
        if (funcs_.back().loops.empty()) fail(tok_.line, "break statement must be inside a loop");
        last = true;
        std::string s = emit(tok_, "break;");
        next();
        return s;
      }
      default:
        // `const` is a declaration only before a name; elsewhere it is an
        // ordinary name.
        if (is_name("const") && peek().type == Tok::Name) return const_statement();
        return expr_statement(last);
    }
  }

  // const name [: Type] {, name [: Type]} = values: locals that cannot be
  // assigned again.
  std::string const_statement() {
    Token ctok = tok_;
    next();
    // The output is a plain `local`. The runtime knows nothing of the restriction; check_target
    // enforces it during translation.
    return bindings(emit(ctok, "local "), true);
  }

  // name [: Type] {, name [: Type]} [= values], after `local` (led by
  // `lead`) or `const` (which must have values).
  std::string bindings(std::string lead, bool is_const) {
    // Pairs of a name and the newlines that place it. The newlines are made now, in source order,
    // while the names are declared only after the values have been read.
    std::vector<std::pair<std::string, std::string>> names;
    names.push_back(binding("variable name"));
    while (tok_.type == Tok::Comma) {
      next();
      names.push_back(binding("variable name"));
    }
    std::string values;
    if (tok_.type == Tok::Assign) {
      values = emit(tok_, "=");
      next();
      // `local f = function() end` records the function as f. With several names on the left no
      // name is offered.
      pending_fname_ = names.size() == 1 ? names[0].first : "";
      values += expr_list();
      // A value that is not a function may leave the name unused, and a later function must not
      // pick it up.
      pending_fname_.clear();
    } else if (is_const) {
      fail(tok_.line, "Expected '=' when parsing const declaration, got " + describe(tok_) +
                          "; a const must be given its value");
    }
    // Declaring after the values makes `local x = x` read the outer x. declare() adds no newlines,
    // so joining the pieces late does not disturb the line count.
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) {
      if (i) list += ",";
      list += names[i].second + declare(names[i].first, is_const);
    }
    return lead + list + values + ";";
  }

  std::string if_statement() {
    std::string s = emit(tok_, "if ");
    next();
    Token match;  // the `then` or `else` an `end` closes
    for (;;) {
      s += expr().text;
      expect(Tok::Then, "if statement");
      match = tok_;
      s += emit(tok_, " then ");
      next();
      // Each branch has its own scope, closed before the next condition is read.
      s += scoped_block();
      if (tok_.type != Tok::Elseif) break;
      s += emit(tok_, " elseif ");
      next();
    }
    if (tok_.type == Tok::Else) {
      match = tok_;
      s += emit(tok_, " else ");
      next();
      s += scoped_block();
    }
    expect_match(Tok::End, match.type, match.line, match.column);
    s += emit(tok_, " end;");
    next();
    return s;
  }

  // labels_ counts through the whole source, so labels do not repeat even in nested loops. The
  // returned reference points into a vector and is stale once another loop is pushed.
  Loop& push_loop(bool is_repeat) {
    Loop l;
    l.label = "__hv_l" + std::to_string(++labels_);
    l.is_repeat = is_repeat;
    funcs_.back().loops.push_back(l);
    return funcs_.back().loops.back();
  }

  // The body of a while or for loop up to its `end`, in the scope the caller
  // opened; `continue` jumps to a label at the end of the body.
  std::string loop_body(const Token& dotok) {
    // tok_ is already past `do`. The scope is opened by the caller because the loop variables
    // belong to it, and closed here.
    push_loop(false);
    std::string s = block(nullptr);
    close_scope();
    expect_match(Tok::End, Tok::Do, dotok.line, dotok.column);
    Loop l = funcs_.back().loops.back();
    funcs_.back().loops.pop_back();
    // Whether the label is needed is known only now that the body has been translated; a loop
    // without `continue` gets none.
    s += emit(tok_, l.used_continue ? "::" + l.label + ":: end;" : " end;");
    next();
    return s;
  }

  std::string while_statement() {
    std::string s = emit(tok_, "while ");
    next();
    s += expr().text;
    expect(Tok::Do, "while loop");
    Token dotok = tok_;
    s += emit(tok_, " do ");
    s += kCheckpoint;
    next();
    open_scope();
    return s + loop_body(dotok);
  }

  // name [: Type]; returns the name and the text that places it.
  std::pair<std::string, std::string> binding(const char* context) {
    std::string n = name_token(context);
    // The name is placed before its type is skipped, so it keeps its own line when the type runs
    // over several.
    std::string t = at(tok_.line);
    next();
    if (tok_.type == Tok::Colon) {
      next();
      skip_type();
    }
    return {n, t};
  }

  std::string for_statement() {
    // Kept apart from the "for " text because the form with __hv_step starts with `do local`
    // instead, and at() gives these newlines only once.
    const std::string lead = at(tok_.line);
    std::string s = lead + "for ";
    next();
    auto [first, first_tok] = binding("for loop");
    if (tok_.type == Tok::Assign) {
      next();
      std::string a = expr().text;
      expect(Tok::Comma, "index range");
      next();
      std::string b = expr().text;
      std::string c;
      bool nonzero = true;
      if (tok_.type == Tok::Comma) {
        next();
        Ex step = expr();
        // Only a literal step can be judged here: 2 and -1 qualify, as sub_expr folds the minus
        // into the literal, while 0 or a variable goes through __hv_step.
        nonzero = step.lit == 2 && step.lit_number != 0;
        c = step.text;
      }
      expect(Tok::Do, "for loop");
      Token dotok = tok_;
      next();
      // The scope opens after the bounds are translated, so `for i = i, 10` reads the outer i for
      // its start.
      open_scope();
      std::string var = declare(first);
      if (nonzero) {
        s += first_tok + var + "=" + a + "," + b + (c.empty() ? "" : "," + c) + emit(dotok, " do ") +
             std::string(kCheckpoint);
        return s + loop_body(dotok);
      }
      // A step that may be zero: __hv_step takes the three values, in
      // order, and gives those that make the runtime's loop run as Luau's
      // does (with a zero step, endlessly when the limit is at most the
      // start and not at all otherwise; the runtime would count upwards).
      s = lead + "do local " + first_tok + "__hv_f0,__hv_f1,__hv_f2=__hv_step(" + a + "," + b + "," + c +
          ");for " + var + "=__hv_f0,__hv_f1,__hv_f2" + emit(dotok, " do ") + std::string(kCheckpoint);
      // The extra `end` closes the `do` that keeps the three helper locals to this one loop.
      return s + loop_body(dotok) + " end;";
    }
    std::vector<std::pair<std::string, std::string>> names{{first, first_tok}};
    while (tok_.type == Tok::Comma) {
      next();
      names.push_back(binding("for loop"));
    }
    expect(Tok::In, "for loop");
    std::string in_text = emit(tok_, " in ");
    next();
    // Iterators written as pairs(...)/ipairs(...) or next, t keep the
    // runtime's own fast path; everything else goes through __hv_iter.
    std::vector<Ex> exprs;
    exprs.push_back(expr());
    while (tok_.type == Tok::Comma) {
      next();
      exprs.push_back(expr());
    }
    // `for k, v in pairs(t)` is written as it stands, while `for k, v in t` becomes `for k,v in
    // __hv_iter(t)`. A local named pairs, ipairs or next may be something else entirely and takes
    // the second way. This is decided before the loop variables are declared, so they do not
    // affect it.
    bool direct = false;
    if (exprs.size() == 1 && exprs[0].kind == Ex::Call && exprs[0].fname == "pairs-call") direct = true;
    if (exprs[0].kind == Ex::Name && exprs[0].fname == "next" && !find_local("next")) direct = true;
    std::string list;
    for (size_t i = 0; i < exprs.size(); ++i) {
      if (i) list += ",";
      list += exprs[i].text;
    }
    expect(Tok::Do, "for loop");
    Token dotok = tok_;
    next();
    open_scope();
    std::string vars;
    for (size_t i = 0; i < names.size(); ++i) {
      if (i) vars += ",";
      vars += names[i].second + declare(names[i].first);
    }
    std::string do_text = emit(dotok, " do ");
    s += vars + in_text + (direct ? list : "__hv_iter(" + list + ")") + do_text + std::string(kCheckpoint);
    return s + loop_body(dotok);
  }

  std::string repeat_statement() {
    Token open = tok_;
    std::string s = emit(tok_, "repeat ");
    s += kCheckpoint;
    next();
    open_scope();
    Loop& lp = push_loop(true);
    // lp must be used before the body is translated: a loop inside the body pushes onto the same
    // vector and can move its elements. The body's scope is the last one, hence size minus one.
    lp.scope_depth = scopes_.size() - 1;
    std::vector<std::string> stmts;
    block(&stmts);
    expect_match(Tok::Until, Tok::Repeat, open.line, open.column);
    Loop l = funcs_.back().loops.back();
    int split = l.first_continue_stmt;
    // The statements from the first one holding a `continue` go into a `do ... end`, and the label
    // follows it. With statements `local a=f()`, `if a then continue end` and `local b`, split is
    // 1: a stays visible to the condition, b ends with the inner block, and the jump does not
    // enter the scope of b.
    for (int i = 0; i < int(stmts.size()); ++i) {
      if (i == split) s += "do ";
      s += stmts[size_t(i)];
    }
    std::string tail = split >= 0 ? " end ::" + l.label + ":: until " : " until ";
    s += emit(tok_, tail);
    next();
    // The condition sees the body's locals, except those a continue skips.
    until_check_ = &l;
    s += expr().text;
    until_check_ = nullptr;
    funcs_.back().loops.pop_back();
    // Closed only after the condition, which still sees the body's locals.
    close_scope();
    return s + ";";
  }

  std::string continue_statement(const Token& at_tok) {
    Func& f = funcs_.back();
    if (f.loops.empty()) fail(at_tok.line, "continue statement must be inside a loop");
    Loop& l = f.loops.back();
    l.used_continue = true;
    // Only the first `continue` counts, since everything from its statement on can be skipped.
    if (l.is_repeat && l.first_continue_stmt < 0) {
      l.first_continue_stmt = l.current_stmt;
      l.continue_line = at_tok.line;
    }
    return emit(at_tok, "goto " + l.label + ";");
  }

  void skip_attributes() {
    while (tok_.type == Tok::At) {
      next();
      if (tok_.type == Tok::LBracket) {
        // Covers the form `@[...]`; the other branch takes `@name`. Attributes leave no trace in
        // the output.
        skip_balanced(Tok::LBracket, Tok::RBracket);
      } else {
        name_token("attribute");
        next();
      }
    }
  }

  std::string function_statement() {
    Token ftok = tok_;
    next();
    // funcname: Name {'.' Name} [':' Name]
    std::string first = name_token("function name");
    Token first_tok = tok_;
    next();
    std::vector<std::string> path;
    std::string method;
    while (tok_.type == Tok::Dot) {
      next();
      path.push_back(name_token("function name"));
      next();
    }
    if (tok_.type == Tok::Colon) {
      next();
      method = name_token("method name");
      next();
    }
    std::string base = resolve_name(first);
    // A reserved global name resolves to an index expression, which the
    // runtime's function statement cannot name.
    bool unsafe = (!method.empty() && reserved_name(method)) || (!find_local(first) && reserved_name(first));
    for (auto& p : path) unsafe = unsafe || reserved_name(p);
    std::string last_name = !method.empty() ? method : (path.empty() ? first : path.back());
    if (!unsafe) {
      std::string name = base;
      for (auto& p : path) name += "." + p;
      if (!method.empty()) name += ":" + method;
      std::string s = emit(ftok, "function ");
      s += at(first_tok.line);
      s += name;
      s += function_body(ftok, !method.empty(), last_name);
      return s + ";";
    }
    std::string target = base;
    std::vector<std::string> all = path;
    if (!method.empty()) all.push_back(method);
    // In this form each step is quoted, reserved or not. The assignment has no colon to supply
    // `self`, so function_body is told to write it as a parameter.
    for (auto& p : all) target += "[" + quote(p) + "]";
    std::string s = at(ftok.line);
    s += target + "=function";
    s += function_body(ftok, !method.empty(), last_name, true);
    return s + ";";
  }

  std::string local_statement() {
    Token ltok = tok_;
    next();
    if (tok_.type == Tok::At) skip_attributes();
    if (tok_.type == Tok::Function) {
      Token ftok = tok_;
      next();
      std::string n = name_token("variable name");
      Token ntok = tok_;
      next();
      // Declared before the body, so the function can call itself; a name bound by `local f =
      // function` is not visible to its own value.
      std::string emitted = declare(n);
      std::string s = emit(ltok, "local ");
      s += emit(ftok, "function ");
      s += at(ntok.line);
      s += emitted;
      s += function_body(ftok, false, n);
      return s + ";";
    }
    return bindings(emit(ltok, "local "), false);
  }

  std::string expr_statement(bool& last) {
    Token start = tok_;
    int saved_line = out_line_;
    Ex e = suffixed_expr();
    // Assignments and calls are tested before the contextual words, so `type = 5`, `continue = 1`
    // and `type(x)` treat them as ordinary names.
    if (tok_.type == Tok::Assign || tok_.type == Tok::Comma) return assignment(std::move(e));
    if (e.kind == Ex::Call) return e.text + ";";
    if (Tok op = tok_.type; compound(op)) return compound_assignment(std::move(e), op);
    if (e.kind == Ex::Name && start.type == Tok::Name) {
      if (start.text == "type" && (tok_.type == Tok::Name || tok_.type == Tok::Function)) {
        out_line_ = saved_line;
        type_declaration();
        return "";
      }
      if (start.text == "export" && is_name("type")) {
        out_line_ = saved_line;
        next();
        type_declaration();
        return "";
      }
      if (start.text == "continue") {
        out_line_ = saved_line;
        last = true;
        return continue_statement(start);
      }
    }
    fail(start.line, "Incomplete statement: expected assignment or a function call");
  }

  static bool compound(Tok t) {
    switch (t) {
      case Tok::PlusAssign: case Tok::MinusAssign: case Tok::StarAssign: case Tok::SlashAssign:
      case Tok::SlashSlashAssign: case Tok::PercentAssign: case Tok::CaretAssign: case Tok::DotDotAssign:
        return true;
      default: return false;
    }
  }

  void check_target(const Ex& e, int line) {
    if (e.kind != Ex::Name && e.kind != Ex::Index)
      fail(line, "Assigned expression must be a variable or a field");
    // is_const is set on the bare name alone, so `c.x = 1` is accepted for a const c: the variable
    // is fixed, not the table in it.
    if (e.is_const) fail(line, "Cannot assign to constant '" + e.fname + "'");
  }

  // The text of an assignment target.
  static const std::string& target_text(const Ex& e) { return e.store_text.empty() ? e.text : e.store_text; }

  std::string assignment(Ex first) {
    check_target(first, tok_.line);
    std::string s = target_text(first);
    std::string fname = first.fname;
    int count = 1;
    while (tok_.type == Tok::Comma) {
      next();
      Ex t = suffixed_expr();
      check_target(t, tok_.line);
      s += "," + target_text(t);
      ++count;
    }
    expect(Tok::Assign, "assignment");
    s += emit(tok_, "=");
    next();
    // In `t.f = function() end` the function is recorded as f; a target such as `t[k]` has no name
    // to offer.
    pending_fname_ = count == 1 ? fname : "";
    s += expr_list();
    pending_fname_.clear();
    return s + ";";
  }

  std::string compound_assignment(Ex target, Tok op) {
    check_target(target, tok_.line);
    std::string eq = emit(tok_, "=");
    next();
    Ex rhs = expr();
    // The right side can hold any operator, so it is put in parentheses: `x *= a + b` becomes
    // `x=x*(a+b);`.
    auto combine = [&](const std::string& cur) -> std::string {
      switch (op) {
        case Tok::PlusAssign: return cur + "+(" + rhs.text + ")";
        case Tok::MinusAssign: return cur + "-(" + rhs.text + ")";
        case Tok::StarAssign: return cur + "*(" + rhs.text + ")";
        case Tok::SlashAssign: return cur + "/(" + rhs.text + ")";
        case Tok::PercentAssign: return cur + "%(" + rhs.text + ")";
        case Tok::CaretAssign: return cur + "^(" + rhs.text + ")";
        case Tok::SlashSlashAssign: return "__hv_idiv(" + cur + "," + rhs.text + ")";
        default: return "__hv_s(" + cur + ")..__hv_s(" + rhs.text + ")";
      }
    };
    if (target.kind == Ex::Name) {
      // The target's text may carry the newlines that placed it; the second
      // use of it must not repeat them.
      std::string plain = target.text;
      plain.erase(0, plain.find_first_not_of('\n'));
      return target.text + eq + combine(plain) + ";";
    }
    // Object and key are evaluated once although the field is both read and written: `t[f()] += n`
    // becomes `do local __hv_o,__hv_k=t,__hv_key(f());__hv_o[__hv_k]=__hv_o[__hv_k]+(n) end;`,
    // with one call of f. The `do` keeps the two locals out of the surrounding block.
    return "do local __hv_o,__hv_k=" + target.obj + "," + target.key + ";__hv_o[__hv_k]" + eq +
           combine("__hv_o[__hv_k]") + " end;";
  }

  // ---- types (checked for syntax, dropped) ----------------------------------

  void skip_balanced(Tok open, Tok close) {
    // Expects tok_ on `open`. Only the two given token kinds are counted, so other brackets inside
    // are not matched. At the end of the text expect_match always fails, as that token is not
    // `close`, and this ends the loop.
    Token start = tok_;
    int depth = 0;
    do {
      if (tok_.type == open) ++depth;
      else if (tok_.type == close) --depth;
      else if (tok_.type == Tok::Eof) expect_match(close, open, start.line, start.column);
      next();
    } while (depth > 0);
  }

  void type_declaration() {
    // After `type`: either `function name body` or `Name [<generics>] = Type`.
    if (tok_.type == Tok::Function) {
      Token ftok = tok_;
      next();
      name_token("type function name");
      next();
      // A type function is translated like any other, which checks its syntax, and then its text
      // is dropped. The output line and the function list have to go back too, or line numbers
      // would shift and the list would name functions that the output does not contain.
      int saved = out_line_;
      size_t nfuncs = functions_.size();
      function_body(ftok, false, "");
      out_line_ = saved;
      functions_.resize(nfuncs);
      return;
    }
    name_token("type name");
    next();
    if (tok_.type == Tok::Less) skip_balanced(Tok::Less, Tok::Greater);
    expect(Tok::Assign, "type alias");
    next();
    skip_type();
  }

  // The skipping of types makes no output and leaves out_line_ alone, so the lines a type took up
  // come back as newlines in front of the next token that is written.
  void skip_type() {
    if (tok_.type == Tok::Pipe || tok_.type == Tok::Amp) next();
    skip_simple_type();
    for (;;) {
      if (tok_.type == Tok::Question) {
        next();
      } else if (tok_.type == Tok::Pipe || tok_.type == Tok::Amp) {
        next();
        skip_simple_type();
      } else {
        break;
      }
    }
  }

  void skip_return_type() {
    Nest nest(*this);
    // Parentheses may hold a list of return types or the parameters of a function type; only an
    // arrow after them tells which. `(A) -> (B) -> C` is handled by calling this again after each
    // arrow.
    if (tok_.type == Tok::LParen) {
      skip_balanced(Tok::LParen, Tok::RParen);
      if (tok_.type == Tok::Arrow) {
        next();
        skip_return_type();
      } else {
        while (tok_.type == Tok::Question || tok_.type == Tok::Pipe || tok_.type == Tok::Amp) {
          bool q = tok_.type == Tok::Question;
          next();
          if (!q) skip_simple_type();
        }
      }
      return;
    }
    if (tok_.type == Tok::Ellipsis) {
      next();
      skip_type();
      return;
    }
    skip_type();
  }

  void skip_simple_type() {
    Nest nest(*this);
    switch (tok_.type) {
      case Tok::Nil: case Tok::True: case Tok::False: case Tok::String:
        next();
        return;
      case Tok::LBrace:
        skip_balanced(Tok::LBrace, Tok::RBrace);
        return;
      case Tok::LParen:
        skip_balanced(Tok::LParen, Tok::RParen);
        if (tok_.type == Tok::Arrow) {
          next();
          skip_return_type();
        }
        return;
      case Tok::Less:
        skip_balanced(Tok::Less, Tok::Greater);
        expect(Tok::LParen, "function type");
        skip_balanced(Tok::LParen, Tok::RParen);
        expect(Tok::Arrow, "function type");
        next();
        skip_return_type();
        return;
      case Tok::Ellipsis:
        next();
        skip_type();
        return;
      case Tok::Name: {
        // The operand of typeof is an expression, but it is skipped by its parentheses and not
        // translated.
        if (tok_.text == "typeof" && peek().type == Tok::LParen) {
          next();
          skip_balanced(Tok::LParen, Tok::RParen);
          return;
        }
        next();
        if (tok_.type == Tok::Dot) {
          next();
          name_token("type name");
          next();
        }
        if (tok_.type == Tok::Less) skip_balanced(Tok::Less, Tok::Greater);
        if (tok_.type == Tok::Ellipsis) next();  // generic pack T...
        return;
      }
      default:
        fail(tok_.line, "Expected type, got " + describe(tok_));
    }
  }

  // ---- functions --------------------------------------------------------------

  // After the function name: [<generics>] (params) [: ReturnType] block end.
  std::string function_body(const Token& ftok, bool method, const std::string& name, bool explicit_self = false) {
    if (tok_.type == Tok::Less) skip_balanced(Tok::Less, Tok::Greater);
    expect(Tok::LParen, "function");
    Token open = tok_;
    std::string s = emit(tok_, "(");
    next();
    // The new entry starts with no loops, which hides those around the function from its body.
    funcs_.push_back(Func{});
    open_scope();
    int params = 0;
    bool any = false;
    if (method) {
      // `self` is declared even when the colon form of the output supplies it, so that uses in the
      // body resolve to a local. It counts as a parameter.
      declare("self");
      ++params;
      if (explicit_self) s += "self";
    }
    // Written only if a parameter follows: the explicit form gives `(self,x)` with one and
    // `(self)` without.
    std::string self_sep = explicit_self ? "," : "";
    bool vararg = false;
    while (tok_.type != Tok::RParen) {
      if (any) {
        expect(Tok::Comma, "function parameters");
        s += emit(tok_, ",");
        next();
      }
      any = true;
      if (!self_sep.empty()) {
        s += self_sep;
        self_sep.clear();
      }
      if (tok_.type == Tok::Ellipsis) {
        s += emit(tok_, "...");
        vararg = true;
        next();
        if (tok_.type == Tok::Colon) {
          next();
          skip_type();
        }
        // `...` has to come last; the check for `)` below rejects anything after it.
        break;
      }
      auto [n, lead] = binding("function parameter");
      s += lead + declare(n);
      ++params;
    }
    expect_match(Tok::RParen, Tok::LParen, open.line, open.column);
    s += emit(tok_, ")");
    next();
    if (tok_.type == Tok::Colon) {
      next();
      skip_return_type();
    }
    // Must be set before the body is translated, where a use of `...` looks at it.
    funcs_.back().vararg = vararg;
    // An index and not a reference, because functions in the body append to the same vector. It
    // also puts an outer function before the ones inside it.
    size_t index = functions_.size();
    functions_.push_back({ftok.line, 0, name, params, vararg});
    s += " ";
    s += kCheckpoint;
    s += block(nullptr);
    expect_match(Tok::End, Tok::Function, ftok.line, ftok.column);
    functions_[index].end_line = tok_.line;
    s += emit(tok_, " end");
    next();
    close_scope();
    funcs_.pop_back();
    return s;
  }

  // ---- expressions ----------------------------------------------------------

  std::string expr_list() {
    std::string s = expr().text;
    while (tok_.type == Tok::Comma) {
      s += emit(tok_, ",");
      next();
      s += expr().text;
    }
    return s;
  }

  std::string resolve_name(const std::string& name) {
    // A local wins over everything else. A reserved name that is not a local is looked up as a
    // string key in __hv_G, and other names are written unchanged.
    if (const LocalVar* v = find_local(name)) {
      if (until_check_ && v->after_continue)
        fail(tok_.line, "Local " + name + " used in the repeat..until condition is undefined because continue "
                        "statement on line " + std::to_string(until_check_->continue_line) + " jumps over it");
      return v->emitted;
    }
    if (reserved_name(name)) return "__hv_G[" + quote(name) + "]";
    return name;
  }

  Ex primary_expr() {
    if (tok_.type == Tok::Name) {
      Ex e;
      e.kind = Ex::Name;
      const LocalVar* v = find_local(tok_.text);
      e.is_const = v && v->is_const;
      e.text = at(tok_.line) + resolve_name(tok_.text);
      e.fname = tok_.text;
      next();
      return e;
    }
    if (tok_.type == Tok::LParen) {
      Token open = tok_;
      std::string s = emit(tok_, "(");
      next();
      s += expr().text;
      expect_match(Tok::RParen, Tok::LParen, open.line, open.column);
      s += emit(tok_, ")");
      next();
      // A fresh Ex drops what was known about the inner expression. That is needed for its kind,
      // since parentheses cut a call down to one value; for the other flags it costs at most a
      // helper call.
      Ex e;
      e.text = std::move(s);
      return e;
    }
    fail(tok_.line, "Expected identifier when parsing expression, got " + describe(tok_));
  }

  std::string call_args() {
    // The forms `f"x"` and `f{...}` are written with parentheses, so the result has one shape for
    // the caller.
    if (tok_.type == Tok::String) {
      std::string s = "(" + string_literal(tok_) + ")";
      next();
      return s;
    }
    if (tok_.type == Tok::LBrace) return "(" + table_constructor() + ")";
    Token open = tok_;
    std::string s = emit(tok_, "(");
    next();
    if (tok_.type != Tok::RParen) s += expr_list();
    expect_match(Tok::RParen, Tok::LParen, open.line, open.column);
    s += emit(tok_, ")");
    next();
    return s;
  }

  // Applies suffixes from left to right. Each step but the instantiation builds a new Ex around
  // the text so far, so flags of the inner expression do not carry over: for `a.b.c` the object is
  // `a.b` and the key `"c"`.
  Ex suffixed_expr() {
    Ex e = primary_expr();
    for (;;) {
      switch (tok_.type) {
        case Tok::Dot: {
          next();
          std::string n = name_token("field name");
          Ex r;
          r.kind = Ex::Index;
          r.obj = e.text;
          r.key = quote(n);
          r.fname = n;
          r.text = e.text + (reserved_name(n) ? "[" + quote(n) + "]" : emit(tok_, "." + n));
          next();
          e = std::move(r);
          break;
        }
        case Tok::LBracket: {
          Token open = tok_;
          std::string s = emit(tok_, "[");
          next();
          Ex k = expr();
          expect_match(Tok::RBracket, Tok::LBracket, open.line, open.column);
          Ex r;
          r.kind = Ex::Index;
          r.obj = e.text;
          r.key = k.text;
          std::string close = emit(tok_, "]");
          r.text = e.text + s + k.text + close;
          // Reading keeps the key as it is, while storing goes through __hv_key: `t[k]` when read,
          // `t[__hv_key(k)]=v` when assigned. Only one of the two texts reaches the output, so
          // they can share the same newlines.
          if (!k.plain && !k.is_string) {
            r.key = "__hv_key(" + k.text + ")";
            r.store_text = e.text + s + r.key + close;
          }
          next();
          e = std::move(r);
          break;
        }
        case Tok::Colon: {
          next();
          std::string n = name_token("method name");
          std::string mtext = reserved_name(n) ? "" : emit(tok_, ":" + n);
          next();
          if (tok_.type == Tok::Less && peek().type == Tok::Less) skip_instantiation();
          check_call_line();
          std::string args = call_args();
          Ex r;
          r.kind = Ex::Call;
          // A reserved name cannot follow a colon in the output, so `o:goto(x)` becomes
          // `__hv_mc(o,"goto",x)`.
          if (reserved_name(n)) {
            std::string inner = args.substr(1, args.size() - 2);
            bool empty = inner.find_first_not_of(" \n") == std::string::npos;
            r.text = "__hv_mc(" + e.text + "," + quote(n) + (empty ? inner : "," + inner) + ")";
          } else {
            r.text = e.text + mtext + args;
          }
          e = std::move(r);
          break;
        }
        case Tok::Less: {
          // f<<T>>: an explicit instantiation, checked and dropped. Nothing
          // else can follow an expression with two '<'.
          if (peek().type != Tok::Less) return e;
          skip_instantiation();
          // Without a call after it the instantiated function is a plain value: it can be neither
          // assigned to nor iterated on the direct path.
          if (tok_.type != Tok::LParen && tok_.type != Tok::String && tok_.type != Tok::LBrace) {
            e.kind = Ex::Other;
            e.fname.clear();
          }
          break;
        }
        case Tok::LParen:
        case Tok::String:
        case Tok::LBrace: {
          // Only a parenthesis can also begin a new statement, so a string or table argument may
          // stand on the next line.
          if (tok_.type == Tok::LParen) check_call_line();
          bool iter = e.kind == Ex::Name && (e.fname == "pairs" || e.fname == "ipairs") && !find_local(e.fname);
          Ex r;
          r.kind = Ex::Call;
          r.text = e.text + call_args();
          if (iter) r.fname = "pairs-call";
          e = std::move(r);
          break;
        }
        default:
          return e;
      }
    }
  }

  // << Type {, Type} >> after a function or method name.
  void skip_instantiation() {
    Token open = tok_;
    // Steps over both `<` tokens; the lexer delivers them one by one, as it does the closing pair.
    next();
    next();
    while (tok_.type != Tok::Greater) {
      if (tok_.type == Tok::Ellipsis) {
        next();
        skip_type();
      } else {
        skip_type();
      }
      if (tok_.type != Tok::Comma) break;
      next();
    }
    expect_match(Tok::Greater, Tok::Less, open.line, open.column);
    next();
    expect_match(Tok::Greater, Tok::Less, open.line, open.column);
    next();
  }

  void check_call_line() {
    // Compares with the line where the previous token ended, not where it began, so a token that
    // spans several lines may be followed by its call on its last line.
    if (tok_.line != prev_end_line_)
      fail(tok_.line, "Ambiguous syntax: this looks like an argument list for a function call, but could also be a "
                      "start of new statement; use ';' to separate statements");
  }

  std::string string_literal(const Token& t) {
    std::string s = at(t.line);
    int breaks = t.end_line - t.line;
    s += '"';
    for (unsigned char c : t.text) {
      // As many line breaks as the literal spans in the source are written
      // as breaks, so the lines after it keep their numbers.
      if (c == '\n' && breaks > 0) {
        s += "\\\n";
        --breaks;
        ++out_line_;
      } else {
        append_escaped(s, c);
      }
    }
    s += '"';
    return s;
  }

  // A constructor's entries keep their order of evaluation; what differs is
  // which value a key keeps when the constructor names it twice. Luau
  // stores keyed entries as it meets them (the last one stays) and list
  // items at the end (they replace keyed entries of the same index). The
  // runtime fills constant entries in first, from a template, so such
  // entries are rewritten: repeated keys get values that are not constant,
  // and a keyed entry that a list item replaces stores nothing.
  struct Entry {
    std::string key;    // "[k]=" or "name=" with its placing newlines; empty for a list item
    std::string value;
    std::string after;  // the separator that follows, if any
    std::string ident;  // a constant key as "s:text" or "n:number"; empty otherwise
  };

  std::string table_constructor() {
    // A function inside the table must not take the name meant for the table itself.
    pending_fname_.clear();
    Token open = tok_;
    std::string s = emit(tok_, "{");
    next();
    std::vector<Entry> entries;
    while (tok_.type != Tok::RBrace) {
      Entry en;
      if (tok_.type == Tok::LBracket) {
        Token lb = tok_;
        std::string k = emit(tok_, "[");
        next();
        Ex key = expr();
        k += key.plain || key.is_string ? key.text : "__hv_key(" + key.text + ")";
        if (key.lit == 1) en.ident = "s:" + key.lit_value;
        // Built from the value and not the spelling, so `1` and `0x1` count as the same key.
        if (key.lit == 2) en.ident = "n:" + number_text(key.lit_number);
        expect_match(Tok::RBracket, Tok::LBracket, lb.line, lb.column);
        k += emit(tok_, "]");
        next();
        expect(Tok::Assign, "table field");
        k += emit(tok_, "=");
        next();
        en.key = std::move(k);
        en.value = expr().text;
      } else if (tok_.type == Tok::Name && peek().type == Tok::Assign) {
        std::string n = tok_.text;
        std::string k = reserved_name(n) ? emit(tok_, "[" + quote(n) + "]") : emit(tok_, n);
        next();
        k += emit(tok_, "=");
        next();
        pending_fname_ = n;
        en.key = std::move(k);
        en.ident = "s:" + n;
        en.value = expr().text;
        pending_fname_.clear();
      } else {
        en.value = expr().text;
      }
      bool more = tok_.type == Tok::Comma || tok_.type == Tok::Semicolon;
      if (more) {
        // Both separators, `,` and `;`, become a comma.
        en.after = emit(tok_, ",");
        next();
      }
      entries.push_back(std::move(en));
      if (!more) break;
    }
    expect_match(Tok::RBrace, Tok::LBrace, open.line, open.column);

    // Indexes that list items fill (a last item that gives several values
    // fills at least its own, unless it gives none), and keys given twice.
    int certain = 0;
    std::unordered_map<std::string, int> keyed;
    for (const Entry& en : entries) {
      if (en.key.empty()) ++certain;
      else if (!en.ident.empty()) ++keyed[en.ident];
    }
    for (Entry& en : entries) {
      if (en.key.empty() || en.ident.empty()) continue;
      // In `{[1]="a", "b"}` there is one list item, so certain is 1 and the key 1 is listed; the
      // entry becomes `[__hv_drop(1,"a")]=nil`. Text keys and keys above the count are left to the
      // test for repeats.
      bool listed = false;
      if (en.ident.starts_with("n:"))
        for (int i = 1; i <= certain && !listed; ++i) listed = en.ident == "n:" + std::to_string(i);
      if (listed) {
        // "[k]=v" becomes "[__hv_drop(k,v)]=nil": both still evaluated, on
        // their lines.
        size_t close = en.key.rfind(']');
        std::string k = en.key.substr(0, close);
        std::string breaks = en.key.substr(close + 1);
        breaks.pop_back();  // the '='
        size_t bracket = k.find('[');
        en.key = k.substr(0, bracket) + "[__hv_drop(" + k.substr(bracket + 1) + "," + breaks + en.value + ")]=";
        en.value = "nil";
      } else if (keyed[en.ident] > 1) {
        // In `{a=1, ["a"]=2}` both keys have the ident "s:a" and a count of 2, so both values are
        // wrapped and the entries are stored in written order.
        en.value = "__hv_id(" + en.value + ")";
      }
    }
    for (const Entry& en : entries) s += en.key + en.value + en.after;
    s += emit(tok_, "}");
    next();
    return s;
  }

  Ex interpolated() {
    Ex e;
    e.truthy = true;
    e.is_string = true;
    if (tok_.type == Tok::InterpSimple) {
      e.text = string_literal(tok_);
      next();
      return e;
    }
    std::vector<std::string> parts;
    if (!tok_.text.empty()) parts.push_back(string_literal(tok_));
    next();
    for (;;) {
      // A further piece of text where an expression should start means the braces were empty.
      if (tok_.type == Tok::InterpMid || tok_.type == Tok::InterpEnd)
        fail(tok_.line, "Malformed interpolated string; expected expression inside '{}'");
      Ex v = expr();
      // A part known to be a string is a literal or is already in parentheses, so it can stand
      // next to `..` as it is.
      parts.push_back(v.is_string ? v.text : "__hv_t(" + v.text + ")");
      if (tok_.type == Tok::InterpMid) {
        if (!tok_.text.empty()) parts.push_back(string_literal(tok_));
        next();
        continue;
      }
      if (tok_.type == Tok::InterpEnd) {
        if (!tok_.text.empty()) parts.push_back(string_literal(tok_));
        next();
        break;
      }
      fail(tok_.line, "Malformed interpolated string; did you forget to add a '}'?");
    }
    std::string s = "(";
    for (size_t i = 0; i < parts.size(); ++i) {
      if (i) s += "..";
      s += parts[i];
    }
    if (parts.size() == 1) s += "..\"\"";
    e.text = s + ")";
    return e;
  }

  Ex if_expression() {
    Token iftok = tok_;
    std::string lead = at(iftok.line);
    next();
    struct Branch {
      std::string cond, value;
      bool truthy;
    };
    std::vector<Branch> branches;
    Ex c = expr();
    expect(Tok::Then, "if then else expression");
    next();
    Ex v = expr();
    branches.push_back({c.text, v.text, v.truthy});
    while (tok_.type == Tok::Elseif) {
      next();
      Ex c2 = expr();
      expect(Tok::Then, "if then else expression");
      next();
      Ex v2 = expr();
      branches.push_back({c2.text, v2.text, v2.truthy});
    }
    expect(Tok::Else, "if then else expression");
    next();
    Ex last = expr();
    // `c and v or w` gives w when v is nil or false, although c holds. So `if a then b else c`
    // becomes `__hv_un((a) and __hv_w(b) or (c))`, while branches known to be truthy need only the
    // plain chain. The short circuit evaluates just the chosen value either way.
    bool wrap = false;
    for (auto& b : branches) wrap = wrap || !b.truthy;
    std::string s;
    for (auto& b : branches)
      s += "(" + b.cond + ") and " + (wrap && !b.truthy ? "__hv_w(" + b.value + ")" : "(" + b.value + ")") + " or ";
    s += "(" + last.text + ")";
    Ex e;
    e.text = lead + (wrap ? "__hv_un(" + s + ")" : "(" + s + ")");
    e.truthy = last.truthy;
    for (auto& b : branches) e.truthy = e.truthy && b.truthy;
    return e;
  }

  Ex simple_expr() {
    Ex e;
    switch (tok_.type) {
      case Tok::Number:
        e.text = emit(tok_, lua_number_literal(tok_.number));
        e.truthy = e.plain = true;
        e.lit = 2;
        e.lit_number = tok_.number;
        e.key = number_text(tok_.number);  // its Luau text, for ..
        e.fname = "number";
        next();
        break;
      case Tok::String:
        e.text = string_literal(tok_);
        e.truthy = e.is_string = e.plain = true;
        e.lit = 1;
        e.lit_value = tok_.text;
        next();
        break;
      case Tok::InterpSimple:
      case Tok::InterpBegin:
        e = interpolated();
        break;
      case Tok::Nil:
        e.text = emit(tok_, "nil");
        e.plain = true;
        next();
        break;
      case Tok::True:
        e.text = emit(tok_, "true");
        e.truthy = e.plain = true;
        next();
        break;
      case Tok::False:
        e.text = emit(tok_, "false");
        e.plain = true;
        next();
        break;
      case Tok::Ellipsis:
        // Looks at the innermost function, so a closure cannot use the `...` of the function
        // around it.
        if (!funcs_.back().vararg) fail(tok_.line, "Cannot use '...' outside of a vararg function");
        e.text = emit(tok_, "...");
        e.kind = Ex::Vararg;
        next();
        break;
      case Tok::LBrace:
        e.text = table_constructor();
        e.truthy = true;
        break;
      case Tok::At:
        skip_attributes();
        if (tok_.type != Tok::Function)
          fail(tok_.line, "Expected 'function' declaration after attribute, but got " + describe(tok_) + " instead");
        [[fallthrough]];
      case Tok::Function: {
        Token ftok = tok_;
        // Taken and cleared before the body is translated, so that functions inside do not get the
        // same name. The clear is needed because a moved-from string has no guaranteed content.
        std::string name = std::move(pending_fname_);
        pending_fname_.clear();
        e.text = emit(tok_, "function");
        next();
        e.text += function_body(ftok, false, name);
        e.truthy = true;
        break;
      }
      case Tok::If:
        e = if_expression();
        break;
      default:
        // In `local x = g(function() end)` the function is an argument and must not be recorded as
        // x.
        pending_fname_.clear();
        e = suffixed_expr();
        break;
    }
    while (tok_.type == Tok::ColonColon) {
      next();
      skip_type();
      // A cast yields one value, but a call or `...` can give several; with the type gone,
      // parentheses do the cutting.
      if (e.kind == Ex::Call || e.kind == Ex::Vararg) e.text = "(" + e.text + ")";
      e.kind = Ex::Other;
    }
    return e;
  }

  static int left_prec(Tok t) {
    // Higher numbers bind tighter, and 0 means the token is no binary operator. Unary operators
    // read their operand with limit 8, between `*` and `^`: `-a^b` negates the power, while `-a*b`
    // multiplies the negated a.
    switch (t) {
      case Tok::Or: return 1;
      case Tok::And: return 2;
      case Tok::Less: case Tok::Greater: case Tok::LessEq: case Tok::GreaterEq: case Tok::NotEq: case Tok::EqEq:
        return 3;
      case Tok::DotDot: return 5;
      case Tok::Plus: case Tok::Minus: return 6;
      case Tok::Star: case Tok::Slash: case Tok::SlashSlash: case Tok::Percent: return 7;
      case Tok::Caret: return 10;
      default: return 0;
    }
  }
  static int right_prec(Tok t) {
    // A right side one lower than the left makes the operator group to the right: in `a..b..c` the
    // second `..` has 5, above the limit of 4, and joins the right operand. With equal numbers, as
    // for `+`, it goes back to the loop on the left.
    if (t == Tok::DotDot) return 4;
    if (t == Tok::Caret) return 9;
    return left_prec(t);
  }

  static std::string concat_operand(const Ex& e) {
    if (e.is_string) return e.text;
    if (e.fname == "number" && e.kind == Ex::Other && !e.key.empty()) {
      // A number literal: its Luau text, spelled as a string.
      std::string lead = e.text.substr(0, e.text.find_first_not_of('\n'));
      return lead + quote(e.key);
    }
    return "__hv_s(" + e.text + ")";
  }

  Ex binary(Ex a, Tok op, Ex b) {
    Ex r;
    switch (op) {
      case Tok::DotDot: {
        r.kind = Ex::Concat;
        r.is_string = r.truthy = true;
        if (a.kind == Ex::Concat) r.parts = std::move(a.parts);
        else r.parts.push_back(concat_operand(a));
        // The operator groups to the right, so for `a..b..c` the right operand arrives as a Concat
        // and its parts are taken over, giving one flat list.
        if (b.kind == Ex::Concat) {
          for (auto& p : b.parts) r.parts.push_back(std::move(p));
        } else {
          r.parts.push_back(concat_operand(b));
        }
        std::string s = "(";
        for (size_t i = 0; i < r.parts.size(); ++i) {
          if (i) s += "..";
          s += r.parts[i];
        }
        r.text = s + ")";
        return r;
      }
      case Tok::SlashSlash:
        r.text = "__hv_idiv(" + a.text + "," + b.text + ")";
        return r;
      case Tok::EqEq:
      case Tok::NotEq:
        // The runtime takes an object to equal itself without asking its
        // __eq; Luau asks. Only a comparison with a plain value skips that.
        if (!a.plain && !a.is_string && !b.plain && !b.is_string) {
          r.plain = true;
          r.text = (op == Tok::NotEq ? "(not __hv_eq(" : "__hv_eq(") + a.text + "," + b.text +
                   (op == Tok::NotEq ? "))" : ")");
          return r;
        }
        break;
      default:
        break;
    }
    const char* o = "";
    switch (op) {
      case Tok::Or: o = " or "; break;
      case Tok::And: o = " and "; break;
      case Tok::Less: o = "<"; break;
      case Tok::Greater: o = ">"; break;
      case Tok::LessEq: o = "<="; break;
      case Tok::GreaterEq: o = ">="; break;
      case Tok::NotEq: o = "~="; break;
      case Tok::EqEq: o = "=="; break;
      case Tok::Plus: o = "+"; break;
      case Tok::Minus: o = "-"; break;
      case Tok::Star: o = "*"; break;
      case Tok::Slash: o = "/"; break;
      case Tok::Percent: o = "%"; break;
      case Tok::Caret: o = "^"; break;
      default: break;
    }
    // Precedence climbing hands over operands that bind at least as tightly
    // as `op` (grouping parentheses stay in their text), so the operator
    // needs no parentheses of its own. Adding them would nest a long chain
    // such as `a + b + c + ...` beyond what the runtime's compiler accepts,
    // and appending in place keeps such a chain linear to build.
    r.text = std::move(a.text);
    r.text += o;
    r.text += b.text;
    // `or` gives a truthy result if either side is truthy, `and` only if both are. Either side can
    // be the result, so plain needs both.
    if (op == Tok::Or) r.truthy = a.truthy || b.truthy;
    if (op == Tok::And) r.truthy = a.truthy && b.truthy;
    if (op == Tok::Or || op == Tok::And) r.plain = (a.plain || a.is_string) && (b.plain || b.is_string);
    else if (left_prec(op) == 3) r.plain = true;  // comparisons give booleans
    return r;
  }

  // Reads an operand and then the operators that bind tighter than `limit`. In `a+b*c` the right
  // side of `+` runs with limit 6 and takes `*` at 7; in `a*b+c` the right side of `*` runs with
  // limit 7 and leaves `+` to its caller.
  Ex sub_expr(int limit) {
    Nest nest(*this);
    Ex e;
    if (tok_.type == Tok::Not || tok_.type == Tok::Minus || tok_.type == Tok::Hash) {
      Tok op = tok_.type;
      // The parentheses keep two minus signs from meeting as `--`, which starts a comment in Lua:
      // `- -x` becomes `(-(-x))`. They also make the result a unit for whatever operator comes
      // next.
      std::string lead = emit(tok_, op == Tok::Not ? "(not " : op == Tok::Minus ? "(-" : "__hv_len(");
      next();
      Ex v = sub_expr(8);
      e.text = lead + v.text + ")";
      // not gives a boolean; # a number (a __len giving anything else fails).
      e.plain = op != Tok::Minus;
      // A negated number still counts as a literal, which a step of -1 and a table key such as
      // `[-1]` depend on.
      if (op == Tok::Minus && v.lit == 2) {
        e.lit = 2;
        e.lit_number = -v.lit_number;
        e.plain = true;
      }
    } else {
      e = simple_expr();
    }
    for (;;) {
      Tok op = tok_.type;
      int lp = left_prec(op);
      if (lp == 0 || lp <= limit) break;
      next();
      Ex rhs = sub_expr(right_prec(op));
      e = binary(std::move(e), op, std::move(rhs));
    }
    return e;
  }

  Ex expr() { return sub_expr(0); }

  Lexer lex_;
  Token tok_;
  std::optional<Token> ahead_;
  // Line on which the token before tok_ ended.
  int prev_end_line_ = 1;
  // Line the output has reached. It starts at 1, which holds because the header of the chunk has
  // no line break.
  int out_line_ = 1;
  int labels_ = 0;
  // One count for blocks, expressions and types together, since they share the call stack.
  int depth_ = 0;
  // Name offered to the next function expression if that is the whole value; empty when there is
  // none.
  std::string pending_fname_;
  const Loop* until_check_ = nullptr;
  // Goes together with visible_: a name listed here has one entry on its stack there, and
  // declare() and close_scope() change both.
  std::vector<std::vector<std::string>> scopes_;  // names declared in each open scope
  std::unordered_map<std::string, std::vector<LocalVar>> visible_;
  // Functions being translated, the innermost last. The chunk is at the bottom, so back() is valid
  // throughout.
  std::vector<Func> funcs_;
  // Finished and open functions in the order they begin in the source, with the chunk first.
  std::vector<FunctionInfo> functions_;
};

}  // namespace

// Gives either the whole translation or the first syntax error, with no partial output. Only
// Failure is caught, so other exceptions, such as running out of memory, pass to the caller.
std::expected<Translation, SyntaxError> translate(std::string_view source) {
  try {
    Translator t(source);
    return t.run();
  } catch (const Failure& f) {
    return std::unexpected(f.error);
  }
}

}  // namespace hv::luau
