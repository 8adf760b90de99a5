// The flight's last leg: the exit of a level's last stage stays shut until half its enemies (and
// on level 7 the boss) are dead, so the pilot turns to the ones still needed, closes in, fires
// until each is down, then flies on to the exit.
#pragma once
#include <cstdint>

class Game;
namespace input { class ScriptedInput; }

namespace timedemo {

// The object the exit still needs dead: the boss once half the enemies are down, else the
// nearest living enemy of the stage; -1 when the exit would open.
int ExitTarget(const Game& g);

struct Hunter {
    static constexpr int GiveUpPasses = 1200;        // about 20 s of game time without a hit

    int      target = -1;
    bool     trigger = false;                        // the left button, pressed every other pass
    uint32_t targetLife = 0;
    int      passesWithoutHit = 0;

    // Aims at the target and sets the keys and button for this pass (after the script's frame is
    // applied). False when the exit needs no one dead, or when the target has not been hit for
    // GiveUpPasses (out of reach: the lap then ends at the shut exit, not completed).
    bool Steer(Game& g, input::ScriptedInput& in);
};

} // namespace timedemo
