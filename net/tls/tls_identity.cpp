/*
 * Loads a server's certificate and private key from a folder, or makes and stores a new pair when
 * neither file is there, and computes the pin that stands for the certificate. Both paths end in a
 * TlsIdentity whose pin is hashed from the DER bytes of the certificate object, so line breaks or
 * extra text in the PEM file do not change it. OpenSSL objects are held by owning pointers and
 * freed on every return. OpenSSL leaves its reasons in a per-thread queue, which is read straight
 * after the call that failed.
 */
#include "net/tls/tls_identity.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <span>

#include "platform/fs/files.h"
#include "platform/os/random.h"
#include "platform/os/sealed_file.h"
#include "platform/text/hex.h"

namespace hv::net {

namespace {

namespace fs = std::filesystem;

struct FreeKey {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct FreeCert {
  void operator()(X509* x) const { X509_free(x); }
};
struct FreeBio {
  void operator()(BIO* b) const { BIO_free(b); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, FreeKey>;
using CertPtr = std::unique_ptr<X509, FreeCert>;
using BioPtr = std::unique_ptr<BIO, FreeBio>;

// Takes the oldest entry from the thread's error queue and drops the rest, so that a later failure
// does not report a stale reason. With an empty queue the result is `what` alone.
std::string openssl_error(std::string_view what) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return std::string(what);
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return std::string(what) + ": " + text;
}

// The pointer leads into the BIO's own buffer, so the text is copied out while the BIO still
// lives.
std::string bio_text(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(size));
}

// The BIO reads `pem` in place without copying it, which is fine because it is gone before this
// returns. Only the first certificate in the text is parsed. Null means failure, with the reason
// left in the queue for openssl_error.
CertPtr read_certificate(std::string_view pem) {
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  return CertPtr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

KeyPtr read_key(std::string_view pem) {
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  return KeyPtr(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

Result<std::string> pin_of(X509* cert) {
  // A null `der` makes i2d_X509 allocate the buffer itself, so it must be released with
  // OPENSSL_free once the hash is taken.
  unsigned char* der = nullptr;
  const int size = i2d_X509(cert, &der);
  if (size <= 0) return fail(openssl_error("the certificate could not be encoded"));
  std::string pin = certificate_pin(std::string_view(reinterpret_cast<const char*>(der), static_cast<std::size_t>(size)));
  OPENSSL_free(der);
  return pin;
}

Result<TlsIdentity> make_identity() {
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!key) return fail(openssl_error("no key was made"));
  CertPtr cert(X509_new());
  if (!cert) return fail(openssl_error("no certificate was made"));
  // The version field counts from zero, so 2 means X.509 version 3.
  X509_set_version(cert.get(), 2);
  // A random positive serial, so two servers' certificates never share one.
  ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.get()), random_u64() >> 1);
  // Starting a day in the past keeps the certificate valid for a peer whose clock runs up to 24
  // hours behind.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
  // That is 315,360,000 seconds, which fits a 32-bit long too. Leap days are not counted.
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("halvern-collab"), -1,
                             -1, 0);
  // An issuer equal to the subject marks the certificate as self-signed. Signing comes last
  // because the signature covers every field set above; a change after it would make the signature
  // invalid.
  X509_set_issuer_name(cert.get(), name);
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) return fail(openssl_error("the certificate was not signed"));

  BioPtr cert_bio(BIO_new(BIO_s_mem())), key_bio(BIO_new(BIO_s_mem()));
  // The null cipher writes the key unencrypted, so only the permissions of the stored file keep it
  // private.
  if (!cert_bio || !key_bio || !PEM_write_bio_X509(cert_bio.get(), cert.get()) ||
      !PEM_write_bio_PrivateKey(key_bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr)) {
    return fail(openssl_error("the certificate could not be written"));
  }
  TlsIdentity identity;
  identity.certificate_pem = bio_text(cert_bio.get());
  identity.key_pem = bio_text(key_bio.get());
  auto pin = pin_of(cert.get());
  if (!pin) return std::unexpected(pin.error());
  identity.pin = std::move(*pin);
  return identity;
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  return lower_hex(std::as_bytes(std::span(digest, size)));
}

std::string certificate_pin(std::string_view der) { return sha256_hex(der); }

Result<TlsIdentity> load_tls_identity(const fs::path& folder, bool make_self_signed) {
  const fs::path cert_path = folder / kCertificateFile;
  const fs::path key_path = folder / kKeyFile;
  auto cert_text = read_file_no_link(cert_path);
  auto key_text = read_file_no_link(key_path);
  // Only "not found" counts as absent. A file that exists but cannot be read falls through to the
  // errors below, so it never leads to a new pair being written over it.
  const bool no_cert = !cert_text && is_not_found(cert_text.error());
  const bool no_key = !key_text && is_not_found(key_text.error());
  if (no_cert && no_key) {
    if (!make_self_signed) {
      return fail("no certificate in " + folder.string() + ": pass -self-signed to make one, or put " +
                  std::string(kCertificateFile) + " and " + std::string(kKeyFile) + " there");
    }
    // The pair is complete in memory before the disk is touched, so a failure in OpenSSL leaves no
    // files behind.
    auto made = make_identity();
    if (!made) return made;
    if (auto s = make_private_folders(folder); !s) return fail(folder.string() + ": " + s.error().message);
    if (auto s = write_private_file(key_path, made->key_pem); !s) {
      return fail(key_path.string() + ": " + s.error().message);
    }
    if (auto s = write_file_atomic(cert_path, made->certificate_pem); !s) {
      return fail(cert_path.string() + ": " + s.error().message);
    }
    return made;
  }
  // At least one file was found or could not be read here, so a half-present pair ends with an
  // error naming the file at fault.
  if (!cert_text) return fail(cert_path.string() + ": " + cert_text.error().message);
  if (!key_text) return fail(key_path.string() + ": " + key_text.error().message);
  CertPtr cert = read_certificate(*cert_text);
  if (!cert) return fail(cert_path.string() + ": " + openssl_error("not a PEM certificate"));
  KeyPtr key = read_key(*key_text);
  if (!key) return fail(key_path.string() + ": " + openssl_error("not a PEM private key"));
  // Compares the public key in the certificate with the one belonging to the private key. The
  // queue is cleared because this message does not use it.
  if (X509_check_private_key(cert.get(), key.get()) != 1) {
    ERR_clear_error();
    return fail(key_path.string() + ": the key does not belong to " + cert_path.string());
  }
  TlsIdentity identity;
  // The file texts are kept as they were read, so further certificates after the first stay in
  // certificate_pem, while the pin covers the first one.
  identity.certificate_pem = std::move(*cert_text);
  identity.key_pem = std::move(*key_text);
  auto pin = pin_of(cert.get());
  if (!pin) return std::unexpected(pin.error());
  identity.pin = std::move(*pin);
  return identity;
}

}  // namespace hv::net
