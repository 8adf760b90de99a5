// The text entries of data.pak: zbrane.txt, particles.txt, effects.txt, credits.txt,
// object%d.txt and level%d.txt. Each writer refuses what its reader could not take back.
#pragma once
#include <array>
#include <string>
#include <vector>

namespace fmt {

struct WeaponText {
    std::string name;                                // one word, at most 19 characters
    int kadence = 200, damage = 100, dosah = 5000, tolerance = 0;
    int plynula = 0, efekthrac = -1, efektstopa = -1, kick = 0, push = 0;
};

struct BonusText {
    std::string name;                                // one or two words, at most 19 characters
    int price[3] = {0, 0, 0};                        // Easy, Normal, Hardcore
};

// Five weapons at most, exactly twelve bonus entries.
bool WriteWeaponsText(const std::vector<WeaponText>& weapons, const std::vector<BonusText>& bonuses,
                      std::string* out, std::string* error);

struct ParticleText {
    int frekvence = 50, zivotnost = 1000;
    int barva1[3] = {255, 255, 255}, alpha1 = 255, barvanoise1 = 0;
    int barva2[3] = {255, 255, 255}, alpha2 = 0, barvanoise2 = 0;
    int velikost1 = 20, velikost2 = 20;
    float vektor[3] = {0, 0, 0};
    int smernoise = 50, gravitace = 0, rustpruhlednosti = 0, delka = 31000, textura = 0, napovrch = 1, zrany = 0;
};

struct EffectText {
    std::vector<int> particles, sounds;              // up to five each
    int damage = 0, radius = 0, score = 0, vystrel = 0;
};

// 30 at most; frekvence 1-1000, napovrch 0 or 1, textura 0-15, delka longer than a fade start.
bool WriteParticlesText(const std::vector<ParticleText>& defs, std::string* out, std::string* error);
// 40 at most; particle numbers below particleDefs, sound ids 0-30.
bool WriteEffectsText(const std::vector<EffectText>& defs, std::string* out, std::string* error,
                      int particleDefs = 30);

struct CreditLine {
    std::string marker = "*";                        // "*", "*m" or "*mm"
    int rgb[3] = {255, 255, 255};
    std::string text;                                // words; empty for a blank line
};

bool WriteCreditsText(const std::vector<CreditLine>& lines, std::string* out, std::string* error);     // 500 at most

struct MovementText {
    std::string name;
    int total = 1000;
    std::vector<std::pair<int, int>> steps;          // (phase, share in percent), up to ten
};

struct ActionText {
    int pohyb = -1;                                  // movement, -1 none
    std::string key;                                 // "", a key number, "hrac", "next", "otoc"
    std::string otoceni;                             // "", degrees, "hrac", "keyhrac", "antikeyhrac", "next"
    int maxvzd = 0;                                  // 0 none
    int efekt = -1, efektParam = 0;                  // effect number, -1 none; parameter 0 none
    int rychlost = 0;                                // ms per unit; replaces doba when set
    int doba = 0;
};

struct EventText {
    std::string name;                                // "nicnapraci", "vidihrace", ...
    std::vector<ActionText> actions;                 // up to twenty
};

struct ObjectScriptText {
    int zivot = 100, zmizet = 0, nepritel = 0, humanoid = 0, lit = 1, norotate = 0;
    std::vector<MovementText> movements;             // up to ten
    std::vector<EventText> events;
};

bool WriteObjectScript(const ObjectScriptText& s, std::string* out, std::string* error);

struct PlacedObjectText {
    int model = 0, stage1 = 1, stage2 = 0;
    bool alt = false;
    bool filtered = false;                           // write "obt" with the three flags below
    int difficulty[3] = {1, 1, 1};
    std::vector<std::array<int, 3>> keys;            // file values (the game stores y - 4), 1 to 10
};

struct PlacedEffectText { int effect = 0, x = 0, y = 0, z = 0, stage = 1; };

struct LevelText {
    int time = 120;
    std::vector<PlacedObjectText> objects;           // 150 at most
    std::vector<PlacedEffectText> effects;           // 70 at most
};

bool WriteLevelText(const LevelText& level, std::string* out, std::string* error);

// Whitespace-separated tokens, the way every reader of these files sees them.
std::vector<std::string> Tokens(const std::string& text);

} // namespace fmt
