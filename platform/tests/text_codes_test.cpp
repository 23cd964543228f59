// The content hash and base64, as peers and files rely on them.

#include <gtest/gtest.h>
#include <sodium.h>

#include <optional>
#include <string>

#include "platform/text/base64.h"
#include "platform/text/fnv1a.h"

namespace hv {
namespace {

TEST(Fnv1a, MatchesTheReferenceValuesAndContinuesOverPieces) {
  EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ull);
  EXPECT_EQ(fnv1a64("bar", fnv1a64("foo")), fnv1a64("foobar"));
  // The settings folder's digits are the low half of the same hash.
  EXPECT_EQ(static_cast<uint32_t>(fnv1a64("")), 0x84222325u);
}

TEST(Base64, EncodesWithPaddingAndNoLineBreaks) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("ab"), "YWI=");
  EXPECT_EQ(base64_encode("abc\xff"), "YWJj/w==");
  EXPECT_EQ(base64_encode(std::string(100, 'x')).find('\n'), std::string::npos);
}

TEST(Base64, StrictDecoding) {
  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"", std::string()},
      {"YWJj", std::string("abc")},
      {"YWI=", std::string("ab")},  // one "=" gives two bytes
      {"YQ==", std::string("a")},   // two give one
      {"YWJj/w==", std::string("abc\xff")},
      {"+/+/", std::string("\xfb\xff\xbf")},
      // Unused bits of a padded last group are not looked at.
      {"YR==", std::string("a")},
      {"YWJ=", std::string("ab")},
      {"YWJ", std::nullopt},        // not a multiple of 4
      {"YWJjZ", std::nullopt},
      {"Y===", std::nullopt},       // three "="
      {"====", std::nullopt},
      {"YQ==YWJj", std::nullopt},   // padding before the last group
      {"Y=Jj", std::nullopt},       // "=" inside a group
      {"YW=j", std::nullopt},
      {"YWJj\nYWJj", std::nullopt},  // a line break
      {"YW Jj", std::nullopt},
      {"-_-_", std::nullopt},        // the URL-safe alphabet
      {"YWJ\x80", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(decode_base64(c.text), c.bytes);
  }
}

TEST(Base64, UrlSafeTokensRoundTripAndRefuseTheStandardAlphabet) {
  const std::string bytes("\xfb\xff\xbf\x00\x01", 5);
  const std::string token = base64url_encode(bytes);
  EXPECT_EQ(token, "-_-_AAE");
  EXPECT_EQ(base64url_decode(token), bytes);
  EXPECT_EQ(base64url_decode("+/+/"), std::nullopt);
  EXPECT_EQ(base64url_decode("-_-_AAE="), std::nullopt);
  EXPECT_EQ(base64url_decode("-_-_ AAE"), std::nullopt);
}

TEST(Base64, DecodingUndoesEncodingForEveryByteAndLength) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  for (std::size_t n = 0; n <= bytes.size(); n += 1 + n / 8) {
    const std::string part = bytes.substr(0, n);
    ASSERT_EQ(decode_base64(base64_encode(part)), part) << n;
  }
  // The library's own decoder agrees on what it accepts.
  const std::string text = base64_encode(bytes);
  std::string theirs(bytes.size(), '\0');
  size_t out = 0;
  ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(theirs.data()), theirs.size(), text.data(), text.size(),
                              nullptr, &out, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  theirs.resize(out);
  EXPECT_EQ(decode_base64(text), theirs);
}

}  // namespace
}  // namespace hv
