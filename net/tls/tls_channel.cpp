/*
 * Runs TLS over OpenSSL without touching a socket: encrypted bytes go in and out through two
 * memory buffers, and the caller moves them over the network. A context holds the settings and,
 * for a server, the certificate; each channel is one connection made from it. Received bytes do
 * nothing until advance runs the handshake and decrypts them. Since the handshake, writing and
 * closing only fill the outgoing buffer, the caller has to call take_outgoing after each of them
 * and send the result.
 */
#include "net/tls/tls_channel.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <algorithm>

namespace hv::net {

namespace {

// Reports the oldest entry of OpenSSL's error queue, usually the root cause, and drops the rest.
// The queue belongs to the thread, not the connection, so leftovers could be blamed on the next
// channel that fails. With an empty queue the text is just what was passed in.
std::string take_openssl_error(std::string_view what) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return std::string(what);
  const char* reason = ERR_reason_error_string(code);
  return std::string(what) + ": " + (reason ? reason : "unknown TLS error");
}

}  // namespace

struct TlsContext::Impl {
  SSL_CTX* ctx = nullptr;
  ~Impl() { SSL_CTX_free(ctx); }
};

struct TlsChannel::Impl {
  SSL* ssl = nullptr;
  BIO* in = nullptr;   // owned by ssl
  BIO* out = nullptr;  // owned by ssl
  ~Impl() { SSL_free(ssl); }
};

// Defaulted here rather than in the header because destroying impl_ needs the complete Impl.
TlsContext::TlsContext(TlsContext&&) noexcept = default;
TlsContext& TlsContext::operator=(TlsContext&&) noexcept = default;
TlsContext::~TlsContext() = default;

namespace {

Result<SSL_CTX*> new_context(const SSL_METHOD* method) {
  SSL_CTX* ctx = SSL_CTX_new(method);
  if (!ctx) return fail(take_openssl_error("TLS did not start"));
  // Both ends are this program: nothing older is needed.
  SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
  // The cheapest key exchange both ends have, whatever the system's
  // defaults put first: a host answers every stranger's handshake, and one
  // over P-384 costs it some thirty times more. Where the system allows
  // neither, its own list stays.
  if (SSL_CTX_set1_groups_list(ctx, "X25519:P-256") != 1) ERR_clear_error();
  // A partial write lets SSL_write return after one record, which the loop in write relies on. The
  // moving buffer setting allows a retry from a different address holding the same bytes.
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  return ctx;
}

}  // namespace

Result<TlsContext> TlsContext::server(const TlsIdentity& identity) {
  auto ctx = new_context(TLS_server_method());
  if (!ctx) return std::unexpected(ctx.error());
  TlsContext context;
  context.impl_ = std::make_unique<Impl>();
  // The context owns ctx from here on, so the failure return below frees it too.
  context.impl_->ctx = *ctx;
  BIO* cert_bio = BIO_new_mem_buf(identity.certificate_pem.data(), static_cast<int>(identity.certificate_pem.size()));
  X509* cert = cert_bio ? PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(cert_bio);
  BIO* key_bio = BIO_new_mem_buf(identity.key_pem.data(), static_cast<int>(identity.key_pem.size()));
  EVP_PKEY* key = key_bio ? PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(key_bio);
  const bool ok = cert && key && SSL_CTX_use_certificate(*ctx, cert) == 1 && SSL_CTX_use_PrivateKey(*ctx, key) == 1 &&
                  SSL_CTX_check_private_key(*ctx) == 1;
  // The SSL_CTX took references of its own, so these are released whether loading worked or not;
  // both calls accept null.
  X509_free(cert);
  EVP_PKEY_free(key);
  if (!ok) return fail(take_openssl_error("the server's certificate did not load"));
  // No session tickets: nothing is sent after the handshake that a client
  // did not ask for, and no resumption secret outlives a connection.
  SSL_CTX_set_num_tickets(*ctx, 0);
  SSL_CTX_set_session_cache_mode(*ctx, SSL_SESS_CACHE_OFF);
  return context;
}

Result<TlsContext> TlsContext::client() {
  auto ctx = new_context(TLS_client_method());
  if (!ctx) return std::unexpected(ctx.error());
  // The certificate is self-signed: trust comes from its pin, compared
  // once the handshake is done.
  SSL_CTX_set_verify(*ctx, SSL_VERIFY_NONE, nullptr);
  TlsContext context;
  context.impl_ = std::make_unique<Impl>();
  context.impl_->ctx = *ctx;
  return context;
}

TlsChannel::TlsChannel(TlsChannel&&) noexcept = default;
TlsChannel& TlsChannel::operator=(TlsChannel&&) noexcept = default;
TlsChannel::~TlsChannel() = default;

