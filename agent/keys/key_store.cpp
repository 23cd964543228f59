#include "agent/keys/key_store.h"

#include <cstdlib>

#include "agent/wire/protocol.h"
#include "platform/text/white_space.h"

namespace hv::agent {
namespace {

struct ProviderRow {
  std::string_view name;
  std::string_view user;
  const char* variable;
};

constexpr ProviderRow kProviders[] = {
    {"anthropic", "anthropic-api-key", "ANTHROPIC_API_KEY"},
    {"cursor", "cursor-api-key", "CURSOR_API_KEY"},
};

const ProviderRow& row_of(std::string_view provider) {
  for (const auto& row : kProviders)
    if (row.name == provider) return row;
  return kProviders[0];
}

std::filesystem::path credential_file(const ProviderRow& row) {
  return std::filesystem::path("credentials") / std::string(row.user);
}

}  // namespace

Result<std::string> provider_name(std::string_view name) {
  if (name.empty()) return std::string("anthropic");
  for (const auto& row : kProviders)
    if (row.name == name) return std::string(name);
  return fail("unknown provider " + go_quote(name) + " (anthropic or cursor)");
}

FoundKey SealedKeys::key(std::string_view provider) {
  const ProviderRow& row = row_of(provider);
  // A store that cannot be read counts as holding nothing.
  if (auto stored = folder_.read(credential_file(row))) {
    std::string_view trimmed = trim_white_space(*stored);
    if (!trimmed.empty()) return {std::string(trimmed), "keyring"};
  }
  if (const char* env = std::getenv(row.variable)) {
    std::string_view trimmed = trim_white_space(env);
    if (!trimmed.empty()) return {std::string(trimmed), "env"};
  }
  return {"", "none"};
}

Status SealedKeys::set(std::string_view provider, std::string_view key) {
  std::string_view trimmed = trim_white_space(key);
  if (trimmed.empty()) return fail("the key is empty");
  if (trimmed.size() > kMaxKeyBytes) return fail("data passed to Set was too big");
  return folder_.write(credential_file(row_of(provider)), trimmed);
}

Status SealedKeys::forget(std::string_view provider) { return folder_.remove(credential_file(row_of(provider))); }

}  // namespace hv::agent
