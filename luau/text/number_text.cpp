#include "luau/text/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace hv::luau {

namespace {

constexpr uint64_t kPow10[] = {1,          10,          100,          1000,          10000,          100000,
                               1000000,    10000000,    100000000,    1000000000,    10000000000,    100000000000,
                               1000000000000, 10000000000000, 100000000000000, 1000000000000000};

void append_digits(std::string& out, uint64_t n) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, size_t(res.ptr - buf));
}

// The common cases, without the general shortest-digits search: whole
// numbers below 1e15, and numbers with a few decimals (0.25, 12.5, 0.1).
// For the latter, the least d for which a * 10^d is a whole number N that
// divided by 10^d reads back as a exactly gives the text: N below 1e15
// keeps every other decimal that reads back as a at least one unit of the
// d-th decimal away from N / 10^d, so none with fewer digits exists but N /
// 10^d itself with its trailing zeros dropped. Returns false when neither
// case applies.
bool append_plain(std::string& out, double value) {
  double a = std::fabs(value);
  if (a == std::trunc(a)) {
    if (a >= 1e15) return false;
    if (value < 0) out += '-';
    append_digits(out, uint64_t(a));
    return true;
  }
  // From 1e-6 on Luau writes plain decimals; below that, exponents.
  if (!(a >= 1e-6)) return false;
  double p = 10;
  for (int d = 1; d < 16; ++d, p *= 10) {
    double y = a * p;
    if (y >= 1e15) return false;
    if (y != std::floor(y) || y / p != a) continue;
    auto n = uint64_t(y);
    while (n % 10 == 0) {
      n /= 10;
      --d;
    }
    uint64_t whole = n / kPow10[d], fraction = n % kPow10[d];
    if (value < 0) out += '-';
    append_digits(out, whole);
    out += '.';
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, fraction);
    out.append(size_t(d) - size_t(res.ptr - buf), '0');
    out.append(buf, size_t(res.ptr - buf));
    return true;
  }
  return false;
}

}  // namespace

void append_number_text(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  if (value == 0) {
    out += std::signbit(value) ? "-0" : "0";
    return;
  }
  if (append_plain(out, value)) return;
  // Shortest round-trip digits in scientific form: "d.ddde±x".
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, size_t(res.ptr - buf));
  bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  int exponent = 0;
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exponent);
  // Value = 0.DIGITS * 10^dot.
  int dot = exponent + 1;
  int n = int(digits.size());
  if (negative) out += '-';
  if (dot >= -5 && dot <= 21) {
    if (dot <= 0) {
      out += "0.";
      out.append(size_t(-dot), '0');
      out += digits;
    } else if (dot >= n) {
      out += digits;
      out.append(size_t(dot - n), '0');
    } else {
      out.append(digits, 0, size_t(dot));
      out += '.';
      out.append(digits, size_t(dot), std::string::npos);
    }
    return;
  }
  out += digits[0];
  if (n > 1) {
    out += '.';
    out.append(digits, 1, std::string::npos);
  }
  out += 'e';
  int x = dot - 1;
  out += x < 0 ? '-' : '+';
  if (x < 0) x = -x;
  if (x < 10) out += '0';
  out += std::to_string(x);
}

std::string number_text(double value) {
  std::string s;
  append_number_text(s, value);
  return s;
}

std::string lua_number_literal(double value) {
  if (std::isinf(value)) return value < 0 ? "(-1/0)" : "(1/0)";
  if (std::isnan(value)) return "(0/0)";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, size_t(res.ptr - buf));
}

}  // namespace hv::luau
