#pragma once
// The X server's key repeat, switched off by tests whose frames on a busy
// machine can outlast its delay, so that a key held over two frames does
// not type itself again.

namespace hv::play::testing {

void set_x_auto_repeat(bool on);

}  // namespace hv::play::testing
