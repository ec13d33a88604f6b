#include "import/matpower_case.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "import/matpower_code.h"
#include "import/matpower_lexer.h"
#include "import/matpower_rows.h"
#include "input/token_reader.h"
#include "model/error.h"

namespace windflow {
namespace {

bool number_value(const Lexeme& t, double& value) {
  if (!t.converted) return parse_decimal(t.text, value);
  value = t.value;
  return true;
}

bool is_punct(const Lexeme& t, char p) { return t.kind == Kind::kPunct && t.text[0] == p; }
bool is_name(const Lexeme& t, const char* name) { return t.kind == Kind::kName && t.text == name; }

// The keywords that open a block closed by end, and the ends Octave also takes.
bool opens_block(const Lexeme& t) {
  for (const char* k : {"if", "for", "parfor", "while", "switch", "try", "spmd"})
    if (is_name(t, k)) return true;
  return false;
}
bool closes_block(const Lexeme& t) {
  for (const char* k : {"end", "endif", "endfor", "endparfor", "endwhile", "endswitch", "end_try_catch", "endspmd"})
    if (is_name(t, k)) return true;
  return false;
}

// Runs the file as its tokens pass: literal assignments and the unit
// conversions after them, in order, and the blocks under a flag that MATLAB
// would take.  A matrix's numbers go straight into its value; with `rows`,
// the rows of mpc.bus, mpc.gen and mpc.branch go straight into the case
// model instead, and the first statement of code that names a field of mpc
// stops the run.
class Parser {
 public:
  Parser(MatpowerLexer& lexer, std::string_view text, const std::string& path, ModelRows* rows)
      : lexer_(lexer), text_(text), path_(path), rows_(rows) {}

  // `applied` gets the lines of the conversions.  Nothing where code stops
  // a run into the model.
  std::optional<Workspace> run(std::vector<long long>& applied) {
    Workspace w;
    std::vector<long long> open_blocks;  // the lines of the if blocks taken, inmost last
    while (peek().kind != Kind::kEnd) {
      if (peek().kind == Kind::kNewline || is_punct(peek(), ';') || is_punct(peek(), ',')) {
        advance();
        continue;
      }
      const Lexeme first = peek();
      if (is_name(first, "function")) {
        function_line();
        continue;
      }
      if (!open_blocks.empty() && closes_block(first) && ends_block_line(1)) {
        advance();
        open_blocks.pop_back();
        continue;
      }
      if (is_name(first, "end") && ends_statement(1)) {
        advance();
        continue;
      }
      if (is_name(first, "if") && flag_line()) {
        if (if_block(w)) open_blocks.push_back(first.line);
        continue;
      }
      if (!open_blocks.empty() && (is_name(first, "else") || is_name(first, "elseif"))) {
        // The part taken ends here; what follows up to the end is not run.
        skip_block(open_blocks.back(), false);
        open_blocks.pop_back();
        continue;
      }
      if (first.kind == Kind::kName && first.text.rfind("mpc.", 0) == 0 && is_punct(at(1), '=')) {
        const std::string name(first.text);
        advance();
        advance();
        Value value = literal(first.line, rows_ ? matrix_of(name) : Matrix::kOther);
        if (is_punct(peek(), ';')) advance();
        if (!ends_statement(0)) refuse(first.line);
        if (w.fields.count(name)) case_error(path_, first.line, name + " is assigned a second time");
        w.fields[name] = std::move(value);
        continue;
      }
      const std::vector<Token> statement = statement_tokens();
      if (rows_ && names_a_field(statement)) return std::nullopt;  // the code needs the matrices whole
      if (!run_statement(statement, 0, statement.size(), w, path_)) refuse(first.line);
      // A conversion changes a field of mpc; names bound and numbers defined only serve one.
      if (first.kind == Kind::kName && first.text.rfind("mpc.", 0) == 0) applied.push_back(first.line);
    }
    if (!open_blocks.empty()) case_error(path_, open_blocks.back(), "an if block without its end");
    return w;
  }

 private:
  // The token `ahead` places on (0: the next one); the end again and again
  // past it.
  const Lexeme& at(std::size_t ahead) {
    while (count_ <= ahead) {
      ahead_[(head_ + count_) % ahead_.size()] = lexer_.next();
      ++count_;
    }
    return ahead_[(head_ + ahead) % ahead_.size()];
  }
  const Lexeme& peek() { return at(0); }
  void advance() {
    at(0);
    head_ = (head_ + 1) % ahead_.size();
    --count_;
  }

