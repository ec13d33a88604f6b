// The records of a PSS/E RAW file: fields split at commas or runs of blanks,
// strings in single or double quotes (commas, slashes and blanks in them
// literal), a / outside quotes starting a comment, an empty field (a,,b) or
// one left off the end taking its default.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace windflow {

struct RawField {
  std::string text;  // trimmed; a quoted name without its quotes
  bool quoted = false;
};

// An identifier as the format compares them: trimmed (as every field is)
// and upper-cased, so that '1 ' and ' 1', 'a' and 'A' are one.
std::string upper_id(std::string text);

// The fields of one line.  Throws the bad-input Error for a quote left open.
std::vector<RawField> raw_fields(const std::string& line, const std::string& path, long long number);

// One record (one line) with typed access to its fields by their 1-based
// position, for messages that name the field.
class RawRecord {
 public:
  RawRecord(std::vector<RawField> fields, long long line, const std::string& path, std::string kind)
      : fields_(std::move(fields)), line_(line), path_(&path), kind_(std::move(kind)) {}

  long long line() const { return line_; }
  std::size_t size() const { return fields_.size(); }
  bool given(std::size_t k) const { return k >= 1 && k <= fields_.size() && !fields_[k - 1].text.empty(); }
  bool quoted(std::size_t k) const { return k >= 1 && k <= fields_.size() && fields_[k - 1].quoted; }
  const std::string& kind() const { return kind_; }

  // The field, or `fallback` where it is empty or left off.
  double real(std::size_t k, const char* name, double fallback) const;
  // A whole number (written 1 or 1.0), checked against the range of bus numbers.
  long long integer(std::size_t k, const char* name, long long fallback) const;
  std::string text(std::size_t k, const std::string& fallback = "") const;
  // A bus number, required: 1..999997 (a bus given by its quoted name is refused).
  long long bus(std::size_t k, const char* name) const;
  // A field that must be given.
  double required_real(std::size_t k, const char* name) const;

  [[noreturn]] void fail(const std::string& message) const;

 private:
  std::string named(std::size_t k, const char* name) const;

  std::vector<RawField> fields_;
  long long line_;
  const std::string* path_;
  std::string kind_;  // "bus", "load", ...: what the messages call the record
};

}  // namespace windflow
