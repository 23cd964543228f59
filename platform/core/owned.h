#pragma once
// A record held apart from the record that owns it, so that a header naming
// the owner need not pull the held record's own header: made and dropped
// with its owner (whose constructor and destructor are defined where the
// held type is complete), moved with it, never empty.

#include <memory>

namespace hv {

template <class T>
class Owned {
 public:
  Owned() : held_(std::make_unique<T>()) {}
  Owned(Owned&&) noexcept = default;
  Owned& operator=(Owned&&) noexcept = default;

  T& operator*() { return *held_; }
  const T& operator*() const { return *held_; }
  T* operator->() { return held_.get(); }
  const T* operator->() const { return held_.get(); }

 private:
  std::unique_ptr<T> held_;
};

}  // namespace hv
