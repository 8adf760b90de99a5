// Texts of the demo campaign: weapons and the shop, particles and effects, credits, object scripts.
#include <array>

#include "tools/demo/Demo.h"
#include "tools/formats/Texts.h"

namespace demo {

namespace {

// Effect numbers, fixed by the weapon code (10 for continuous fire) and the fireball rule (17).
enum Effect {
    PistolFlash = 0, EnemyShot = 1, BulletHit = 2, Blood = 3, Explosion = 4, Heal = 5, ScoreBonus = 6,
    BarrelBlast = 7, FlamerFlash = 8, UziFlash = 9, FlameStream = 10, ShotgunFlash = 11, BazookaFlash = 12,
    Torch = 13, Steam = 14, FlameHit = 15, BossBlood = 16, Fireball = 17, Count = 18
};

fmt::ParticleText P(int rate, int life, std::array<int, 3> c1, int a1, std::array<int, 3> c2, int a2, int s1, int s2,
                    std::array<float, 3> dir, int noise, int gravity, int emitter, int cell, int additive) {
    fmt::ParticleText p;
    p.frekvence = rate; p.zivotnost = life;
    for (int i = 0; i < 3; ++i) { p.barva1[i] = c1[size_t(i)]; p.barva2[i] = c2[size_t(i)]; p.vektor[i] = dir[size_t(i)]; }
    p.alpha1 = a1; p.alpha2 = a2; p.velikost1 = s1; p.velikost2 = s2;
    p.smernoise = noise; p.gravitace = gravity; p.delka = emitter; p.textura = cell; p.napovrch = additive;
    return p;
}

fmt::EffectText E(std::vector<int> particles, std::vector<int> sounds, int damage = 0, int radius = 0, int score = 0, int shot = 0) {
    fmt::EffectText e;
    e.particles = std::move(particles); e.sounds = std::move(sounds);
    e.damage = damage; e.radius = radius; e.score = score; e.vystrel = shot;
    return e;
}

fmt::ActionText A(int movement, const char* key, const char* turn, int maxDist, int effect, int ms, int param = 0) {
    fmt::ActionText a;
    a.pohyb = movement; a.key = key; a.otoceni = turn; a.maxvzd = maxDist; a.efekt = effect; a.doba = ms; a.efektParam = param;
    return a;
}

void AddText(Output* out, const std::string& name, const std::string& text) {
    out->data.push_back({name, fmt::Bytes(text.begin(), text.end())});
}

// Movements of the figures: 0 stand, 1 walk, 2 aim, 3 die, 4 flinch, 5 fire. The death lasts as
// long as the dying action and its last two steps both show the body on the ground, so the frozen
// last picture lies flat.
std::vector<fmt::MovementText> HumanMoves(int walkMs, int dieMs) {
    return {{"stoji", 1000, {{0, 100}}},
            {"chuze", walkMs, {{1, 25}, {2, 25}, {3, 25}, {4, 25}}},
            {"miri", 400, {{5, 100}}},
            {"umira", dieMs, {{7, 15}, {8, 35}, {9, 30}, {9, 20}}},
            {"zasah", 300, {{7, 55}, {5, 45}}},
            {"strili", 350, {{6, 35}, {5, 65}}}};
}

} // namespace

bool MakeTexts(Output* out, std::string* error) {
    std::string t;

    std::vector<fmt::WeaponText> weapons = {
        {"Pistol", 350, 100, 5000, 0, 0, PistolFlash, BulletHit, 3, 0},
        {"Flamethrower", 120, 50, 700, 0, 1, FlamerFlash, FlameHit, 0, 0},
        {"Shotgun", 900, 260, 1500, 0, 0, ShotgunFlash, BulletHit, 8, 4},
        {"Uzi", 110, 55, 4000, 0, 0, UziFlash, BulletHit, 2, 0},
        {"Bazooka", 1500, 300, 8000, 0, 0, BazookaFlash, Explosion, 12, 8},
    };
    // Entry 11 starts the level from the shop, so it is free on every difficulty: a fresh score
    // table has a budget of 0, and only affordable pictures can be picked.
    std::vector<fmt::BonusText> bonuses = {
        {"Armor vest", {100, 150, 200}}, {"Medkit", {80, 120, 160}}, {"Flamethrower", {300, 400, 500}},
        {"Shotgun", {200, 300, 400}}, {"Uzi", {400, 500, 650}}, {"Bazooka", {800, 1000, 1300}},
        {"Big medkit", {150, 200, 250}}, {"Mega health", {250, 350, 450}}, {"Fast boots", {200, 250, 300}},
        {"Body armor", {300, 400, 500}}, {"Double damage", {600, 800, 1000}}, {"Start level", {0, 0, 0}},
    };
    if (!fmt::WriteWeaponsText(weapons, bonuses, &t, error)) return false;
    AddText(out, "zbrane.txt", t);

    // Particle definitions. Definition 0 stops, because reset emitters fall back to it;
    // definition 9 is the burst the weapons steer along the view on every shot: the muzzle
    // itself sits at the eye, so only particles that fly ahead are seen. Its emitters live
    // 500 ms, so fast weapons keep four or five of them.
    std::vector<fmt::ParticleText> particles = {
        P(80, 400, {255, 220, 120}, 255, {255, 80, 0}, 0, 4, 1, {0, 0.2f, 0}, 80, 3, 150, 1, 1),        // 0 sparks
        P(300, 100, {255, 240, 160}, 255, {255, 120, 20}, 0, 10, 3, {0, 0, 0}, 10, 0, 60, 5, 1),       // 1 muzzle flash
        P(60, 900, {140, 140, 140}, 160, {60, 60, 60}, 0, 6, 26, {0, 0.25f, 0}, 20, 0, 300, 2, 0),     // 2 smoke
        P(200, 600, {200, 10, 10}, 255, {90, 0, 0}, 0, 5, 3, {0, 0.3f, 0}, 60, 6, 120, 6, 0),          // 3 blood
        P(400, 700, {255, 230, 140}, 255, {200, 40, 0}, 0, 12, 70, {0, 0.3f, 0}, 160, 0, 250, 3, 1),   // 4 fire ball
        P(120, 1400, {90, 80, 70}, 200, {40, 40, 40}, 0, 20, 90, {0, 0.4f, 0}, 80, 0, 400, 2, 0),      // 5 blast smoke
        P(90, 900, {120, 255, 120}, 255, {0, 120, 40}, 0, 6, 2, {0, 0.8f, 0}, 60, 0, 500, 5, 1),       // 6 heal sparkles
        P(90, 900, {255, 230, 80}, 255, {255, 120, 0}, 0, 6, 2, {0, 0.8f, 0}, 60, 0, 500, 5, 1),       // 7 score sparkles
        P(70, 350, {255, 200, 80}, 255, {255, 30, 0}, 0, 16, 4, {0, 0, 0}, 15, 0, 4000, 3, 1),         // 8 fireball trail
        P(90, 400, {255, 220, 120}, 255, {200, 30, 0}, 0, 6, 30, {0, 0, 0}, 35, 0, 100, 3, 1),         // 9 shot burst, flame stream
        P(250, 90, {255, 255, 200}, 255, {255, 160, 40}, 0, 7, 2, {0, 0, 0}, 10, 0, 50, 5, 1),         // 10 small flash
        P(160, 300, {255, 240, 200}, 255, {255, 140, 40}, 0, 3, 1, {0, 0.3f, 0}, 120, 4, 80, 1, 1),    // 11 impact sparks
        P(60, 700, {150, 140, 120}, 140, {100, 90, 80}, 0, 4, 16, {0, 0.15f, 0}, 30, 0, 120, 2, 0),    // 12 wall dust
        P(24, 1100, {255, 180, 60}, 255, {200, 30, 0}, 0, 14, 3, {0, 0.5f, 0}, 8, 0, 31000, 3, 1),     // 13 torch flame
        P(12, 2500, {200, 200, 210}, 60, {160, 160, 170}, 0, 10, 40, {0, 0.3f, 0}, 10, 0, 31000, 2, 0),// 14 steam
        P(60, 300, {255, 160, 60}, 255, {120, 20, 0}, 0, 8, 18, {0, 0.2f, 0}, 40, 0, 150, 3, 1),       // 15 flame lick
    };
    particles[3].zrany = 1;
    if (!fmt::WriteParticlesText(particles, &t, error)) return false;
    AddText(out, "particles.txt", t);

    // Sound ids: 0 fall.wav, 1 enemy gun, 2 enemy gun 2, 3 ricochet, 4 explosion, 5 pickup, 6 fireball.
    std::vector<fmt::EffectText> effects(Count);
    effects[PistolFlash] = E({1, 9}, {});
    effects[EnemyShot] = E({10}, {1, 2}, 0, 0, 0, 100);
    effects[BulletHit] = E({11, 12}, {3});
    effects[Blood] = E({3}, {});
    effects[Explosion] = E({4, 5, 0}, {4}, 200, 300);
    effects[Heal] = E({6}, {5}, -25, 0);
    effects[ScoreBonus] = E({7}, {5}, 0, 0, 100);
    effects[BarrelBlast] = E({4, 5}, {4}, 150, 250);
    effects[FlamerFlash] = E({9}, {});
    effects[UziFlash] = E({10, 9}, {});
    effects[FlameStream] = E({9}, {});
    effects[ShotgunFlash] = E({1, 2, 9}, {});
    effects[BazookaFlash] = E({2, 1, 9}, {});
    effects[Torch] = E({13}, {});
    effects[Steam] = E({14}, {});
    effects[FlameHit] = E({15}, {});
    effects[BossBlood] = E({3, 0}, {});
    effects[Fireball] = E({8}, {6});
    if (!fmt::WriteEffectsText(effects, &t, error, int(particles.size()))) return false;
    AddText(out, "effects.txt", t);

    std::vector<fmt::CreditLine> credits = {
        {"*", {255, 220, 120}, "TORV"}, {"*", {0, 0, 0}, ""},
        {"*", {200, 200, 200}, "A small demo campaign"}, {"*", {200, 200, 200}, "made by our own tools"},
        {"*", {0, 0, 0}, ""}, {"*", {120, 200, 255}, "Programming"}, {"*", {255, 255, 255}, "The Torv engineers"},
        {"*", {0, 0, 0}, ""}, {"*", {120, 200, 255}, "Levels"}, {"*", {255, 255, 255}, "Rooms of torvmap"},
        {"*", {0, 0, 0}, ""}, {"*", {120, 200, 255}, "Pictures and fonts"}, {"*", {255, 255, 255}, "torvdemo and DejaVu Sans"},
        {"*", {0, 0, 0}, ""}, {"*mm", {120, 200, 255}, "Music"}, {"*m", {255, 255, 255}, "Synthesised by torvdemo"},
        {"*", {0, 0, 0}, ""}, {"*", {120, 200, 255}, "D\xECkujeme za hru"}, {"*", {255, 255, 255}, "Thanks for playing"},
    };
    if (!fmt::WriteCreditsText(credits, &t, error)) return false;
    AddText(out, "credits.txt", t);

    // Object scripts.
    auto script = [&](int model, const fmt::ObjectScriptText& s) {
        std::string text;
        if (!fmt::WriteObjectScript(s, &text, error)) return false;
        AddText(out, "object" + std::to_string(model) + ".txt", text);
        return true;
    };
    {
        // Soldier: walks its key points, notices the player in front of it, shoots, and dies.
        fmt::ObjectScriptText s;
        s.zivot = 100; s.zmizet = 2; s.nepritel = 1; s.humanoid = 1;
        s.movements = HumanMoves(800, 900);
        s.events = {
            {"nicnapraci", {A(1, "next", "next", 0, -1, 2400), A(0, "", "", 0, -1, 1200)}},
            {"vidihrace", {A(2, "", "hrac", 0, -1, 450), A(5, "", "hrac", 0, EnemyShot, 350), A(0, "", "hrac", 0, -1, 500),
                           A(1, "hrac", "keyhrac", 220, -1, 900), A(5, "", "hrac", 0, EnemyShot, 350)}},
            {"ostrazitost", {A(0, "", "hrac", 0, -1, 900), A(1, "hrac", "keyhrac", 180, -1, 900)}},
            {"zasazenhracem", {A(4, "", "hrac", 0, Blood, 300), A(5, "", "hrac", 0, EnemyShot, 350)}},
            {"umira", {A(3, "", "", 0, Blood, 900)}},
        };
        if (!script(1, s)) return false;
    }
    {
        // Lurker: a soldier who stands where he was put, watching his second key point (the way
        // in); once he sees the player he turns on him and fires, steps out towards him and back.
        fmt::ObjectScriptText s;
        s.zivot = 100; s.zmizet = 2; s.nepritel = 1; s.humanoid = 1;
        s.movements = HumanMoves(800, 900);
        s.events = {
            {"nicnapraci", {A(0, "0", "next", 0, -1, 2400)}},
            {"vidihrace", {A(2, "", "hrac", 0, -1, 350), A(5, "", "hrac", 0, EnemyShot, 350), A(0, "", "hrac", 0, -1, 450),
                           A(5, "", "hrac", 0, EnemyShot, 350), A(1, "hrac", "keyhrac", 140, -1, 700)}},
            {"ostrazitost", {A(0, "", "hrac", 0, -1, 900), A(1, "hrac", "keyhrac", 120, -1, 800)}},
            {"zasazenhracem", {A(4, "", "hrac", 0, Blood, 300), A(5, "", "hrac", 0, EnemyShot, 350)}},
            {"umira", {A(3, "", "", 0, Blood, 900)}},
        };
        if (!script(10, s)) return false;
    }
    {
        // Crates: solid scenery that nothing hurts; they stand and give cover.
        fmt::ObjectScriptText s;
        s.zivot = 10000; s.zmizet = 0; s.norotate = 1;
        s.movements = {{"stoji", 1000, {{0, 100}}}};
        s.events = {{"nicnapraci", {A(0, "", "", 0, -1, 5000)}}};
        if (!script(9, s) || !script(11, s)) return false;
    }
    {
        // Heavy: slower, tougher, throws fireballs.
        fmt::ObjectScriptText s;
        s.zivot = 220; s.zmizet = 2; s.nepritel = 1; s.humanoid = 1;
        s.movements = HumanMoves(1100, 900);
        s.events = {
            {"nicnapraci", {A(1, "next", "next", 0, -1, 3200), A(0, "", "", 0, -1, 1500)}},
            {"vidihrace", {A(2, "", "hrac", 0, -1, 600), A(5, "", "hrac", 0, Fireball, 500, 40), A(0, "", "hrac", 0, -1, 900),
                           A(1, "hrac", "keyhrac", 200, -1, 1200)}},
            {"ostrazitost", {A(0, "", "hrac", 0, -1, 1200), A(1, "hrac", "keyhrac", 150, -1, 1200)}},
            {"zasazenhracem", {A(4, "", "hrac", 0, Blood, 300)}},
            {"umira", {A(3, "", "", 0, Blood, 900)}},
        };
        if (!script(2, s)) return false;
    }
    {
        // Medkit: spins, heals once when walked over (not while the health is full).
        fmt::ObjectScriptText s;
        s.zivot = 10000; s.zmizet = 3;
        s.movements = {{"stoji", 1000, {{0, 100}}}};
        s.events = {{"nicnapraci", {A(0, "", "45", 0, -1, 600)}}, {"sebral", {A(0, "", "", 0, Heal, 100)}}};
        if (!script(3, s)) return false;
    }
    {
        // Door: key 0 closed, key 1 open; opens when the player comes near, closes when he leaves.
        fmt::ObjectScriptText s;
        s.zivot = 10000; s.zmizet = 0; s.norotate = 1;
        s.movements = {{"stoji", 1000, {{0, 100}}}};
        s.events = {{"nicnapraci", {A(0, "", "", 0, -1, 1000)}},
                    {"blizkohrace", {A(0, "1", "", 0, -1, 700), A(0, "", "", 0, -1, 400)}},
                    {"dalekohrace", {A(0, "0", "", 0, -1, 900)}}};
        if (!script(4, s) || !script(8, s)) return false;
    }
    {
        // Lift: rides between its two key points for ever, waiting three seconds at each end.
        fmt::ObjectScriptText s;
        s.zivot = 10000; s.zmizet = 0; s.norotate = 1; s.lit = 1;
        s.movements = {{"stoji", 1000, {{0, 100}}}};
        s.events = {{"nicnapraci", {A(0, "0", "", 0, -1, 3000), A(0, "", "", 0, -1, 3000), A(0, "1", "", 0, -1, 3000),
                                    A(0, "", "", 0, -1, 3000)}}};
        if (!script(5, s)) return false;
    }
    {
        fmt::ObjectScriptText s;                    // score gem
        s.zivot = 10000; s.zmizet = 3;
        s.movements = {{"stoji", 1000, {{0, 100}}}};
        s.events = {{"nicnapraci", {A(0, "", "60", 0, -1, 500)}}, {"sebral", {A(0, "", "", 0, ScoreBonus, 100)}}};
        if (!script(6, s)) return false;
    }
    {
        fmt::ObjectScriptText s;                    // explosive barrel
        s.zivot = 30; s.zmizet = 1;
        s.movements = {{"stoji", 1000, {{0, 100}}}};
        s.events = {{"nicnapraci", {A(0, "", "", 0, -1, 2000)}}, {"umira", {A(0, "", "", 0, BarrelBlast, 200, 25)}}};
        if (!script(7, s)) return false;
    }
    {
        // The boss: turns on the player, throws fireballs in pairs, stomps closer.
        fmt::ObjectScriptText s;
        s.zivot = 2500; s.zmizet = 0; s.nepritel = 1; s.humanoid = 1;
        s.movements = HumanMoves(1400, 1500);
        s.events = {
            {"nicnapraci", {A(0, "", "hrac", 0, -1, 1500), A(1, "next", "next", 0, -1, 3000)}},
            {"vidihrace", {A(5, "", "hrac", 0, Fireball, 600, 80), A(5, "", "hrac", 0, Fireball, 500, 80),
                           A(1, "hrac", "keyhrac", 300, -1, 1500), A(5, "", "hrac", 0, EnemyShot, 400), A(0, "", "hrac", 0, -1, 600)}},
            {"ostrazitost", {A(0, "", "hrac", 0, -1, 800), A(1, "hrac", "keyhrac", 250, -1, 1400)}},
            {"zasazenhracem", {A(4, "", "hrac", 0, BossBlood, 250)}},
            {"umira", {A(3, "", "", 0, BossBlood, 1500)}},
        };
        if (!script(15, s)) return false;
    }
    return true;
}

} // namespace demo