  bool ends_statement(std::size_t ahead) {
    const Lexeme& t = at(ahead);
    return t.kind == Kind::kNewline || t.kind == Kind::kEnd || is_punct(t, ',');
  }
  bool ends_block_line(std::size_t ahead) { return ends_statement(ahead) || is_punct(at(ahead), ';'); }

  // The tokens of a statement of code up to its end: a line end, or ; or ,
  // outside brackets.
  std::vector<Token> statement_tokens() {
    std::vector<Token> out;
    int depth = 0;
    for (;; advance()) {
      const Lexeme& t = peek();
      if (t.kind == Kind::kNewline || t.kind == Kind::kEnd) break;
      if (t.kind == Kind::kPunct) {
        const char p = t.text[0];
        if (p == '(' || p == '[' || p == '{') ++depth;
        if ((p == ')' || p == ']' || p == '}') && depth > 0) --depth;
        if (depth == 0 && (p == ';' || p == ',')) break;
      }
      out.push_back(owned(t));
    }
    return out;
  }

  static bool names_a_field(const std::vector<Token>& statement) {
    for (const Token& t : statement)
      if (t.kind == Kind::kName && t.text.rfind("mpc.", 0) == 0) return true;
    return false;
  }

  [[noreturn]] void refuse(long long line) const {
    case_error(path_, line,
               std::string("not a literal assignment, nor a unit conversion of a column that windflow-import "
                           "runs (a column of a matrix multiplied or divided by a number): ") +
                   kSaveAsLiteral);
  }

  // function mpc = name   (version 2; version 1 returns several matrices)
  void function_line() {
    const long long line = peek().line;
    advance();
    if (peek().kind != Kind::kName || !is_punct(at(1), '=') || at(2).kind != Kind::kName)
      case_error(path_, line, "only MATPOWER version 2 case files (function mpc = name) can be read");
    advance();
    advance();
    advance();
    if (is_punct(peek(), '(') && is_punct(at(1), ')')) {
      advance();
      advance();
    }
    if (!ends_statement(0))
      case_error(path_, line, "only MATPOWER version 2 case files (function mpc = name) can be read");
  }

  // if FLAG, or elseif FLAG, where FLAG is a number or a scalar the file
  // has set: any other condition is code that is not run.
  bool flag_line() {
    const Lexeme& flag = at(1);
    return (flag.kind == Kind::kNumber || flag.kind == Kind::kName) && ends_block_line(2);
  }
  bool flag_value(const Workspace& w) {
    const Lexeme& flag = at(1);
    double value = 0.0;
    if (flag.kind == Kind::kNumber) {
      if (!parse_decimal(flag.text, value)) refuse(flag.line);
    } else {
      const auto it = w.variables.find(std::string(flag.text));
      if (it == w.variables.end()) refuse(flag.line);
      value = it->second;
    }
    advance();
    advance();
    return value != 0.0;
  }

  // At if FLAG: true where the part under the flag is taken (its statements
  // follow), after skipping to the else or elseif taken where the flag is 0.
  bool if_block(const Workspace& w) {
    const long long line = peek().line;
    if (flag_value(w)) return true;
    for (;;) {
      const Lexeme stop = skip_block(line, true);
      if (closes_block(stop)) return false;
      if (is_name(stop, "else")) return true;
      if (!flag_line()) refuse(stop.line);  // elseif of a condition not run
      if (flag_value(w)) return true;
    }
  }

  // Skips the statements of a block up to its end (or, where `to_else`, an
  // else or elseif of its own), block keywords inside counted; returns that
  // keyword, past it but for elseif.  An end within brackets is an index.
  Lexeme skip_block(long long if_line, bool to_else) {
    int depth = 0;
    int brackets = 0;
    bool statement_start = false;
    for (;;) {
      const Lexeme t = peek();
      if (t.kind == Kind::kEnd) case_error(path_, if_line, "an if block without its end");
      if (t.kind == Kind::kNewline || (brackets == 0 && (is_punct(t, ';') || is_punct(t, ',')))) {
        statement_start = true;
        advance();
        continue;
      }
      if (t.kind == Kind::kPunct) {
        const char p = t.text[0];
        if (p == '(' || p == '[' || p == '{') ++brackets;
        if ((p == ')' || p == ']' || p == '}') && brackets > 0) --brackets;
      }
      if (statement_start && brackets == 0) {
        if (opens_block(t)) {
          ++depth;
        } else if (closes_block(t)) {
          if (depth-- == 0) {
            advance();
            return t;
          }
        } else if (to_else && depth == 0 && is_name(t, "else")) {
          advance();
          return t;
        } else if (to_else && depth == 0 && is_name(t, "elseif")) {
          return t;
        }
      }
      statement_start = false;
      advance();
    }
  }

