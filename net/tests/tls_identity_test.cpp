// The collaboration server's certificate: made once, kept private, pinned,
// and refused rather than replaced when something is wrong with it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "net/tls/tls_channel.h"
#include "net/tls/tls_identity.h"

namespace hv::net {
namespace {

namespace fs = std::filesystem;

// Each test works in a directory named after the process id, so processes running at the same time
// do not share files. Clearing it before the test as well removes what a crashed run under the
// same id left behind.
class TlsIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("hv-tls-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// The steps build on each other: directories a and b each get an identity of their own, then their
// files are mixed and removed to see what loading refuses.
TEST_F(TlsIdentityTest, MadeOnceKeptPrivateAndPinnedBySha256) {
  auto none = load_tls_identity(dir_ / "a", false);
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().message.find("pass -self-signed"), std::string::npos);

  auto made = load_tls_identity(dir_ / "a", true);
  ASSERT_TRUE(made) << made.error().message;
  // A SHA-256 digest is 32 bytes, so 64 hex digits.
  EXPECT_EQ(made->pin.size(), 64u);
  // The key's mode must be exactly 0600: one extra bit for group or others fails the comparison.
  EXPECT_EQ(fs::status(dir_ / "a" / "server.key").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  auto again = load_tls_identity(dir_ / "a", true);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->pin, made->pin);
  EXPECT_EQ(again->key_pem, made->key_pem);
  auto other = load_tls_identity(dir_ / "b", true);
  ASSERT_TRUE(other);
  EXPECT_NE(other->pin, made->pin);
  // The well-known test vector ties sha256_hex to plain SHA-256 in lowercase hex.
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  // A key of another certificate, a lone certificate: refused, not replaced.
  fs::copy_file(dir_ / "b" / "server.key", dir_ / "a" / "server.key", fs::copy_options::overwrite_existing);
  // Directory a now holds its own certificate beside b's key. Passing true must not make a fresh
  // pair here, since that would change the pin clients rely on.
  auto mixed = load_tls_identity(dir_ / "a", true);
  ASSERT_FALSE(mixed);
  EXPECT_NE(mixed.error().message.find("does not belong to"), std::string::npos) << mixed.error().message;
  fs::remove(dir_ / "b" / "server.key");
  auto lone = load_tls_identity(dir_ / "b", true);
  ASSERT_FALSE(lone);
  // The refusal left the certificate where it was.
  EXPECT_TRUE(fs::exists(dir_ / "b" / "server.crt"));
}

TEST_F(TlsIdentityTest, AClientSeesThePinOfTheServersCertificate) {
  auto identity = load_tls_identity(dir_, true);
  ASSERT_TRUE(identity);
  auto server_tls = TlsContext::server(*identity);
  auto client_tls = TlsContext::client();
  ASSERT_TRUE(server_tls && client_tls);
  auto server = TlsChannel::accept(*server_tls);
  auto client = TlsChannel::connect(*client_tls);
  ASSERT_TRUE(server && client);
  // Bytes moved by hand between the two ends until both are open.
  std::string plain;
  // Each round carries client bytes to the server and the answer back. The server opens a round
  // after the client, once the client's last handshake message reaches it; ten rounds leave slack,
  // and empty ones do no harm.
  for (int round = 0; round < 10; ++round) {
    std::string bytes;
    client->take_outgoing(bytes);
    server->received(bytes);
    server->advance(plain);
    bytes.clear();
    server->take_outgoing(bytes);
    client->received(bytes);
    client->advance(plain);
  }
  ASSERT_EQ(client->state(), TlsChannel::State::Open);
  ASSERT_EQ(server->state(), TlsChannel::State::Open);
  EXPECT_EQ(client->peer_pin(), identity->pin);
  ASSERT_TRUE(client->write("hello\n"));
  std::string bytes;
  client->take_outgoing(bytes);
  EXPECT_EQ(bytes.find("hello"), std::string::npos) << "encrypted";
  server->received(bytes);
  std::string got;
  server->advance(got);
  EXPECT_EQ(got, "hello\n");
  // Garbage from the other end fails the connection with a reason.
  server->received("not TLS at all");
  server->advance(got);
  EXPECT_EQ(server->state(), TlsChannel::State::Failed);
  EXPECT_FALSE(server->error().empty());
}

}  // namespace
}  // namespace hv::net
