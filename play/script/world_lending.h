#pragma once
// Lending the world to the scripts. Script functions never hold the Engine:
// before any script code runs, sample_script_input moves the parts they read
// and change into the ScriptState's lent Engine (`ScriptState::world`), and
// return_script_world moves them back once the scripts have returned. In
// between, the real Engine holds placeholders and no engine code may use
// them; every engine operation a script function triggers works on the
// lent Engine.
//
// Each part of the Engine is stated in one table (EngineLoan in
// world_lending.cpp), which the build holds to the Engine's members:
//   taken:     moved over; the real Engine keeps the lent one's empty value
//              (an empty entity table, a default input state);
//   copied:    the lent Engine gets a copy; the camera, the lighting and a
//              time scale within 0.1 to 16 are written back on return;
//   exchanged: swapped there and back, the same pairs both ways;
//   not lent:  stays with the real Engine (the terrain is read through
//              shared read-only handles; events and errors that engine
//              operations add to the lent Engine during the run are handed
//              to the real one on return).
// No entity data is copied: the large parts are moved or swapped.

#include <optional>
#include <string>
#include <vector>

#include "play/script/borrow_cell.h"
#include "play/script/script_state.h"
#include "play/script/vr_input.h"

namespace hv::engine {
class Engine;
}

namespace hv::play {

class ScriptHost;

// What the application sent for the scripts, beside the Engine.
struct LoanInputs {
  std::optional<VrInput> headset;              // the headset's own record, if one is on
  std::vector<std::string> clicked_buttons;  // script buttons clicked since the last tick
};

// Lends the engine's parts to the state (which must not be borrowed), takes
// the physics world's contact records as this tick's contacts, computes the
// tick's VR record and hands the clicked button labels to the scripts (they
// stay with the scripts). A second call before the return does nothing and
// answers false.
bool sample_script_input(BorrowCell<ScriptState>& state, engine::Engine& engine, LoanInputs inputs = {});

// Moves every lent part back and applies what scripts set (camera,
// lighting, a time scale within 0.1 to 16); hands over the events and errors
// the lent Engine gathered. Does nothing when nothing is lent.
void return_script_world(BorrowCell<ScriptState>& state, engine::Engine& engine);

// The lent Engine while a loan lasts, else null. The pointer stays valid
// until return_script_world; no ScriptState borrow is held for it, so a
// script function may call engine operations and the script host (which
// borrows the state itself) with it.
engine::Engine* lent_world(const BorrowCell<ScriptState>& state);

// One loan as a scope: lends on construction, returns on destruction. Inside
// another loan it neither lends nor returns, so the outer loan stays whole.
class WorldLoan {
 public:
  WorldLoan(BorrowCell<ScriptState>& state, engine::Engine& engine, LoanInputs inputs = {});
  WorldLoan(const WorldLoan&) = delete;
  WorldLoan& operator=(const WorldLoan&) = delete;
  ~WorldLoan();

 private:
  BorrowCell<ScriptState>& state_;
  engine::Engine& engine_;
  bool owns_ = false;
};

// A playing tick's scripts: lend, ScriptHost::run_frame(dt), return.
void run_scripts_for_tick(ScriptHost& host, engine::Engine& engine, float dt, LoanInputs inputs = {});

}  // namespace hv::play