  bool number_of(const Lexeme& t, double& value) {
    if (t.kind == Kind::kNumber) {
      if (!number_value(t, value)) case_error(path_, t.line, "not a number: " + shown(std::string(t.text)));
      return true;
    }
    if (t.kind == Kind::kName) {
      if (t.text == "Inf" || t.text == "inf") value = HUGE_VAL;
      else if (t.text == "NaN" || t.text == "nan") value = NAN;
      else return false;
      return true;
    }
    if (t.kind == Kind::kPunct && (t.text[0] == '-' || t.text[0] == '+')) {
      const Lexeme& after = at(1);
      const bool minus = t.text[0] == '-';
      if (after.kind == Kind::kName && (after.text == "Inf" || after.text == "inf")) {
        value = minus ? -HUGE_VAL : HUGE_VAL;
        advance();
        return true;
      }
      // Outside brackets a sign is a token of its own: mpc.x = -5;
      if (after.kind == Kind::kNumber && after.text[0] != '-' && after.text[0] != '+') {
        if (!number_value(after, value)) case_error(path_, t.line, "not a number: " + shown(std::string(after.text)));
        if (minus) value = -value;
        advance();
        return true;
      }
    }
    return false;
  }

  Value literal(long long line, Matrix target) {
    Value v;
    v.line = line;
    const Lexeme t = peek();
    if (t.kind == Kind::kString) {
      v.kind = Value::kString;
      v.text = string_value(t);
      advance();
    } else if (number_of(t, v.number)) {
      v.kind = Value::kNumber;
      advance();
    } else if (is_punct(t, '[')) {
      v.kind = Value::kMatrix;
      advance();
      matrix(v, target);
    } else if (is_punct(t, '{')) {
      v.kind = Value::kCells;
      advance();
      cells(v);
    } else {
      refuse(line);
    }
    return v;
  }

  // A field of a matrix that starts as a number and goes on in letters (a
  // typo, 0.O6 for 0.06): the whole field, up to the blank or comma after it.
  std::string field_from(const Lexeme& number) const {
    std::size_t k = static_cast<std::size_t>(number.text.data() - text_.data());
    const std::size_t start = k;
    while (k < text_.size() && std::string_view(" \t\r\n,;]}%").find(text_[k]) == std::string_view::npos) ++k;
    return std::string(text_.substr(start, k - start));
  }
  bool joined_to_a_name(const Lexeme& number) const {
    const std::size_t end = static_cast<std::size_t>(number.text.data() - text_.data()) + number.text.size();
    return end < text_.size() && (std::isalpha(static_cast<unsigned char>(text_[end])) || text_[end] == '_');
  }

  [[noreturn]] void row_mismatch(long long line, std::size_t values, const char* where, std::size_t others) const {
    case_error(path_, line,
               "a matrix row of " + std::to_string(values) + " values where the rows " + where + " have " +
                   std::to_string(others));
  }

  // Room for the rows of a matrix, as many as there are lines up to the
  // next ] of the text (a guess: a comment may hold one).
  void reserve_rows(Value& v, Matrix target) {
    const std::size_t here = lexer_.offset();
    const std::size_t close = std::min(text_.find(']', here), text_.size());
    const auto rows = static_cast<std::size_t>(std::count(text_.begin() + here, text_.begin() + close, '\n')) + 2;
    if (target == Matrix::kOther) v.values.reserve(v.columns * rows);
    else rows_->reserve(target, rows);
    v.row_lines.reserve(rows);
  }

