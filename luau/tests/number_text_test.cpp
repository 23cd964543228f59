// Numbers as Luau writes them, and number literals for generated code.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "luau/text/number_text.h"

namespace hv::luau {
namespace {

TEST(NumberText, ShortestRoundTrip) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.1 + 0.2, "0.30000000000000004"},
      {9007199254740992.0, "9007199254740992"},
      {1e100, "1e+100"},
      {-0.0, "-0"},
      {0.0, "0"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "nan"},
      {3.0, "3"},
      {-12.5, "-12.5"},
      {1e21, "1e+21"},
      {1e20, "100000000000000000000"},
      {1e-7, "1e-07"},
      {1e-6, "0.000001"},
      {1.5e-10, "1.5e-10"},
      {123456.789, "123456.789"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {0.5, "0.5"},
      {100.0, "100"},
  };
  for (const Case& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.text;
}

TEST(NumberText, ReadsBackExactly) {
  // Every text names the same double again.
  double values[] = {0.1, 1.0 / 3, 2.0 / 3, 1e-300, 123456789.123456789, 6.02214076e23, -7.25e-5};
  for (double v : values) EXPECT_EQ(std::strtod(number_text(v).c_str(), nullptr), v) << number_text(v);
}

// Many values of the shapes scripts make (whole numbers, a few decimals,
// quotients, arbitrary bits): each text reads back exactly, has as many
// significant digits as the shortest such text, no trailing zeros after
// the point, and plain notation exactly for magnitudes from 1e-6 to below
// 1e21.
TEST(NumberText, ShortestAcrossManyValues) {
  std::mt19937_64 rng(12345);
  std::vector<double> values;
  for (int i = 0; i < 20000; ++i) {
    double k = double(int64_t(rng() % 2000001) - 1000000);
    values.push_back(k);
    values.push_back(k / 4);
    values.push_back(k / 10);
    values.push_back(k / 1000);
    values.push_back(k / 3);
    values.push_back(k * 1e-6);
    values.push_back(k * 123456789.0 + 0.5);
    uint64_t bits = rng();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    if (std::isfinite(any)) values.push_back(any);
  }
  for (double d : {0.1 + 0.2, 1e15 - 0.5, 999999999999999.0, 1e15, 1e-5, 1e-6, 1.5e-6, 9.999e-7, 0.0001234, 4503599627370495.5})
    values.push_back(d);
  for (double v : values) {
    std::string text = number_text(v);
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    size_t shortest = 0;
    for (char c : sci.substr(0, sci.find('e')))
      if (c >= '0' && c <= '9') ++shortest;
    std::string mantissa = text.substr(0, text.find('e'));
    size_t first = mantissa.find_first_of("123456789");
    size_t digits = 0;
    bool plain = text.find('e') == std::string::npos;
    std::string significant = mantissa.substr(first);
    if (plain && text.find('.') == std::string::npos) {
      // A whole number: its trailing zeros are no digits of the shortest form.
      while (significant.size() > 1 && significant.back() == '0') significant.pop_back();
    }
    for (char c : significant)
      if (c >= '0' && c <= '9') ++digits;
    EXPECT_EQ(digits, shortest) << text << " for " << sci;
    if (text.find('.') != std::string::npos) {
      EXPECT_NE(mantissa.back(), '0') << text;
    }
    double a = std::fabs(v);
    EXPECT_EQ(plain, a == 0 || (a >= 1e-6 && a < 1e21)) << text;
  }
}

TEST(NumberText, LiteralsForGeneratedCode) {
  EXPECT_EQ(lua_number_literal(255), "255");
  EXPECT_EQ(lua_number_literal(0.1), "0.1");
  EXPECT_EQ(lua_number_literal(std::numeric_limits<double>::infinity()), "(1/0)");
  EXPECT_EQ(std::strtod(lua_number_literal(18446744073709551615.0).c_str(), nullptr), 18446744073709551615.0);
}

}  // namespace
}  // namespace hv::luau
