/*
 * Turns weapon, particle, effect, credits, object and level definitions into the keyword texts
 * that the game reads word by word. Each writer checks its input while it builds a local string
 * and assigns it to *out only at the end, so a refused definition returns false and leaves the
 * caller's text as it was. The writers share no state and can run in any order; the one link
 * between them is the particle count that the effects writer is given. The checks guard the word
 * stream: a name that is empty, holds a space or equals a keyword would shift or end what the
 * reader sees.
 */
#include "tools/formats/Texts.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>

namespace fmt {

// Returns false so that a check can refuse and leave in one statement. The caller may pass null
// when it does not want the message.
static bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// Every character the game's token reader takes for a separator.
static bool OneWord(const std::string& s) {
    // An empty name would leave no word in the text, and the keyword after it would be read as the
    // name.
    if (s.empty()) return false;
    for (char c : s)
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '\0') return false;
    return true;
}

// A decimal integer from lo to hi, as the reader's number conversion takes it back.
static bool Integer(const std::string& s, long long lo, long long hi) {
    // An empty string is refused too: s[0] is then the terminating NUL, i stays 0 and equals the
    // size.
    size_t i = s[0] == '-' || s[0] == '+' ? 1 : 0;
    // A sign alone is no number. The limit of 12 characters keeps std::stoll inside its range, so
    // it cannot throw, and still leaves room for -2147483648 with its 11.
    if (i == s.size() || s.size() > 12) return false;
    for (size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9') return false;
    const long long v = std::stoll(s);
    return v >= lo && v <= hi;
}

// The comparison is exact and minds the case: "Event" is refused as a movement name while "event"
// passes.
static bool IsOneOf(const std::string& s, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (s == w) return true;
    return false;
}

static std::string Num(int v) { return std::to_string(v); }

bool WriteWeaponsText(const std::vector<WeaponText>& weapons, const std::vector<BonusText>& bonuses,
                      std::string* out, std::string* error) {
    if (weapons.size() > 5) return Fail(error, "more than five weapons");
    if (bonuses.size() != 12) return Fail(error, "the bonus list has exactly twelve entries");
    std::string t;
    for (const WeaponText& w : weapons) {
        // The word end closes the weapon's block, so a weapon of that name would close it at once.
        if (!OneWord(w.name) || w.name.size() > 19 || w.name == "end") return Fail(error, "weapon name \"" + w.name + "\" must be one word of at most 19 characters");
        t += "zbran " + w.name + "\n";
        t += "    kadence " + Num(w.kadence) + "\n";
        t += "    plynula " + Num(w.plynula) + "\n";
        t += "    damage " + Num(w.damage) + "\n";
        t += "    dosah " + Num(w.dosah) + "\n";
        t += "    tolerance " + Num(w.tolerance) + "\n";
        t += "    efekthrac " + Num(w.efekthrac) + "\n";
        t += "    efektstopa " + Num(w.efektstopa) + "\n";
        t += "    kickback " + Num(w.kick) + " " + Num(w.push) + "\n";
        t += "end\n";
    }
    t += "bonusy\n";
    for (const BonusText& b : bonuses) {
        // The name is split and joined again with one space, so prices 10 20 30 and a name with
        // two spaces between "big" and "gun" give "10 20 30 big gun end". The length check counts
        // the name as given, extra spaces included. The test for an empty list must come first,
        // since back() needs a word.
        std::vector<std::string> words = Tokens(b.name);
        if (words.empty() || words.size() > 2 || b.name.size() > 19 || words.back() == "end")
            return Fail(error, "bonus name \"" + b.name + "\" must be one or two words of at most 19 characters");
        t += "    " + Num(b.price[0]) + " " + Num(b.price[1]) + " " + Num(b.price[2]) + " " + words[0];
        if (words.size() == 2) t += " " + words[1];
        t += " end\n";
    }
    t += "endoffile\n";
    *out = t;
    return true;
}

bool WriteParticlesText(const std::vector<ParticleText>& defs, std::string* out, std::string* error) {
    if (defs.size() > 30) return Fail(error, "more than 30 particle definitions");
    std::string t;
    // Large enough for the colour lines: five ints of at most 11 characters and 45 of fixed text
    // make 100. If a format grows, snprintf cuts the text instead of running over the end.
    char buf[160];
    for (size_t i = 0; i < defs.size(); ++i) {
        const ParticleText& p = defs[i];
        // Counted from 0, the same numbering the effects use to name a particle definition.
        const std::string which = "particle definition " + Num(int(i));
        if (p.frekvence < 1 || p.frekvence > 1000) return Fail(error, which + ": frekvence must be 1-1000");
        if (p.napovrch != 0 && p.napovrch != 1) return Fail(error, which + ": napovrch must be 0 or 1");
        if (p.textura < 0 || p.textura > 15) return Fail(error, which + ": textura must be 0-15");
        // A delka of 0 counts as 31000 for this check only; the text still gets the 0. With
        // rustpruhlednosti 500, a delka of 0 or 501 passes and 500 is refused, because equal is
        // not longer. A rustpruhlednosti of 0 skips the check.
        const int life = p.delka == 0 ? 31000 : p.delka;
        if (p.rustpruhlednosti != 0 && life <= p.rustpruhlednosti)
            return Fail(error, which + ": delka must be longer than rustpruhlednosti");
        t += "particle\n";
        t += "    frekvence " + Num(p.frekvence) + "\n    zivotnost " + Num(p.zivotnost) + "\n";
        std::snprintf(buf, sizeof buf, "    barva1 %d, %d, %d\n    alpha1 %d\n    barvanoise1 %d\n", p.barva1[0], p.barva1[1], p.barva1[2], p.alpha1, p.barvanoise1);
        t += buf;
        std::snprintf(buf, sizeof buf, "    barva2 %d, %d, %d\n    alpha2 %d\n    barvanoise2 %d\n", p.barva2[0], p.barva2[1], p.barva2[2], p.alpha2, p.barvanoise2);
        t += buf;
        t += "    velikost1 " + Num(p.velikost1) + "\n    velikost2 " + Num(p.velikost2) + "\n";
        // Three decimals are kept, so a component of 0.0004 is written as 0.000.
        std::snprintf(buf, sizeof buf, "    vektor %.3f, %.3f, %.3f\n", double(p.vektor[0]), double(p.vektor[1]), double(p.vektor[2]));
        t += buf;
        t += "    smernoise " + Num(p.smernoise) + "\n    gravitace " + Num(p.gravitace) + "\n";
        t += "    rustpruhlednosti " + Num(p.rustpruhlednosti) + "\n    delka " + Num(p.delka) + "\n";
        t += "    textura " + Num(p.textura) + "\n    napovrch " + Num(p.napovrch) + "\n    zrany " + Num(p.zrany) + "\n";
        t += "end\n";
    }
    t += "endoffile\n";
    *out = t;
    return true;
}

bool WriteEffectsText(const std::vector<EffectText>& defs, std::string* out, std::string* error, int particleDefs) {
    if (defs.size() > 40) return Fail(error, "more than 40 effects");
    std::string t;
    for (size_t i = 0; i < defs.size(); ++i) {
        const EffectText& e = defs[i];
        if (e.particles.size() > 5 || e.sounds.size() > 5) return Fail(error, "an effect lists at most five particles and five sounds");
        // Definitions count from 0: with particleDefs 12, number 11 passes and 12 is refused. The
        // caller must pass the size of the particle list that goes with this text.
        for (int p : e.particles)
            if (p < 0 || p >= particleDefs)
                return Fail(error, "effect " + Num(int(i)) + " names particle definition " + Num(p) + " of " + Num(particleDefs));
        for (int id : e.sounds)
            if (id < 0 || id > 30) return Fail(error, "effect " + Num(int(i)) + " names sound " + Num(id) + " (0-30)");
        t += "effect\n";
        // The keyword is left out with an empty list, so it never stands without a number after
        // it.
        if (!e.particles.empty()) {
            t += "    particles";
            for (int p : e.particles) t += " " + Num(p);
            t += "\n";
        }
        if (!e.sounds.empty()) {
            t += "    sounds";
            for (int s : e.sounds) t += " " + Num(s);
            t += "\n";
        }
        // The two values share one keyword and are told apart by position, so both are written
        // when either is set: damage 0 with radius 50 gives "damage 0 50".
        if (e.damage || e.radius) t += "    damage " + Num(e.damage) + " " + Num(e.radius) + "\n";
        if (e.score) t += "    score " + Num(e.score) + "\n";
        if (e.vystrel) t += "    vystrel " + Num(e.vystrel) + "\n";
        t += "end\n";
    }
    t += "endoffile\n";
    *out = t;
    return true;
}

bool WriteCreditsText(const std::vector<CreditLine>& lines, std::string* out, std::string* error) {
    if (lines.size() > 500) return Fail(error, "more than 500 credits lines");
    std::string t;
    for (const CreditLine& l : lines) {
        if (l.marker != "*" && l.marker != "*m" && l.marker != "*mm") return Fail(error, "bad credits marker " + l.marker);
        std::vector<std::string> words = Tokens(l.text);
        // The text is measured as given, before runs of spaces shrink to one: 82 characters pass
        // and 83 are refused.
        if (l.text.size() + 1 > 83) return Fail(error, "credits line longer than 82 characters: " + l.text);
        // A leading '*' is kept for the line markers and for the words *line and *end, which this
        // writer adds itself. Reading w[0] is fine because Tokens returns no empty words.
        for (const std::string& w : words)
            if (w[0] == '*') return Fail(error, "a credits word may not start with '*': " + w);
        t += l.marker + " " + Num(l.rgb[0]) + " " + Num(l.rgb[1]) + " " + Num(l.rgb[2]);
        // A line without text still gets one word after its colour, and *line cannot clash with a
        // credits word, as those may not start with '*'.
        if (words.empty()) t += " *line";
        for (const std::string& w : words) t += " " + w;
        t += "\n";
    }
    // The closing line has the same shape as the others, a marker and three colour numbers, with
    // *end in place of the text. It comes on top of the 500 allowed lines.
    t += "* 0 0 0 *end\n";
    *out = t;
    return true;
}

bool WriteObjectScript(const ObjectScriptText& s, std::string* out, std::string* error) {
    // An event name must match one of these exactly; a new event has to be added here before a
    // script can use it.
    static const char* kEvents[] = {"nicnapraci", "vidihrace", "prestalvidethrace", "zasazenhracem", "umira",
                                    "ostrazitost", "rozhovor", "blizkohrace", "dalekohrace", "sebral"};
    if (s.movements.size() > 10) return Fail(error, "more than ten movements");
    std::string t = "Vyska 0 Rotace 0 Osy 0 Zivot " + Num(s.zivot) + " Zmizet " + Num(s.zmizet) + " Nepritel " +
                    Num(s.nepritel) + " Humanoid " + Num(s.humanoid) + " Lit " + Num(s.lit) + " Norotate " +
                    Num(s.norotate) + "\n";
    for (const MovementText& m : s.movements) {
        // The event pass reads the whole text again: a name it takes for a keyword would end or start a block.
        if (!OneWord(m.name) || IsOneOf(m.name, {"Event", "endoffile"}) || m.steps.size() > 10)
            return Fail(error, "movement needs a one-word name other than Event or endoffile and at most ten steps");
        // A movement "walk" with total 10 and steps (0, 4) and (1, 6) becomes "Pohyb walk doba
        // 10", then "faze 0 doba 4" and "faze 1 doba 6", then end.
        t += "Pohyb " + m.name + " doba " + Num(m.total) + "\n";
        for (auto [phase, share] : m.steps) t += "    faze " + Num(phase) + " doba " + Num(share) + "\n";
        t += "end\n";
    }
    for (const EventText& e : s.events) {
        bool known = false;
        for (const char* k : kEvents) known = known || e.name == k;
        if (!known) return Fail(error, "unknown event " + e.name);
        if (e.actions.size() > 20) return Fail(error, "more than twenty actions in " + e.name);
        t += "Event " + e.name + "\n";
        for (const ActionText& a : e.actions) {
            // Three spaces only, since each field brings its own leading space whichever comes
            // first. An action with pohyb 2, rychlost 5 and doba 40 becomes "pohyb 2 rychlost 5":
            // doba is written only when rychlost is 0.
            t += "   ";
            // 0 is a valid number here and in efekt, so a negative value means that the word is
            // left out. For maxvzd it is 0 that leaves it out.
            if (a.pohyb >= 0) t += " pohyb " + Num(a.pohyb);
            // Anything but the reader's words and numbers would be read as 0 here, and the movement
            // pass, reading the same text, would take a "Pohyb" for a movement.
            if (!a.key.empty()) {
                if (!IsOneOf(a.key, {"hrac", "next", "otoc"}) && !Integer(a.key, 0, 255))
                    return Fail(error, "bad key " + a.key + ": hrac, next, otoc or a number 0..255");
                t += " key " + a.key;
            }
            if (!a.otoceni.empty()) {
                // A number may carry a sign and must be whole: "-90" passes, "90.5" is refused at
                // the point.
                if (!IsOneOf(a.otoceni, {"hrac", "keyhrac", "antikeyhrac", "next"}) &&
                    !Integer(a.otoceni, INT32_MIN, INT32_MAX))
                    return Fail(error, "bad turn " + a.otoceni + ": hrac, keyhrac, antikeyhrac, next or a number");
                t += " otoceni " + a.otoceni;
            }
            if (a.maxvzd) t += " maxvzd " + Num(a.maxvzd);
            if (a.efekt >= 0) {
                // The parameter is a second number without a keyword, written only when it is not
                // 0, and ignored altogether when there is no efekt.
                t += " efekt " + Num(a.efekt);
                if (a.efektParam) t += " " + Num(a.efektParam);
            }
            // Every action ends with rychlost or doba, or the reader loses the next token.
            if (a.rychlost) t += " rychlost " + Num(a.rychlost);
            else t += " doba " + Num(a.doba);
            t += "\n";
        }
        t += "end\n";
    }
    t += "endoffile\n";
    *out = t;
    return true;
}

bool WriteLevelText(const LevelText& level, std::string* out, std::string* error) {
    // These two limits equal StateMaxObjects and StateMaxEffects of the object state file, and the
    // ten key points below match the key arrays of its records. Change them together.
    if (level.objects.size() > 150) return Fail(error, "more than 150 objects");
    if (level.effects.size() > 70) return Fail(error, "more than 70 effect placements");
    std::string t = "time " + Num(level.time) + "\n";
    for (const PlacedObjectText& o : level.objects) {
        if (o.model < 0 || o.model > 29) return Fail(error, "model number outside 0..29");
        if (o.keys.empty() || o.keys.size() > 10) return Fail(error, "an object has 1 to 10 key points");
        t += "objekt " + Num(o.model) + " " + Num(o.stage1) + " " + Num(o.stage2);
        if (o.alt) t += " alt";
        // The three difficulty numbers are written only for a filtered object; without the flag
        // their values are ignored.
        if (o.filtered) t += " obt " + Num(o.difficulty[0]) + " " + Num(o.difficulty[1]) + " " + Num(o.difficulty[2]);
        t += "\n";
        for (const auto& k : o.keys) t += "    key " + Num(k[0]) + " " + Num(k[1]) + " " + Num(k[2]) + "\n";
        t += "end\n";
    }
    // A placement is a single line without a closing end, unlike an object, whose key list needs
    // one.
    for (const PlacedEffectText& e : level.effects)
        t += "efekt " + Num(e.effect) + " " + Num(e.x) + " " + Num(e.y) + " " + Num(e.z) + " " + Num(e.stage) + "\n";
    t += "endoffile\n";
    *out = t;
    return true;
}

// Runs of separators count as one, and those at either end are dropped, so no word in the result
// is empty. A text of spaces only gives an empty list, which the callers test for.
std::vector<std::string> Tokens(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!cur.empty()) out.push_back(cur), cur.clear();
        } else {
            cur += c;
        }
    }
    // The last word has no separator after it to push it out, so it is added here.
    if (!cur.empty()) out.push_back(cur);
    return out;
}

} // namespace fmt
