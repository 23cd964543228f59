#pragma once
// One visitor from several lambdas, for the request and reply kinds.

namespace hv::code {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace hv::code