  // A matrix's rows into its value, or those of the model's into the model
  // (`target`), where only the row being read is kept.
  void matrix(Value& v, Matrix target) {
    std::size_t in_row = 0;  // values of the row being read
    long long row_line = 0;   // where its first value stands
    // The second row differs from the first: the odd one of the two is told
    // by the row after them, so that a comma typed into the first row for a
    // point (0,06) is named at its own line.
    bool second_differs = false;
    bool decided = false;
    std::size_t second_values = 0;
    long long second_line = 0;
    auto end_row = [&]() {
      if (in_row == 0) return;
      if (v.rows() == 0) {
        v.columns = in_row;
        reserve_rows(v, target);
      } else if (second_differs) {
        decided = true;
        if (in_row == second_values) row_mismatch(v.row_lines.front(), v.columns, "below", in_row);
        row_mismatch(second_line, second_values, "above", v.columns);
      } else if (in_row != v.columns) {
        if (v.rows() != 1) row_mismatch(row_line, in_row, "above", v.columns);
        second_differs = true;
        second_values = in_row;
        second_line = row_line;
        v.values.resize(target == Matrix::kOther ? v.columns : 0);
        in_row = 0;
        return;
      }
      v.row_lines.push_back(row_line);
      in_row = 0;
      if (target == Matrix::kOther) return;
      rows_->take(target, v.values.data(), v.columns, row_line);
      v.values.clear();
    };
    try {
      for (;;) {
        if (count_ == 0 && lexer_.matrix_numbers(v.values, in_row, row_line) == MatpowerLexer::Step::kRowEnd) {
          end_row();
          continue;
        }
        double value = 0.0;
        const Lexeme t = peek();
        if (t.kind == Kind::kEnd) case_error(path_, v.line, "a matrix without its closing ]");
        if (is_punct(t, ']')) {
          end_row();
          decided = true;
          if (second_differs) row_mismatch(second_line, second_values, "above", v.columns);
          advance();
          return;
        }
        if (t.kind == Kind::kNewline || is_punct(t, ';')) {
          end_row();
          advance();
          continue;
        }
        if (is_punct(t, ',')) {
          advance();
          continue;
        }
        // A value with letters and digits in it is a number mistyped (0.O6, O.06, l.05).
        const bool mistyped = t.kind == Kind::kNumber ? joined_to_a_name(t)
                              : t.kind == Kind::kName && field_from(t).find_first_of("0123456789") != std::string::npos;
        if (mistyped)
          case_error(path_, t.line,
                     "column " + std::to_string(in_row + 1) + " (" + shown(field_from(t)) + ") is not a number");
        if (!number_of(t, value)) {
          if (t.kind == Kind::kPunct) case_error(path_, t.line, "not a number in a matrix: " + shown(std::string(t.text)));
          refuse(t.line);
        }
        if (in_row == 0) row_line = t.line;
        v.values.push_back(value);
        ++in_row;
        advance();
      }
    } catch (const Error&) {
      // The row after the two tells only where it is whole; else the second
      // is named, as the first fault.
      if (second_differs && !decided) row_mismatch(second_line, second_values, "above", v.columns);
      throw;
    }
  }

  void cells(Value& v) {
    for (;;) {
      const Lexeme t = peek();
      if (t.kind == Kind::kEnd) case_error(path_, v.line, "a cell array without its closing }");
      if (is_punct(t, '}')) {
        advance();
        return;
      }
      if (t.kind != Kind::kNewline && !is_punct(t, ';') && !is_punct(t, ',')) {
        if (t.kind == Kind::kString) {
          v.cells.push_back(string_value(t));
        } else {
          double ignored = 0.0;
          if (!number_of(t, ignored)) refuse(t.line);
          v.cells.push_back("");
        }
      }
      advance();
    }
  }

  MatpowerLexer& lexer_;
  std::string_view text_;
  const std::string& path_;
  ModelRows* rows_;
  std::array<Lexeme, 4> ahead_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

// Reads the case, the model's rows taken as they pass (`direct`) or from
// the matrices after the whole file.  False where a direct read meets code
// after the data, which needs the matrices whole.
bool read_case(const std::string& text, const std::string& path, bool direct, PowerCase& c) {
  MatpowerLexer lexer(text, path);
  try {
    ModelRows rows(c, path);
    std::vector<long long> applied;
    const std::optional<Workspace> w = Parser(lexer, text, path, direct ? &rows : nullptr).run(applied);
    if (!w) return false;
    if (!direct) rows.take_all(w->fields);
    finish_case(c, w->fields, applied, rows, path);
    return true;
  } catch (const Error&) {
    lexer.check_rest();  // a fault in the tokens is told first, wherever it stands
    throw;
  }
}

}  // namespace

bool looks_like_matpower(const std::string& text) { return text.find("mpc.") != std::string::npos; }

PowerCase read_matpower_case(const std::string& text, const std::string& path) {
  PowerCase c;
  if (read_case(text, path, true, c)) return c;
  PowerCase with_code;
  read_case(text, path, false, with_code);
  return with_code;
}

}  // namespace windflow
