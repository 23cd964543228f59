#pragma once
// One visitor from several lambdas, for std::visit over a variant.

namespace hv {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace hv
