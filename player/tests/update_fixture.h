#pragma once
// Test helpers of the self-update: a key pair of the test's own (no key of
// the publisher's exists here), manifests signed with it, and a fresh
// folder per test.

#include <sodium.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player/update/manifest_check.h"
#include "player/update/update_manifest.h"

namespace hv::player::testing {

// The running build's release in the tests.
inline constexpr std::uint64_t kOwn = 20261119185624;

inline std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

inline std::string sha256_of(std::string_view bytes) {
  unsigned char d[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : d) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

struct TestKeys {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  UpdateKey key;
  TestKeys() {
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(pk, sk);
    std::copy(std::begin(pk), std::end(pk), key.bytes.begin());
  }
  std::string signature(std::string_view bytes) const {
    std::string sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), sk);
    return sig;
  }
  std::string manifest(std::string_view payload_json) const {
    return R"({"signed":")" + base64(payload_json) + R"(","signature":")" + base64(signature(payload_json)) + "\"}";
  }
};

struct TestFile {
  std::string name;
  std::string content;
};

inline std::string payload_json(std::uint64_t release, const std::vector<TestFile>& files,
                                std::string_view platform = "linux-x86_64") {
  std::string out = "{\"release\":" + std::to_string(release) + ",\"platform\":\"" + std::string(platform) +
                    "\",\"files\":[";
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i) out += ",";
    out += "{\"name\":\"" + files[i].name + "\",\"size\":" + std::to_string(files[i].content.size()) +
           ",\"sha256\":\"" + sha256_of(files[i].content) + "\"}";
  }
  return out + "]}";
}

// A folder of its own under the system's temporary folder, removed at the end.
struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    static std::atomic<int> counter{0};
    path = std::filesystem::temp_directory_path() /
           ("hv-player-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path operator/(std::string_view name) const { return path / name; }
};

inline void write_test_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_test_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace hv::player::testing
