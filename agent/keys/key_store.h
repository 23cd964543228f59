#pragma once
// The users' API keys for the two providers: kept sealed in files of their
// own (one per credential user name in "credentials/"), with an environment
// variable as the fallback. The editor never sees a key, only where each
// comes from: "keyring" (a stored key), "env" (only the variable) or "none".

#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/os/sealed_file.h"

namespace hv::agent {

struct FoundKey {
  std::string key;
  std::string source;  // "keyring", "env" or "none"
};

class Keys {
 public:
  virtual ~Keys() = default;
  virtual Status forget(std::string_view provider) = 0;
  virtual FoundKey key(std::string_view provider) = 0;
  virtual Status set(std::string_view provider, std::string_view key) = 0;
};

// An empty name means "anthropic"; "anthropic" and "cursor" are known.
Result<std::string> provider_name(std::string_view name);

// The stored keys of this user.
class SealedKeys final : public Keys {
 public:
  explicit SealedKeys(SealedFolder folder) : folder_(std::move(folder)) {}
  Status forget(std::string_view provider) override;
  FoundKey key(std::string_view provider) override;
  Status set(std::string_view provider, std::string_view key) override;

 private:
  SealedFolder folder_;
};

// The longest key the store takes, in bytes.
inline constexpr std::size_t kMaxKeyBytes = 2560;

}  // namespace hv::agent
