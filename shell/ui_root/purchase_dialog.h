#pragma once
// The store's purchase confirmation: a modal dialog over a backdrop that
// lets nothing through, armed 0.6 s after a prompt is first shown.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/value/value.h"

namespace hv::shell {

struct PurchasePrompt {
  std::optional<int64_t> balance;
  std::string id, name, kind, price_usd;
  std::optional<std::string> error;  // why the last Buy failed
  uint64_t price = 0, creator_gets = 0, platform_gets = 0;
  bool buying = false;
};

// The prompt as the game publishes it in each world frame; none for null.
std::optional<PurchasePrompt> purchase_prompt_from_json(const json::Value& v);

// The prompt last shown and the UI time it was first shown at.
struct PurchaseSeen {
  std::string id;
  uint64_t price = 0;
  double first_shown = 0;
  bool any = false;
};

struct PurchaseDecision {
  enum class Kind : uint8_t { Buy = 0, Cancel = 1 } kind = Kind::Cancel;
  std::string id;
  bool operator==(const PurchaseDecision&) const = default;
};

inline constexpr double kPurchaseArmSeconds = 0.6;

// Records a new prompt (another id or price) as first shown at `now`;
// answers whether the prompt is armed.
bool arm_purchase(const PurchasePrompt& prompt, PurchaseSeen& seen, double now);
bool buy_enabled(const PurchasePrompt& prompt, bool armed);

// The dialog's rows: "Price", "Creator Gets", "Platform Gets", "Your
// Davedi" and, with a balance, "After".
struct PurchaseRow {
  std::string label, value;
};
std::vector<PurchaseRow> purchase_rows(const PurchasePrompt& prompt);
// "Cosmetic" for the kind cosmetic, "Pass" for any other.
std::string purchase_kind_line(const PurchasePrompt& prompt);

std::optional<PurchaseDecision> draw_purchase_confirmation(const PurchasePrompt& prompt, PurchaseSeen& seen);

}  // namespace hv::shell
