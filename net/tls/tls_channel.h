#pragma once
// One TLS 1.3 connection worked through memory: bytes read from the socket
// go in, plain text comes out, and plain text written comes out as bytes
// for the socket. The caller moves bytes between the socket and the channel
// (so no write here can raise SIGPIPE or block), and the channel never
// waits. Servers use the identity of tls_identity.h; clients check nothing
// while shaking hands and compare the server's pin afterwards, which TLS
// 1.3 makes binding: the server proved that it holds the key of the
// certificate it showed.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "net/tls/tls_identity.h"
#include "platform/core/result.h"

namespace hv::net {

class TlsContext {
 public:
  static Result<TlsContext> server(const TlsIdentity& identity);
  static Result<TlsContext> client();

  TlsContext(TlsContext&&) noexcept;
  TlsContext& operator=(TlsContext&&) noexcept;
  ~TlsContext();

  struct Impl;
  const Impl& impl() const { return *impl_; }

 private:
  TlsContext() = default;
  std::unique_ptr<Impl> impl_;
};

class TlsChannel {
 public:
  enum class State { Handshaking, Open, Closed, Failed };

  static Result<TlsChannel> accept(const TlsContext& context);
  static Result<TlsChannel> connect(const TlsContext& context);

  TlsChannel(TlsChannel&&) noexcept;
  TlsChannel& operator=(TlsChannel&&) noexcept;
  ~TlsChannel();

  // Bytes that arrived from the socket.
  void received(std::string_view bytes);
  // Moves the handshake on and decrypts what has arrived into `plain`
  // (appended). The state says where the connection stands afterwards.
  State advance(std::string& plain);
  // Encrypts `plain`; only once Open. Failed when it could not.
  bool write(std::string_view plain);
  // A close_notify for the other end.
  void close();
  // Encrypted bytes waiting for the socket, appended to `out`.
  void take_outgoing(std::string& out);

  State state() const { return state_; }
  // Why the connection failed, for a person.
  const std::string& error() const { return error_; }
  // The pin of the certificate the other end showed; empty before Open or
  // when it showed none.
  std::string peer_pin() const;

  struct Impl;

 private:
  TlsChannel() = default;
  std::unique_ptr<Impl> impl_;
  State state_ = State::Handshaking;
  std::string error_;
};

}  // namespace hv::net
