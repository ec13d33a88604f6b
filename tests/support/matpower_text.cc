/*
 * Edits the text of a MATPOWER case for the tests. matrix_of splits it into the lines before a
 * named matrix, its rows and the lines after, an edit changes single fields, and text_of joins the
 * parts again. Fields stay strings throughout, so untouched numbers keep their digits.
 */
#include "support/matpower_text.h"

#include <sstream>

namespace windflow::testing {

MatpowerMatrix matrix_of(const std::string& text, const std::string& name) {
  MatpowerMatrix m;
  std::istringstream in(text);
  std::string line;
  int part = 0;
  while (std::getline(in, line)) {
    // Tested before the row is read, so the closing line goes to the lines after; the opening line
    // is tested last and stays in the lines before.
    if (part == 1 && line.rfind("];", 0) == 0) part = 2;
    if (part == 1) {
      std::istringstream fields(line.substr(0, line.find(';')));
      std::vector<std::string> row;
      for (std::string f; fields >> f;) row.push_back(f);
      m.rows.push_back(row);
      continue;
    }
    (part == 0 ? m.before : m.after).push_back(line);
    if (part == 0 && line.rfind(name + " = [", 0) == 0) part = 1;
  }
  return m;
}

std::string text_of(const MatpowerMatrix& m) {
  std::string text;
  for (const std::string& line : m.before) text += line + "\n";
  for (const std::vector<std::string>& row : m.rows) {
    for (const std::string& f : row) text += "\t" + f;
    text += ";\n";
  }
  for (const std::string& line : m.after) text += line + "\n";
  return text;
}

std::string without_branch(const std::string& text, const std::string& from, const std::string& to, int circuit) {
  MatpowerMatrix m = matrix_of(text, "mpc.branch");
  // The countdown stands last in the condition, so it counts only branches in service between the
  // two buses, in either direction. With circuit 2 and the first of three parallel branches
  // already out, the third is switched off.
  for (std::vector<std::string>& row : m.rows)
    if (row[10] != "0" && ((row[0] == from && row[1] == to) || (row[0] == to && row[1] == from)) && --circuit == 0)
      row[10] = "0";
  return text_of(m);
}

std::string with_isolated(const std::string& text, const std::set<std::string>& buses) {
  MatpowerMatrix m = matrix_of(text, "mpc.bus");
  for (std::vector<std::string>& row : m.rows)
    if (buses.count(row[0])) row[1] = "4";
  // A MatpowerMatrix holds the rows of one matrix, so the edited buses are written out before the
  // generators are split off.
  MatpowerMatrix gen = matrix_of(text_of(m), "mpc.gen");
  for (std::vector<std::string>& row : gen.rows)
    if (buses.count(row[0])) row[7] = "0";
  return text_of(gen);
}

std::string without_generator(const std::string& text, const std::string& bus, int k) {
  MatpowerMatrix m = matrix_of(text, "mpc.gen");
  for (std::vector<std::string>& row : m.rows)
    if (row[0] == bus && row[7] != "0" && --k == 0) row[7] = "0";
  return text_of(m);
}

std::string rated_B(const std::string& text) {
  MatpowerMatrix m = matrix_of(text, "mpc.branch");
  // A row whose second rating is 0 keeps its first.
  for (std::vector<std::string>& row : m.rows)
    if (std::stod(row[6]) > 0) row[5] = row[6];
  return text_of(m);
}

}  // namespace windflow::testing
