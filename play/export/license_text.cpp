#include "play/export/license_text.h"

namespace hv::play {

const std::string_view kEngineLicenseText = R"(Halvern Engine 0.1.0 - licence for exported games

This folder holds a game and a copy of the Halvern Engine program that runs
it. The game's files belong to the people who made the game; this licence
covers only the engine program.

You may copy and give away the engine program, unchanged, together with the
game it was exported with, and let anyone run it to play that game. You may
not sell the engine program on its own or present it as your own work.

The engine program is provided "as is", without warranty of any kind,
express or implied, including the warranties of merchantability, fitness for
a particular purpose and non-infringement. In no event shall its authors be
liable for any claim, damages or other liability arising from the use of the
program.

The engine program uses open source libraries. Their licences and copyright
notices are in THIRD-PARTY-NOTICES.txt beside the program; keep that file
with the program when you pass the game on.
)";

}  // namespace hv::play
