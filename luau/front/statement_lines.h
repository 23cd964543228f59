#pragma once
// Where the statements of a chunk lie, line by line. Tools that add
// statements of their own between the lines of a script (the debugger's
// instrumentation) read it so that what they add never lands inside a
// string, a comment or a statement that spans several lines, and never
// after a block's closing return.

#include <optional>
#include <string_view>
#include <vector>

namespace hv::luau {

struct StatementLines {
  // Every vector is indexed by line number, 1 to lines + 1, where lines + 1
  // stands for the end of the text; index 0 is unused. Lines are counted as
  // the lexer counts them: a line feed ends a line.

  // open[k]: a statement may stand at the start of line k. That point lies
  // outside every token and comment, between two statements of one block,
  // or before the end of a block whose last statement is not a return,
  // break or continue.
  std::vector<char> open;
  // For a statement whose first token is the first token of line k (and k
  // is open): the first open line after that statement in its own block, or
  // 0 when the block offers none.
  std::vector<int> after;
  // For a function statement (`function name` or `local function name`)
  // whose first token is the first of line k: the first open line inside
  // its body, or 0 when the body offers none.
  std::vector<int> body;
};

// Nothing when the source does not lex or parse as Luau.
std::optional<StatementLines> statement_lines(std::string_view source);

}  // namespace hv::luau
