// object%d.txt: the header of properties, the movements (first pass) and the event scripts
// (second pass over the same text).
#include <cstdlib>
#include <cstring>

#include "game/core/Log.h"
#include "game/core/TextReader.h"
#include "game/objects/Objects.h"

namespace {

using Token = char[TextReader::TokenBytes];

// Ordered as ObjectEvent: ReadEvents uses the index of the matching name as the slot in
// model->events, so reordering would attach scripts to the wrong events.
const char* const EventNames[MaxEvents] = {"nicnapraci", "vidihrace", "prestalvidethrace", "zasazenhracem", "umira",
                                           "ostrazitost", "rozhovor", "blizkohrace", "dalekohrace", "sebral"};

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// A word without leading digits gives 0, so an unknown word after "key" means key 0 and after
// "otoceni" a turn of 0 degrees.
int32_t NumberOf(const char* word) { return static_cast<int32_t>(std::strtol(word, nullptr, 10)); }

// Keys are accepted only in the order listed. The first one that differs ends the header, and the
// properties not reached keep the defaults set by ParseObjectScript.
void ReadHeader(TextReader& in, ModelDef* model)
{
    static const char* const keys[] = {"Vyska", "Rotace", "Osy", "Zivot", "Zmizet", "Nepritel", "Humanoid", "Lit",
                                       "Norotate"};
    uint8_t* const flags[] = {&model->zmizet, &model->nepritel, &model->humanoid, &model->lit, &model->norotate};
    Token t;
    for (int k = 0; k < 9; ++k) {
        int32_t v = 0;
        // Copying the reader keeps its position. Without going back, a first "Pohyb" would be
        // swallowed here and its movement lost, shifting the numbers of those after it.
        const TextReader before = in;
        if (!in.Word(t) || !Is(t, keys[k])) {
            in = before;                             // the word that ends the header is the movements' first
            return;
        }
        if (!in.Number(&v)) return;
        // The first three values are read only to move past them. Flags start at key 4, so "Lit"
        // (7) lands in flags[3].
        if (k == 3) model->life = v;
        else if (k > 3) *flags[k - 4] = static_cast<uint8_t>(v);
    }
}

// Needs phaseCount already set, since the phase numbers are checked against it.
void ReadMovements(TextReader& in, ModelDef* model, int modelNumber)
{
    Token t;
    while (in.Word(t) && !Is(t, "endoffile")) {
        if (!Is(t, "Pohyb")) continue;
        const int number = model->movementCount;
        Movement spare;
        // A movement past the limit is parsed into the spare, so its words are consumed as usual
        // while the table stays untouched.
        Movement& mv = number < MaxMovements ? model->movements[number] : spare;
        mv = Movement{};
        int32_t total = 0;
        in.Word(t);                                  // the name
        in.Word(t);                                  // "doba"
        in.Number(&total);
        mv.totalDuration = static_cast<uint16_t>(total);
        int steps = 0;
        // The word that ends the steps is consumed too, so a closing word has to stand between the
        // last step and the next "Pohyb".
        while (in.Word(t) && Is(t, "faze")) {
            int32_t phase = 0, share = 0;
            in.Number(&phase);
            in.Word(t);                              // "doba"
            in.Number(&share);
            // Tested after the step's numbers are read, so the reader already stands at the next
            // "faze".
            if (steps >= MaxMovementSteps) {
                LogWarning("Model %d, pohyb %d: vic nez %d kroku, krok vynechavam.", modelNumber, number, MaxMovementSteps);
                continue;
            }
            if (phase < 0 || phase >= model->phaseCount) {
                LogWarning("Model %d, pohyb %d: faze %d neexistuje, pouzivam fazi 0.", modelNumber, number, int(phase));
                phase = 0;
            }
            mv.stepPhase[steps] = static_cast<uint8_t>(phase);
            mv.stepShare[steps] = static_cast<uint16_t>(share);
            ++steps;
        }
        mv.stepCount = static_cast<uint8_t>(steps);
        if (number >= MaxMovements) {
            LogWarning("Model %d: vic nez %d pohybu, pohyb vynechavam.", modelNumber, MaxMovements);
            continue;
        }
        LogDetail("&nbsp;&nbsp;&nbsp;&nbsp;Pohyb %d, celkova doba %d, fazi %d", number, int(mv.totalDuration),
                  int(mv.stepCount));
        ++model->movementCount;
    }
}

void ResetEvent(EventScript* e)
{
    // Zero would mean movement 0 and key 0, so those two arrays get their "none" values. memset
    // can fill them because their elements are single bytes.
    std::memset(e, 0, sizeof *e);
    std::memset(e->movement, KeepPicture, sizeof e->movement);
    std::memset(e->keyTarget, KeyNone, sizeof e->keyTarget);
}

// One action from its first token t; t ends as the last token looked at (a part out of order ends
// the action early).
void ReadAction(TextReader& in, Token& t, EventScript* e, int a, const ModelDef& model, int modelNumber)
{
    int32_t v = 0;
    if (Is(t, "pohyb")) {
        in.Number(&v);
        // Relies on the movements being read first, as movementCount is the limit. KeepPicture
        // (100) is exempt because it is a legal value.
        if (v != KeepPicture && (v < 0 || v >= model.movementCount)) {
            LogWarning("Model %d: pohyb %d neexistuje, akce drzi obrazek.", modelNumber, int(v));
            v = KeepPicture;
        }
        e->movement[a] = static_cast<uint8_t>(v);
        in.Word(t);
    }
    if (Is(t, "key")) {
        in.Word(t);
        if (Is(t, "hrac")) v = KeyPlayer;
        else if (Is(t, "next")) v = KeyNext;
        else if (Is(t, "otoc")) v = KeyTurnBack;
        else {
            // Numbers share the byte with the special targets, so "key 102" acts like "otoc". A
            // value above 3 is reported but still stored.
            v = NumberOf(t);
            if (v > 3) LogWarning("Nerealny KEY!!");
            v = static_cast<uint8_t>(v);             // StartAction refuses a slot past the table
        }
        e->keyTarget[a] = static_cast<uint8_t>(v);
        in.Word(t);
    }
    if (Is(t, "otoceni")) {
        in.Word(t);
        if (Is(t, "hrac")) v = TurnPlayer;
        else if (Is(t, "keyhrac")) v = TurnKeyPlayer;
        else if (Is(t, "antikeyhrac")) v = TurnAntiKeyPlayer;
        else if (Is(t, "next")) v = TurnNext;
        else v = NumberOf(t);
        e->turn[a] = v;
        in.Word(t);
    }
    if (Is(t, "maxvzd")) {
        in.Number(&v);
        e->distanceLimit[a] = static_cast<uint16_t>(v);
        in.Word(t);
    }
    if (Is(t, "efekt")) {
        int32_t p = 0;
        in.Number(&v);
        if (!in.Number(&p)) p = 0;
        if (v < 0 || v > MaxEffectNumber) {
            LogWarning("Model %d: efekt %d neexistuje, akce bude bez efektu.", modelNumber, int(v));
            e->effect[a] = 0;
        } else {
            // Stored one higher so that the 0 left by ResetEvent means no effect: "efekt 0"
            // becomes 1 and "efekt 39" becomes 40.
            e->effect[a] = static_cast<uint8_t>(v + 1);
        }
        e->effectParameter[a] = static_cast<int16_t>(p);
        in.Word(t);
    }
    // "rychlost" and "doba" are alternatives that close an action. Neither reads a further token,
    // because ReadEvents fetches the word that starts the next action or is "end".
    if (Is(t, "rychlost")) {
        in.Number(&v);
        e->speed[a] = static_cast<uint8_t>(v);
    }
    if (Is(t, "doba")) {
        in.Number(&v);
        e->duration[a] = static_cast<uint16_t>(v);
    }
}

// A second block of the same event goes on with its actions.
void ReadEvents(TextReader& in, ModelDef* model, int modelNumber)
{
    // Cleared once for the whole text, not per block, so that a later block can append at
    // actionCount.
    for (EventScript& e : model->events) ResetEvent(&e);
    Token t;
    while (in.Word(t) && !Is(t, "endoffile")) {
        // Also skips the header and the movements, which this pass meets again.
        if (!Is(t, "Event")) continue;
        in.Word(t);
        LogDetail("Event %s:", t);
        // Stays in force when no name matches, so unknown events add their actions to this one.
        int number = EventPickedUp;
        for (int k = 0; k < MaxEvents; ++k)
            if (Is(t, EventNames[k])) number = k;
        EventScript& e = model->events[number];
        if (!in.Word(t) || Is(t, "end")) continue;
        for (;;) {
            // Actions past the limit go to slot 0 of a cleared spare, which keeps the reader in
            // step up to "end".
            EventScript spare;
            const bool room = e.actionCount < MaxActions;
            if (!room) ResetEvent(&spare);
            EventScript* target = room ? &e : &spare;
            const int a = room ? e.actionCount : 0;
            ReadAction(in, t, target, a, *model, modelNumber);
            LogDetail("&nbsp;&nbsp;&nbsp;&nbsp;pohyb: %d, key: %d, otoceni: %d, max. vzdal.: %d, doba: %d, efekt: %d",
                      int(target->movement[a]), int(target->keyTarget[a]), int(target->turn[a]),
                      int(target->distanceLimit[a]), int(target->duration[a]), int(target->effect[a]));
            if (room) ++e.actionCount;
            else LogWarning("Model %d, event %s: vic nez %d akci, akci vynechavam.", modelNumber, EventNames[number],
                            MaxActions);
            if (!in.Word(t) || Is(t, "end")) break;
        }
    }
}

} // namespace

// The model's geometry must be loaded before this call. Movements come before events because the
// actions are checked against movementCount.
void ParseObjectScript(ModelDef* model, int modelNumber, const char* text, size_t size, int32_t level)
{
    model->life = 100;
    model->zmizet = model->nepritel = model->humanoid = model->norotate = 0;
    model->lit = 1;
    model->movementCount = 0;
    for (Movement& m : model->movements) m = Movement{};

    TextReader in(text, size);
    ReadHeader(in, model);
    // Comes after the header so that this life replaces the one from the text. The text's
    // movements are not read, so an action naming movement 1 or higher falls back to KeepPicture.
    if (level == 8) {
        Movement& m = model->movements[0];
        m.stepPhase[0] = 0;
        m.stepShare[0] = 100;
        m.stepCount = 1;
        m.totalDuration = 200;
        model->movementCount = 1;
        model->life = 10000;
    } else {
        ReadMovements(in, model, modelNumber);
    }
    TextReader again(text, size);
    ReadEvents(again, model, modelNumber);
}
