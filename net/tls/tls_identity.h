#pragma once
// The collaboration server's TLS identity: a private key and a self-signed
// certificate kept in its data folder, and the certificate's pin, the
// lower-case hexadecimal SHA-256 of its DER bytes, which invites carry so
// that members trust exactly this certificate and nothing else.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace hv::net {

struct TlsIdentity {
  std::string certificate_pem;
  std::string key_pem;
  std::string pin;
};

inline constexpr std::string_view kCertificateFile = "server.crt";
inline constexpr std::string_view kKeyFile = "server.key";

// Reads <folder>/server.crt and server.key. When neither is there and
// `make_self_signed` is set, makes a new P-256 key (file mode 0600) and a
// certificate for it, signed by itself and valid for ten years, and keeps
// both; a pair that does not belong together, or only one of the two
// files, is an error rather than replaced.
Result<TlsIdentity> load_tls_identity(const std::filesystem::path& folder, bool make_self_signed);

// The pin of a certificate given by its DER bytes.
std::string certificate_pin(std::string_view der);
// SHA-256 of any bytes as 64 lower-case hexadecimal digits; the server keeps
// secrets only in this form.
std::string sha256_hex(std::string_view bytes);

}  // namespace hv::net
