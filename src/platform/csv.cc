/*
 * Escapes first and quotes last, so that the test for quoting sees the field as it will be
 * written.
 */
#include "platform/csv.h"

namespace windflow {

std::string csv_text(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string field;
  if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@')) field += '\'';
  for (char ch : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control bytes; the
    // cast keeps them as text.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      field += "\\x";
      field += kHex[c >> 4];
      field += kHex[c & 0xF];
    } else {
      field += ch;
    }
  }
  const bool quote = field.find_first_of(",\"") != std::string::npos ||
                     (!field.empty() && (field.front() == ' ' || field.back() == ' '));
  if (!quote) return field;
  std::string quoted = "\"";
  for (char c : field) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

}  // namespace windflow
