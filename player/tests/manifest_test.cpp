// The update manifest: its strict readers, the checks of verification in
// their order, the strict signature rules and the start-up fetch.

#include <gtest/gtest.h>

#include "net/tests/fake_http_server.h"
#include "player/tests/update_fixture.h"
#include "player/update/manifest_check.h"
#include "player/update/update_manifest.h"

namespace hv::player {
namespace {

using testing::base64;
using testing::payload_json;
using testing::TestFile;
using testing::TestKeys;

using testing::kOwn;

const std::vector<TestFile> kRelease = {{"halvernplay", "launcher"}, {"halvern-play", "engine"}};

std::string error_of(const Result<Payload>& r) { return r ? std::string("<verified>") : r.error().message; }

TEST(UpdateManifestReading, Base64IsTrimmedAtTheEndsOnlyAndMustBeCanonical) {
  EXPECT_EQ(decode_base64_strict(" \n aGk= \r\n").value(), "hi");
  EXPECT_EQ(decode_base64_strict("aGVsbG8=").value(), "hello");
  for (std::string_view bad : {"aG\nk=", "aGk", "aGl=", "aG==", "a===", "aGk=aGk=x", "aG k="})
    EXPECT_FALSE(decode_base64_strict(bad)) << bad;
}

TEST(UpdateManifestReading, RecordsAreReadStrictly) {
  TestKeys keys;
  std::string good = payload_json(kOwn + 1, kRelease);
  EXPECT_TRUE(parse_payload(good));
  // Extra keys anywhere are skipped.
  auto extra = parse_payload(R"({"note":[1,{"x":2}],"release":5,"platform":"p","files":[{"name":"a","size":1,"sha256":"x","date":"today"}]})");
  ASSERT_TRUE(extra);
  EXPECT_EQ(extra->files.at(0).name, "a");
  EXPECT_TRUE(parse_manifest(R"({"signed":"","signature":"","date":1})"));
  EXPECT_TRUE(parse_payload(R"({"release":5,"platform":"p","files":[]})"));

  struct Case {
    std::string text;
    std::string says;
  } cases[] = {
      {R"({"release":20261119185624.0,"platform":"p","files":[]})", "floating point `20261119185624.0`, expected u64"},
      {R"({"release":"20261119185624","platform":"p","files":[]})", "string \"20261119185624\", expected u64"},
      {R"({"release":-1,"platform":"p","files":[]})", "integer `-1`, expected u64"},
      {R"({"release":1e3,"platform":"p","files":[]})", "expected u64"},
      {R"({"release":18446744073709551616,"platform":"p","files":[]})", "expected u64"},
      {R"({"release":1,"release":2,"platform":"p","files":[]})", "duplicate field `release`"},
      {R"({"platform":"p","files":[]})", "missing field `release`"},
      {R"({"release":1,"platform":null,"files":[]})", "null, expected a string"},
      {R"({"release":1,"platform":"p","files":{}})", "expected a sequence"},
      {R"({"release":1,"platform":"p","files":[{"name":"a","size":1}]})", "missing field `sha256`"},
      {R"({"release":1,"platform":"p","files":[]} x)", "trailing characters"},
  };
  for (const Case& c : cases) {
    auto r = parse_payload(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_NE(r.error().message.find(c.says), std::string::npos) << r.error().message;
    EXPECT_NE(r.error().message.find(" at line "), std::string::npos) << r.error().message;
  }
  EXPECT_FALSE(parse_manifest(R"({"signed":"a","signed":"b","signature":""})"));
  std::string deep = std::string(200, '[') + std::string(200, ']');
  EXPECT_FALSE(parse_payload(R"({"release":1,"platform":"p","files":[],"x":)" + deep + "}"));
  // Bytes that are not UTF-8 JSON are refused by the reader itself.
  EXPECT_FALSE(parse_payload("{\"release\":1,\"platform\":\"\xff\",\"files\":[]}"));
}

TEST(UpdateManifestVerification, ChecksRunInOrderWithTheirTexts) {
  TestKeys keys;
  const std::string good = keys.manifest(payload_json(kOwn + 1, kRelease));
  ASSERT_EQ(error_of(verify_update_manifest(good, keys.key, kOwn)), "<verified>");
  auto payload = verify_update_manifest(good, keys.key, kOwn);
  EXPECT_EQ(payload->release, kOwn + 1);
  EXPECT_EQ(payload->files.size(), 2u);

  auto signed_with = [&](std::string_view payload_text) { return keys.manifest(payload_text); };
  auto entry = [](std::string name, std::string size, std::string hash) {
    return R"({"name":")" + name + R"(","size":)" + size + R"(,"sha256":")" + hash + "\"}";
  };
  auto payload_of = [&](std::string files, std::uint64_t release = kOwn + 1, std::string platform = "linux-x86_64") {
    return "{\"release\":" + std::to_string(release) + ",\"platform\":\"" + platform + "\",\"files\":[" + files +
           "]}";
  };
  const std::string h(64, 'a');
  const std::string launcher = entry("halvernplay", "1", h);
  const std::string sig63 = base64(std::string(63, 'x')), sig65 = base64(std::string(65, 'x'));
  const std::string signed_good = base64(payload_json(kOwn + 1, kRelease));

  struct Case {
    std::string manifest;
    std::string message;  // or its beginning, for the readers' texts
    bool prefix = false;
  } cases[] = {
      {"[1,2]", "update manifest: ", true},
      {R"({"signed":"a b","signature":""})", "update manifest: ", true},
      {R"({"signed":")" + signed_good + R"(","signature":"abc"})", "update signature: ", true},
      {R"({"signed":")" + signed_good + R"(","signature":")" + sig63 + "\"}", "update signature: signature error"},
      {R"({"signed":")" + signed_good + R"(","signature":")" + sig65 + "\"}", "update signature: signature error"},
      {R"({"signed":")" + signed_good + R"(","signature":")" + base64(std::string(64, 'x')) + "\"}",
       "update signature does not match"},
      {signed_with("{\"release\":1}"), "update payload: ", true},
      {signed_with(payload_of(launcher, kOwn + 1, "windows-x86_64")), "update is for windows-x86_64, not linux-x86_64"},
      {signed_with(payload_of(launcher, kOwn)), "update 20261119185624 is not newer than 20261119185624"},
      {signed_with(payload_of(launcher + "," + entry("Halvern-play", "1", h))),
       "update lists a file that is not allowed: Halvern-play"},
      {signed_with(payload_of(launcher + "," + entry("halvern-play", "1", h) + "," + entry("halvern-play", "1", h))),
       "update lists halvern-play twice"},
      {signed_with(payload_of(launcher + "," + entry("halvern-agent", "209715201", h))),
       "update file halvern-agent is too large"},
      {signed_with(payload_of(entry("halvernplay", "209715200", std::string(63, 'a')))),
       "update file halvernplay has a bad hash"},
      {signed_with(payload_of(entry("halvernplay", "1", std::string(65, 'a')))), "update file halvernplay has a bad hash"},
      {signed_with(payload_of(entry("halvernplay", "1", std::string(63, 'a') + "g"))),
       "update file halvernplay has a bad hash"},
      {signed_with(payload_of(entry("halvern-play", "1", h) + "," + entry("halvern-agent", "1", h))),
       "update has no halvernplay"},
      {signed_with(payload_of("")), "update has no halvernplay"},
      // Entry by entry: the second entry's name fails before the first's hash would be looked at again.
      {signed_with(payload_of(entry("halvernplay", "1", "bad") + "," + entry("x", "1", h))),
       "update file halvernplay has a bad hash"},
  };
  for (const Case& c : cases) {
    std::string got = error_of(verify_update_manifest(c.manifest, keys.key, kOwn));
    if (c.prefix)
      EXPECT_TRUE(got.starts_with(c.message) && got.size() > c.message.size()) << got;
    else
      EXPECT_EQ(got, c.message);
  }
  // Digests in capitals pass, and so does a size of exactly the limit.
  EXPECT_TRUE(verify_update_manifest(signed_with(payload_of(entry("halvernplay", "209715200", std::string(64, 'F')))),
                                     keys.key, kOwn));
  // Another key's signature does not match.
  TestKeys other;
  EXPECT_EQ(error_of(verify_update_manifest(good, other.key, kOwn)), "update signature does not match");
}

