// The state of a case or a farm as bytes, for pickle: what a Dask worker or
// another process receives is the same object, bit for bit.  Each record is
// written field by field (one list of the fields for writing and reading,
// below), numbers as the machine holds them; each list of records is headed
// by the size of its fields, so that bytes of another layout are refused
// rather than misread.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "import/power_case.h"
#include "model/farm.h"
#include "model/network.h"
#include "study/contingency.h"

namespace windflow::python {

// The fields of each record, in one order for writing and reading; `R` is
// the record or the record const.
template <typename R, typename F>
void fields(R& b, F&& f, Bus*) {
  f(b.number), f(b.type), f(b.Pl), f(b.Ql), f(b.Pg), f(b.Qg), f(b.V), f(b.theta), f(b.Qmin), f(b.Qmax);
}
template <typename R, typename F>
void fields(R& b, F&& f, Branch*) {
  f(b.kind), f(b.from), f(b.to), f(b.g), f(b.b), f(b.half_charging), f(b.K), f(b.shift), f(b.ratio_at_from),
      f(b.rating), f(b.rating_A), f(b.rating_B), f(b.rating_C);
}
template <typename R, typename F>
void fields(R& s, F&& f, Shunt*) {
  f(s.bus), f(s.G), f(s.B);
}
template <typename R, typename F>
void fields(R& b, F&& f, CaseBus*) {
  f(b.number), f(b.type), f(b.Pd), f(b.Qd), f(b.Gs), f(b.Bs), f(b.Vm), f(b.Va_deg), f(b.base_kV), f(b.name),
      f(b.line);
}
template <typename R, typename F>
void fields(R& g, F&& f, CaseGenerator*) {
  f(g.bus), f(g.Pg), f(g.Qg), f(g.Qmax), f(g.Qmin), f(g.Pmax), f(g.Pmin), f(g.Vg), f(g.in_service), f(g.line);
}
template <typename R, typename F>
void fields(R& b, F&& f, CaseBranch*) {
  f(b.from), f(b.to), f(b.r), f(b.x), f(b.b), f(b.tap), f(b.shift_deg), f(b.rate_MVA), f(b.rate_B_MVA),
      f(b.rate_C_MVA), f(b.in_service), f(b.line);
}
template <typename R, typename F>
void fields(R& g, F&& f, ModelGenerator*) {
  f(g.bus), f(g.Pg), f(g.Qg), f(g.Qmin), f(g.Qmax), f(g.line);
}
template <typename R, typename F>
void fields(R& c, F&& f, Contingency*) {
  f(c.kind), f(c.element), f(c.from), f(c.to), f(c.circuit);
}
template <typename R, typename F>
void fields(R& w, F&& f, WindFarm*) {
  f(w.N), f(w.bus), f(w.bus_line), f(w.spare), f(w.shunt_scale), f(w.VN), f(w.VN_line), f(w.R1), f(w.X1), f(w.R2), f(w.X2),
      f(w.Xm);
}

template <typename R, typename F>
void each_field(R& record, F&& f) {
  fields(record, f, static_cast<std::remove_const_t<R>*>(nullptr));
}

// The bytes of a record's fields: what heads a list of them.
template <typename R>
std::uint64_t field_bytes() {
  std::uint64_t bytes = 0;
  R record{};
  each_field(record, [&bytes](const auto& field) { bytes += sizeof field; });
  return bytes;
}

class StateWriter {
 public:
  explicit StateWriter(const char* kind) { value(std::string(kind)); }

  void value(const std::string& s) {
    value<std::uint64_t>(s.size());
    bytes_.append(s);
  }
  template <typename T>
  void value(const T& v) {
    static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
    bytes_.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  template <typename R>
  void record(const R& r) {
    each_field(r, [this](const auto& field) { value(field); });
  }
  template <typename R>
  void records(const std::vector<R>& v) {
    value<std::uint64_t>(v.size());
    value<std::uint64_t>(field_bytes<R>());
    for (const R& r : v) record(r);
  }
  void texts(const std::vector<std::string>& v) {
    value<std::uint64_t>(v.size());
    for (const std::string& s : v) value(s);
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

class StateReader {
 public:
  // Throws std::invalid_argument where the bytes are not a state of `kind`.
  StateReader(const std::string& bytes, const char* kind) : bytes_(bytes) {
    if (text() != kind) fail();
  }

  template <typename T>
  T value() {
    T v{};
    read(v);
    return v;
  }
  std::string text() { return value<std::string>(); }
  template <typename R>
  R record() {
    R r{};
    each_field(r, [this](auto& field) { read(field); });
    return r;
  }
  template <typename R>
  std::vector<R> records() {
    const auto count = value<std::uint64_t>();
    if (value<std::uint64_t>() != field_bytes<R>() || count > bytes_.size() - at_) fail();
    std::vector<R> v;
    v.reserve(count);
    for (std::uint64_t k = 0; k < count; ++k) v.push_back(record<R>());
    return v;
  }
  std::vector<std::string> texts() {
    const auto count = value<std::uint64_t>();
    if (count > bytes_.size() - at_) fail();
    std::vector<std::string> v;
    for (std::uint64_t k = 0; k < count; ++k) v.push_back(text());
    return v;
  }
  void finish() const {
    if (at_ != bytes_.size()) fail();
  }

 private:
  void read(std::string& s) {
    const auto size = value<std::uint64_t>();
    if (size > bytes_.size() - at_) fail();
    s = bytes_.substr(at_, size);
    at_ += size;
  }
  template <typename T>
  void read(T& v) {
    static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
    if (sizeof v > bytes_.size() - at_) fail();
    std::memcpy(&v, bytes_.data() + at_, sizeof v);
    at_ += sizeof v;
  }
  [[noreturn]] static void fail() { throw std::invalid_argument("not the state of a windflow object of this build"); }

  const std::string& bytes_;
  std::size_t at_ = 0;
};

}  // namespace windflow::python
