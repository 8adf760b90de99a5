// object%d.txt on arbitrary bytes for a model of three phases, on a normal level and on level 8:
// every count stays within its table and every movement, phase, key and effect number read is
// one that exists or the "none" value. Then the same bytes as a script for the format writer,
// with the words that trip the reader among its names and values: whatever the writer accepts
// must read back field by field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/core/Settings.h"
#include "game/objects/Objects.h"
#include "tools/formats/Texts.h"

namespace {

// A cursor over the input that turns raw bytes into choices. Reads past the end yield 0, so even
// an empty input builds a complete script. Every draw moves the cursor, so adding or reordering
// one changes what all later bytes of an existing input mean.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
    // The cast wraps into the signed range: 0xFFFF comes out as -1.
    int Int16() { return int16_t(Byte() | Byte() << 8); }
    // n must not be 0, and above 256 the upper values are never reached, since one byte feeds the
    // remainder.
    int Below(int n) { return Byte() % n; }

    // A word of the grammar, a word that looks like a number, or a few raw bytes.
    std::string Word()
    {
        static const char* const words[] = {"Pohyb", "Event", "endoffile", "end", "faze", "doba", "key", "otoceni",
                                            "pohyb", "efekt", "maxvzd", "rychlost", "hrac", "next", "otoc", "keyhrac",
                                            "antikeyhrac", "nicnapraci", "umira", "Zivot", "Norotate", "357", "-1",
                                            "12", "255", "256", "2147483648", "+7", "0", "", "a\fb", "x\vy"};
        const uint8_t b = Byte();
        // The 32 table words take byte values 0 to 31. Any other value gives one to six raw bytes:
        // 32 gives 32 % 6 + 1 = 3.
        if (b < sizeof words / sizeof *words) return words[b];
        std::string w;
        for (int n = b % 6 + 1; n > 0; --n) w += char(Byte());
        return w;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

void CheckLimits(const uint8_t* data, size_t size)
{
    for (int level : {1, 8}) {
        ModelDef model;
        // No geometry is loaded here, so the phase count is set by hand; it is the bound the step
        // phases are checked against below.
        model.phaseCount = 3;
        ParseObjectScript(&model, 2, reinterpret_cast<const char*>(data), size, level);
        if (model.movementCount > MaxMovements) __builtin_trap();
        for (int m = 0; m < model.movementCount; ++m) {
            const Movement& mv = model.movements[m];
            if (mv.stepCount > MaxMovementSteps) __builtin_trap();
            for (int s = 0; s < mv.stepCount; ++s)
                if (mv.stepPhase[s] >= model.phaseCount) __builtin_trap();
        }
        for (const EventScript& e : model.events) {
            if (e.actionCount > MaxActions) __builtin_trap();
            for (int a = 0; a < e.actionCount; ++a) {
                // KeepPicture is the "none" value and is no index, so it is let through before the
                // range test.
                if (e.movement[a] != KeepPicture && e.movement[a] >= model.movementCount) __builtin_trap();
                // Effects are stored one higher than their number, with 0 for none, hence the + 1
                // in the limit.
                if (e.effect[a] > MaxEffectNumber + 1) __builtin_trap();
            }
        }
    }
}

// The byte expected in keyTarget for a key word. Numbers keep only their low eight bits, so "357"
// becomes 101 and "-1" becomes 255; a word without leading digits gives 0.
uint8_t KeyByte(const std::string& key)
{
    if (key.empty()) return KeyNone;
    if (key == "hrac") return KeyPlayer;
    if (key == "next") return KeyNext;
    if (key == "otoc") return KeyTurnBack;
    return uint8_t(std::strtol(key.c_str(), nullptr, 10));
}

// The same idea for turns, but with 32 bits kept: "357" stays 357. An empty word and "0" both mean
// 0.
int32_t TurnValue(const std::string& turn)
{
    if (turn.empty()) return 0;
    if (turn == "hrac") return TurnPlayer;
    if (turn == "keyhrac") return TurnKeyPlayer;
    if (turn == "antikeyhrac") return TurnAntiKeyPlayer;
    if (turn == "next") return TurnNext;
    return int32_t(std::strtol(turn.c_str(), nullptr, 10));
}

void RoundTrip(const uint8_t* data, size_t size)
{
    // The order matters: a name's position here is used below as the index into model.events.
    static const char* const events[MaxEvents] = {"nicnapraci", "vidihrace", "prestalvidethrace", "zasazenhracem",
                                                  "umira", "ostrazitost", "rozhovor", "blizkohrace", "dalekohrace",
                                                  "sebral"};
    Bytes in(data, size);
    fmt::ObjectScriptText s;
    s.zivot = in.Int16();
    s.zmizet = in.Below(4);
    s.nepritel = in.Below(2);
    s.humanoid = in.Below(2);
    s.lit = in.Below(2);
    s.norotate = in.Below(2);
    for (int m = in.Below(5); m > 0; --m) {
        fmt::MovementText mv;
        mv.name = in.Word();
        mv.total = in.Byte() * 10;
        // Braces evaluate left to right, so the phase is drawn before the share.
        for (int k = in.Below(4); k > 0; --k) mv.steps.push_back({in.Below(MaxPhases), in.Byte()});
        s.movements.push_back(mv);
    }
    for (int e = in.Below(5); e > 0; --e) {
        fmt::EventText ev;
        ev.name = events[in.Below(MaxEvents)];
        // Up to four blocks of up to eight actions can share one event, 32 in all, which is enough
        // to overrun its table.
        for (int a = in.Below(9); a > 0; --a) {
            fmt::ActionText act;
            const int p = in.Below(8);
            // Gives -1 to 5 or KeepPicture. At most four movements exist, so 4 and 5 always name a
            // missing one.
            act.pohyb = p == 7 ? KeepPicture : p - 1;
            if (in.Below(2)) act.key = in.Word();
            if (in.Below(2)) act.otoceni = in.Word();
            act.maxvzd = in.Below(2) ? in.Byte() * 100 : 0;
            act.efekt = int(in.Below(MaxEffectNumber + 2)) - 1;
            act.efektParam = in.Int16();
            act.rychlost = in.Below(3) == 0 ? in.Byte() : 0;
            act.doba = in.Byte() * 7;
            ev.actions.push_back(act);
        }
        s.events.push_back(ev);
    }
    std::string text, error;
    // A refusal by the writer is a valid outcome; only accepted scripts are compared.
    if (!fmt::WriteObjectScript(s, &text, &error)) return;

    ModelDef model;
    // Steps were drawn below MaxPhases, so with this count every one of them names an existing
    // phase.
    model.phaseCount = MaxPhases;
    ParseObjectScript(&model, 2, text.data(), text.size(), 1);
    if (model.life != s.zivot || model.zmizet != s.zmizet || model.nepritel != s.nepritel ||
        model.humanoid != s.humanoid || model.lit != s.lit || model.norotate != s.norotate)
        __builtin_trap();
    if (model.movementCount != int(s.movements.size())) __builtin_trap();
    for (size_t m = 0; m < s.movements.size(); ++m) {
        const Movement& mv = model.movements[m];
        if (mv.totalDuration != uint16_t(s.movements[m].total) || mv.stepCount != s.movements[m].steps.size())
            __builtin_trap();
        for (size_t k = 0; k < s.movements[m].steps.size(); ++k)
            if (mv.stepPhase[k] != s.movements[m].steps[k].first || mv.stepShare[k] != s.movements[m].steps[k].second)
                __builtin_trap();
    }
    // Blocks of the same event follow one another, up to the table's twenty actions.
    int seen[MaxEvents] = {};
    for (const fmt::EventText& ev : s.events) {
        int n = 0;
        while (ev.name != events[n]) ++n;
        const EventScript& e = model.events[n];
        for (const fmt::ActionText& act : ev.actions) {
            const int a = seen[n]++;
            // The counter has already passed the limit here; the final check caps it, so the
            // overshoot does no harm.
            if (a >= MaxActions) break;
            // A movement of -1 or one beyond the count must read back as KeepPicture: with two
            // movements, 3 does.
            const bool moves = act.pohyb >= 0 && (act.pohyb == KeepPicture || act.pohyb < model.movementCount);
            // Two fields depend on others: the parameter survives only with an effect, and a speed
            // cancels the duration, so rychlost 5 with doba 70 reads back as speed 5, duration 0.
            if (e.movement[a] != (moves ? uint8_t(act.pohyb) : KeepPicture) || e.keyTarget[a] != KeyByte(act.key) ||
                e.turn[a] != TurnValue(act.otoceni) || e.distanceLimit[a] != uint16_t(act.maxvzd) ||
                e.effect[a] != uint8_t(act.efekt + 1) ||
                e.effectParameter[a] != (act.efekt >= 0 ? int16_t(act.efektParam) : 0) ||
                e.speed[a] != uint8_t(act.rychlost) || e.duration[a] != (act.rychlost ? 0 : uint16_t(act.doba)))
                __builtin_trap();
        }
    }
    for (int n = 0; n < MaxEvents; ++n)
        if (model.events[n].actionCount != (seen[n] < MaxActions ? seen[n] : MaxActions)) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The settings are global and outlive a run, so each input starts again from the defaults.
    gSettings = SettingsDefaults();
    gSettings.logging = 0;
    CheckLimits(data, size);
    RoundTrip(data, size);
    return 0;
}
