#pragma once
// Failures are values: an operation returns its result or an Error whose
// message is written for a person.

#include <expected>
#include <string>
#include <utility>

namespace hv {

struct Error {
  std::string message;

  bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;

using Status = Result<void>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

}  // namespace hv