// 32-byte little-endian addition, for an s pushed past the group order.
std::string add_le(std::string_view a, const unsigned char* b) {
  std::string out(32, '\0');
  unsigned carry = 0;
  for (int i = 0; i < 32; ++i) {
    unsigned sum = static_cast<unsigned char>(a[i]) + b[i] + carry;
    out[i] = static_cast<char>(sum & 255);
    carry = sum >> 8;
  }
  return out;
}

TEST(UpdateManifestVerification, SignaturesAreCheckedStrictly) {
  TestKeys keys;
  const std::string bytes = payload_json(kOwn + 1, kRelease);
  auto manifest_of = [&](std::string_view sig) {
    return R"({"signed":")" + base64(bytes) + R"(","signature":")" + base64(sig) + "\"}";
  };
  std::string sig = keys.signature(bytes);
  ASSERT_TRUE(verify_update_manifest(manifest_of(sig), keys.key, kOwn));

  // s + L: the same point equation modulo L, but not a canonical scalar.
  static const unsigned char kOrder[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                           0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                           0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  std::string high = sig.substr(0, 32) + add_le(sig.substr(32), kOrder);
  EXPECT_EQ(error_of(verify_update_manifest(manifest_of(high), keys.key, kOwn)), "update signature does not match");

  // R the identity (small order) with s = k·a: [s]B − [k]A is the identity,
  // so the plain equation holds, and the strict rules still refuse it.
  unsigned char a_clamped[32], a[32], wide[64] = {};
  ASSERT_EQ(crypto_sign_ed25519_sk_to_curve25519(a_clamped, keys.sk), 0);
  std::copy(std::begin(a_clamped), std::end(a_clamped), wide);
  crypto_core_ed25519_scalar_reduce(a, wide);
  unsigned char r[32] = {1};
  crypto_hash_sha512_state st;
  unsigned char h[64], k[32], s[32];
  crypto_hash_sha512_init(&st);
  crypto_hash_sha512_update(&st, r, 32);
  crypto_hash_sha512_update(&st, keys.pk, 32);
  crypto_hash_sha512_update(&st, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  crypto_hash_sha512_final(&st, h);
  crypto_core_ed25519_scalar_reduce(k, h);
  crypto_core_ed25519_scalar_mul(s, k, a);
  // The plain equation holds: [s]B equals [k]A.
  unsigned char sb[32], ka[32];
  ASSERT_EQ(crypto_scalarmult_ed25519_base_noclamp(sb, s), 0);
  ASSERT_EQ(crypto_scalarmult_ed25519_noclamp(ka, k, keys.pk), 0);
  ASSERT_EQ(std::string(sb, sb + 32), std::string(ka, ka + 32));
  std::string forged = std::string(r, r + 32) + std::string(s, s + 32);
  EXPECT_EQ(error_of(verify_update_manifest(manifest_of(forged), keys.key, kOwn)), "update signature does not match");
}

TEST(UpdateKeyLoading, NeedsThirtyTwoBytesOfAValidPoint) {
  TestKeys keys;
  auto loaded = load_update_key(base64(std::string(keys.pk, keys.pk + 32)));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->bytes, keys.key.bytes);
  EXPECT_EQ(load_update_key(base64(std::string(31, 'a'))).error().message, "update key: wrong length");
  EXPECT_TRUE(load_update_key("not base64!").error().message.starts_with("update key: "));
  std::string not_point(32, '\xff');
  EXPECT_TRUE(load_update_key(base64(not_point)).error().message.starts_with("update key: "));
}

