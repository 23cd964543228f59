#include "platform/os/sealed_file.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/fs/atomic_file.h"
#include "platform/fs/file_io.h"
#include "platform/fs/files.h"
#include "platform/os/folders.h"

namespace hv {
namespace {

constexpr std::string_view kNotSealedYet = "nothing is stored there yet";
using SealKey = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// A key file is trusted only when it is this user's own regular file that
// nobody else may read or change.
Result<SealKey> read_key_file(int fd, const std::filesystem::path& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(path.string() + ": " + system_error_text(errno));
  if (!S_ISREG(st.st_mode)) return fail(path.string() + " is not a regular file; the sealing key is refused");
  if (st.st_uid != ::geteuid()) return fail(path.string() + " belongs to another user; the sealing key is refused");
  if ((st.st_mode & 077) != 0)
    return fail(path.string() + " may be read or changed by other users; the sealing key is refused (make it mode 0600)");
  auto bytes = fs_io::read_opened(fd, SealKey{}.size() + 1);
  if (!bytes) return fail(path.string() + ": " + bytes.error().message);
  if (bytes->size() != SealKey{}.size())
    return fail(path.string() + " does not hold a sealing key of 32 bytes");
  SealKey key;
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

Result<SealKey> user_key(const std::filesystem::path& root, bool create) {
  if (sodium_init() < 0) return fail("the sealing library could not start");
  const std::filesystem::path path = root / "sealing.key";
  for (int attempt = 0; attempt < 2; ++attempt) {
    fs_io::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.fd >= 0) return read_key_file(fd.fd, path);
    if (errno == ELOOP) return fail(path.string() + " is a link; the sealing key is refused");
    if (errno != ENOENT) return fail(path.string() + ": " + system_error_text(errno));
    if (!create) return fail(std::string(kNotSealedYet));
    if (auto made = make_private_folders(root); !made) return std::unexpected(made.error());
    // Exclusive create: of two programs starting at once, one writes the
    // key and the other reads it on its second pass.
    fs_io::UniqueFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.fd < 0) {
      if (errno == EEXIST) continue;
      return fail("could not make " + path.string() + ": " + system_error_text(errno));
    }
    SealKey key;
    randombytes_buf(key.data(), key.size());
    auto written = fs_io::write_whole(out.fd, std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
    if (written && ::fsync(out.fd) != 0) written = fail(system_error_text(errno));
    if (!written) {
      ::unlink(path.c_str());
      return fail("could not write " + path.string() + ": " + written.error().message);
    }
    return key;
  }
  return fail(path.string() + " could not be read");
}

// A context gives a key of its own, derived from the user's key, so bytes
// sealed for one purpose never open for another.
void bind_key_to_context(SealKey& key, std::string_view context) {
  if (context.empty()) return;
  SealKey bound;
  crypto_generichash(bound.data(), bound.size(), reinterpret_cast<const unsigned char*>(context.data()),
                     context.size(), key.data(), key.size());
  key = bound;
  sodium_memzero(bound.data(), bound.size());
}

// Opens sealed bytes and wipes the key, whatever the outcome.
Result<std::string> open_with_key(SealKey& key, std::string_view sealed) {
  constexpr std::size_t head = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  if (sealed.size() < head) {
    sodium_memzero(key.data(), key.size());
    return fail("is not a sealed file");
  }
  std::string plain(sealed.size() - head, '\0');
  const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.data());
  const bool opened =
      crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), bytes + crypto_secretbox_NONCEBYTES,
                                 sealed.size() - crypto_secretbox_NONCEBYTES, bytes, key.data()) == 0;
  sodium_memzero(key.data(), key.size());
  if (!opened) return fail("does not open with this user's sealing key");
  return plain;
}

}  // namespace

Status make_private_folders(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return {};
  if (!dir.parent_path().empty() && dir.parent_path() != dir) {
    if (auto made = make_private_folders(dir.parent_path()); !made) return made;
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return fail("could not make the folder " + dir.string() + ": " + system_error_text(errno));
  return {};
}

Status write_private_file(const std::filesystem::path& path, std::string_view bytes) {
  const AtomicOptions options{.mode = 0600, .keep_mode = false, .make_folders = false};
  if (Status written = write_file_atomic(path, bytes, options); !written)
    return fail("could not write " + path.string() + ": " + written.error().message);
  return {};
}

SealedFolder SealedFolder::for_user() { return SealedFolder(roaming_data_folder() / "Halvern Engine"); }

std::filesystem::path SealedFolder::resolve(const std::filesystem::path& file) const {
  return file.is_absolute() ? file : root_ / file;
}

Result<std::string> SealedFolder::read(const std::filesystem::path& file) const {
  const std::filesystem::path path = resolve(file);
  fs_io::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.fd < 0) {
    if (errno == ENOENT) return fail(std::string(kNotSealedYet));
    return fail(path.string() + ": " + system_error_text(errno));
  }
  auto sealed = fs_io::read_opened(fd.fd, 1 << 24);
  if (!sealed) return fail(path.string() + ": " + sealed.error().message);
  auto key = user_key(root_, false);
  if (!key) return std::unexpected(key.error());
  auto plain = open_with_key(*key, *sealed);
  if (!plain) return fail(path.string() + " " + plain.error().message);
  return plain;
}

Result<std::string> SealedFolder::open(std::string_view sealed, std::string_view context) const {
  auto key = user_key(root_, false);
  if (!key) return std::unexpected(key.error());
  bind_key_to_context(*key, context);
  return open_with_key(*key, sealed);
}

Result<std::string> SealedFolder::seal(std::string_view secret, std::string_view context) const {
  auto key = user_key(root_, true);
  if (!key) return std::unexpected(key.error());
  bind_key_to_context(*key, context);
  std::string sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + secret.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  randombytes_buf(out, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(secret.data()),
                        secret.size(), out, key->data());
  sodium_memzero(key->data(), key->size());
  return sealed;
}

Status SealedFolder::write(const std::filesystem::path& file, std::string_view secret) const {
  auto sealed = seal(secret, {});
  if (!sealed) return std::unexpected(sealed.error());
  const std::filesystem::path path = resolve(file);
  if (auto made = make_private_folders(path.parent_path()); !made) return made;
  return write_private_file(path, *sealed);
}

Status SealedFolder::remove(const std::filesystem::path& file) const {
  const std::filesystem::path path = resolve(file);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    return fail("could not remove " + path.string() + ": " + system_error_text(errno));
  return {};
}

bool is_not_sealed_yet(const Error& error) { return error.message == kNotSealedYet; }

}  // namespace hv