namespace {

Result<std::unique_ptr<TlsChannel::Impl>> new_channel(const TlsContext& context) {
  auto impl = std::make_unique<TlsChannel::Impl>();
  impl->ssl = SSL_new(context.impl().ctx);
  impl->in = BIO_new(BIO_s_mem());
  impl->out = BIO_new(BIO_s_mem());
  if (!impl->ssl || !impl->in || !impl->out) {
    // Until SSL_set_bio runs, ssl does not own the two BIOs, so they are freed by hand here while
    // Impl's destructor frees ssl.
    BIO_free(impl->in);
    BIO_free(impl->out);
    return fail(take_openssl_error("no TLS connection could be made"));
  }
  // An empty memory BIO asks for more instead of reporting the end.
  BIO_set_mem_eof_return(impl->in, -1);
  SSL_set_bio(impl->ssl, impl->in, impl->out);
  return impl;
}

}  // namespace

Result<TlsChannel> TlsChannel::accept(const TlsContext& context) {
  auto impl = new_channel(context);
  if (!impl) return std::unexpected(impl.error());
  SSL_set_accept_state((*impl)->ssl);
  TlsChannel channel;
  channel.impl_ = std::move(*impl);
  return channel;
}

Result<TlsChannel> TlsChannel::connect(const TlsContext& context) {
  auto impl = new_channel(context);
  if (!impl) return std::unexpected(impl.error());
  SSL_set_connect_state((*impl)->ssl);
  TlsChannel channel;
  channel.impl_ = std::move(*impl);
  // The client speaks first.
  std::string none;
  // This puts the client's first handshake message into the outgoing buffer, so take_outgoing has
  // something to send before anything is received.
  channel.advance(none);
  return channel;
}

void TlsChannel::received(std::string_view bytes) {
  if (!bytes.empty()) BIO_write(impl_->in, bytes.data(), static_cast<int>(bytes.size()));
}

// Goes as far as the received bytes allow and appends decrypted data to plain without clearing it.
// Failed and Closed are final: later calls return the state and read nothing.
TlsChannel::State TlsChannel::advance(std::string& plain) {
  if (state_ == State::Failed || state_ == State::Closed) return state_;
  SSL* ssl = impl_->ssl;
  if (state_ == State::Handshaking) {
    const int r = SSL_do_handshake(ssl);
    if (r != 1) {
      const int e = SSL_get_error(ssl, r);
      // Not a failure: the rest of the message has yet to arrive, and the next call resumes here.
      if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return state_;
      error_ = take_openssl_error("the TLS handshake failed");
      state_ = State::Failed;
      return state_;
    }
    // No return here, because application data may have arrived together with the last handshake
    // bytes and would otherwise sit unread until the next call.
    state_ = State::Open;
  }
  // 16384 bytes is the most plaintext one TLS record carries.
  char buffer[16384];
  for (;;) {
    const int n = SSL_read(ssl, buffer, sizeof buffer);
    if (n > 0) {
      plain.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    const int e = SSL_get_error(ssl, n);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) break;
    // The peer said goodbye with a close_notify. What it sent before that is already in plain.
    if (e == SSL_ERROR_ZERO_RETURN) {
      state_ = State::Closed;
    } else {
      error_ = take_openssl_error("the TLS connection failed");
      state_ = State::Failed;
    }
    break;
  }
  return state_;
}

bool TlsChannel::write(std::string_view plain) {
  if (state_ != State::Open) return false;
  while (!plain.empty()) {
    // One call may take only part of the text: 40960 bytes can go as records of 16384, 16384 and
    // 8192. The cap of 1 << 30 keeps the length within an int.
    const int n = SSL_write(impl_->ssl, plain.data(), static_cast<int>(std::min<std::size_t>(plain.size(), 1 << 30)));
    if (n <= 0) {
      error_ = take_openssl_error("the TLS connection failed");
      state_ = State::Failed;
      return false;
    }
    plain.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void TlsChannel::close() {
  // Queues a close_notify for take_outgoing to hand over; it does not wait for the peer's.
  if (state_ == State::Open) SSL_shutdown(impl_->ssl);
  ERR_clear_error();
}

void TlsChannel::take_outgoing(std::string& out) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(impl_->out, &data);
  if (size <= 0) return;
  // data points into the BIO's own memory, so it is copied before the reset empties it. The state
  // is not checked, so an alert queued by a failed handshake can still be sent.
  out.append(data, static_cast<std::size_t>(size));
  (void)BIO_reset(impl_->out);
}

std::string TlsChannel::peer_pin() const {
  if (state_ != State::Open) return {};
  // Borrowed from ssl, so not freed here. On a server this is null, as its context asks clients
  // for no certificate, and the pin comes back empty.
  X509* cert = SSL_get0_peer_certificate(impl_->ssl);
  if (!cert) return {};
  unsigned char* der = nullptr;
  // With der null, i2d_X509 allocates the buffer itself, hence the OPENSSL_free once the pin is
  // computed.
  const int size = i2d_X509(cert, &der);
  if (size <= 0) return {};
  std::string pin = certificate_pin(std::string_view(reinterpret_cast<const char*>(der), static_cast<std::size_t>(size)));
  OPENSSL_free(der);
  return pin;
}

}  // namespace hv::net