// The start-up fetch against a loopback platform.
class ManifestFetch : public ::testing::Test {
 protected:
  net::testing::FakeHttpServer server;
  TestKeys keys;
  void reply(int status, std::string body) {
    net::testing::FakeReply r;
    r.status = status;
    r.headers = {{"Content-Type", "application/json"}};
    r.pieces = {std::move(body)};
    server.push(std::move(r));
  }
  Result<ManifestCheck> fetch(std::string base = {}) {
    return fetch_update_manifest(base.empty() ? server.url() : base, kOwn, keys.key);
  }
};

TEST_F(ManifestFetch, ANewerSignedReleaseComesBackWithItsText) {
  std::string text = keys.manifest(payload_json(kOwn + 1, kRelease));
  reply(200, text);
  auto r = fetch(server.url() + "///");
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_TRUE(std::holds_alternative<NewerRelease>(*r));
  EXPECT_EQ(std::get<NewerRelease>(*r).manifest_text, text);
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/v1/client/linux-x86_64/manifest");
  EXPECT_EQ(seen[0].header("User-Agent"), "HalvernPlay/0.1");
}

TEST_F(ManifestFetch, StatusesSizesAndStaleManifests) {
  reply(404, "none");
  EXPECT_TRUE(std::holds_alternative<NothingNewer>(fetch().value()));

  reply(500, "oops");
  EXPECT_EQ(fetch().error().message, "GET " + server.url() + "/v1/client/linux-x86_64/manifest: HTTP 500");

  // Exactly the limit is read (and then fails as a manifest); one more byte is too large.
  reply(200, std::string(1'048'576, ' '));
  EXPECT_TRUE(fetch().error().message.starts_with("update manifest: "));
  reply(200, std::string(1'048'577, ' '));
  EXPECT_EQ(fetch().error().message, "update manifest is too large");

  // A body cut off by the server is a read error.
  net::testing::FakeReply cut;
  cut.headers = {{"Content-Type", "application/json"}};
  cut.pieces = {"{\"signed\""};
  cut.missing = 20;
  server.push(cut);
  std::string cut_off = fetch().error().message;
  EXPECT_TRUE(cut_off.starts_with("update manifest: ")) << cut_off;

  reply(200, "{\"signed\":\"\xff\"}");
  EXPECT_EQ(fetch().error().message, "update manifest is not text");

  // Badly signed: nothing newer when it announces nothing newer, else the failure.
  std::string stale = payload_json(kOwn, kRelease);
  reply(200, R"({"signed":")" + base64(stale) + R"(","signature":")" + base64(std::string(64, 'x')) + "\"}");
  EXPECT_TRUE(std::holds_alternative<NothingNewer>(fetch().value()));
  std::string newer = payload_json(kOwn + 1, kRelease);
  reply(200, R"({"signed":")" + base64(newer) + R"(","signature":")" + base64(std::string(64, 'x')) + "\"}");
  EXPECT_EQ(fetch().error().message, "update signature does not match");
  // Signed well, the same release as the running one.
  reply(200, keys.manifest(stale));
  EXPECT_TRUE(std::holds_alternative<NothingNewer>(fetch().value()));
}

TEST_F(ManifestFetch, ARefusedConnectionIsAFailureNamingTheAddress) {
  std::string base = server.url();
  server.stop();
  auto r = fetch_update_manifest(base, kOwn, keys.key);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with("GET " + base + "/v1/client/linux-x86_64/manifest: ")) << r.error().message;
}

}  // namespace
}  // namespace hv::player
