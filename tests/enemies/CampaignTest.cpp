// The demo campaign fought through the real main loop on the recording device: a scripted player
// buys what its points allow in the shop, walks each stage along its rooms and corridors, turns
// on every enemy it sees and shoots until it falls, and leaves by the exit. Every level on Normal,
// with no error row, and each level result as the summary shows it. Also the fireballs of the
// heavy and the boss, which must leave the box of the one that throws them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

#include "game/core/Settings.h"
#include "game/input/Input.h"
#include "game/objects/Damage.h"
#include "game/shell/Game.h"
#include "game/ui/Menu.h"
#include "game/world/LevelMap.h"
#include "tests/core/LogRows.h"
#include "tests/harness/Harness.h"
#include "tools/demo/Demo.h"

namespace Key = input::Key;

namespace {

constexpr double Pi = 3.14159265358979;

struct Point { double x, z; };

// The way through a stage: the middle of every room and the ends of every corridor, in the order
// of the stage source, then the goal. Level 3 climbs its stairs to the ledge.
std::vector<Point> Waypoints(int level, int stage)
{
    std::istringstream in(demo::StageSourceText(level, stage));
    std::vector<Point> way;
    std::string word;
    Point goal = {0, 0};
    int rooms = 0;
    while (in >> word) {
        if (word == "room") {
            double v[6];
            for (double& d : v) in >> d;
            std::string f, c, w;
            in >> f >> c >> w;
            ++rooms;
            if (level == 3 && rooms > 3) continue;      // the last room, the stairs and the ledge: below
            const double w6 = v[3] - v[0], d6 = v[5] - v[2];
            if (v[4] - v[1] == 224 && (w6 == 192 || d6 == 192)) {   // a corridor: both ends
                if (d6 == 192) {
                    way.push_back({v[0] + 40, (v[2] + v[5]) / 2});
                    way.push_back({v[3] - 40, (v[2] + v[5]) / 2});
                } else {
                    way.push_back({(v[0] + v[3]) / 2, v[2] + 40});
                    way.push_back({(v[0] + v[3]) / 2, v[5] - 40});
                }
            } else {
                way.push_back({(v[0] + v[3]) / 2, (v[2] + v[5]) / 2});
            }
        } else if (word == "goal") {
            double y;
            in >> goal.x >> y >> goal.z;
        }
    }
    if (level == 3) {
        // Past the tall room: up the stairs along +z, east along the ledge, south into the last room.
        for (Point p : {Point{1796, 700}, Point{1796, 1536}, Point{2496, 1536}, Point{2496, 900}, Point{2600, 400}})
            way.push_back(p);
    }
    way.push_back(goal);
    return way;
}

class Campaign : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        demo::Output campaign;
        std::string error;
        ASSERT_TRUE(demo::MakeCampaign(&campaign, &error)) << error;
        ASSERT_TRUE(demo::WriteCampaign(campaign, h.directory, false, false, &error)) << error;
        Settings s = SettingsDefaults();
        s.logging = 1;
        s.sound = 80;
        s.music = 255;
        ASSERT_TRUE(h.WriteFile("setup.dat", std::string(reinterpret_cast<const char*>(&s), sizeof s) + std::string(4, '\0')));
        game = new Game(h.platform);
        gGame = game;
        ASSERT_TRUE(game->Init(h.window.get()));
        game->difficulty = GetParam();
        game->LoadWeapons();
    }
    void TearDown() override
    {
        delete game;
        gGame = nullptr;
        gSettings.logging = 0;
    }

    // One pass of the loop at 17 ms with this frame's keys, button and mouse motion.
    void Pass(std::initializer_list<uint8_t> keys, bool fire = false, int mx = 0, int my = 0)
    {
        h.input.ReleaseAllKeys();
        for (uint8_t k : keys) h.input.SetKey(k, true);
        h.input.SetButton(0, fire);
        if (mx || my) h.input.AddMouseMotion(mx, my);
        h.clock.Advance(17);
        game->RunPass();
        if (game->hudMessageTimer < messageTimer) ++messages[game->hudMessage];   // shown anew
        messageTimer = game->hudMessageTimer;
    }

    // The shop before level L: the best affordable weapon first, then health; then its play item.
    void Shop(int level)
    {
        Game& g = *game;
        for (ShopItem& s : g.menu.shop) s.bought = 0;
        for (int item : {5, 4, 3, 7, 6, 1, 0, 9}) {
            const uint32_t budget = MenuBudget(g.scores, g.menu.shop, g.difficulty, true);
            if (g.menu.shop[item].price <= budget) g.menu.shop[item].bought = 1;
        }
        EXPECT_EQ(g.menu.shop[11].price, 0);
        // What the play item does.
        g.level = level;
        g.health = 100;
        int32_t maxHealth = g.menu.shop[0].bought ? 110 : 100;
        if (g.menu.shop[1].bought) maxHealth += 20;
        if (g.menu.shop[6].bought) maxHealth += 30;
        if (g.menu.shop[7].bought) maxHealth += 40;
        g.startHealth = maxHealth;
        g.currentWeapon = 0;
        for (int k = 2; k <= 5; ++k)
            if (g.menu.shop[k].bought) g.currentWeapon = uint8_t(k - 1);
        g.mode = 7 + 40;
        g.nextMode = 0;
        g.modeTimer = 0;
    }

    int Visible(bool anyDistance)
    {
        Game& g = *game;
        const float eye[3] = {float(g.position[0]), float(g.position[1]), float(g.position[2])};
        int best = -1;
        double bestQ = anyDistance ? 1e18 : 2600.0 * 2600.0;
        for (int i = 0; i < g.objects.objectCount; ++i) {
            const ObjectInstance& o = g.objects.objects[i];
            if (o.life == 0 || o.life > 9000 || !g.objects.models[o.model].nepritel) continue;
            if (o.stage1 != g.stage && o.stage2 != g.stage) continue;
            const float mid[3] = {o.x, o.y + g.objects.models[o.model].height[0] * 0.6f, o.z};
            const double dx = mid[0] - eye[0], dy = mid[1] - eye[1], dz = mid[2] - eye[2];
            const double q = dx * dx + dy * dy + dz * dz;
            if (q >= bestQ || !g.MoveClear(eye, mid, i, false)) continue;
            best = i;
            bestQ = q;
        }
        return best;
    }

    // Mouse motion that turns the view to (x, y, z) from the eye.
    void AimAt(double x, double y, double z, int* mx, int* my, double* error)
    {
        Game& g = *game;
        const double dx = x - g.position[0], dy = y - g.position[1], dz = z - g.position[2];
        double turn = std::atan2(dx, dz) - g.yaw;
        while (turn > Pi) turn -= 2 * Pi;
        while (turn < -Pi) turn += 2 * Pi;
        const double pitch = std::atan2(dy, std::sqrt(dx * dx + dz * dz));
        *mx = int(std::lround(turn / 0.002));
        *my = int(std::lround((g.pitch - pitch) / 0.002));
        *error = std::fabs(turn) + std::fabs(g.pitch - pitch);
    }

    // Plays the level from the shop to its summary; false when it ran out of passes.
    bool PlayLevel(int level, int* deaths, int* lowest)
    {
        Game& g = *game;
        *lowest = 1000;
        Shop(level);
        std::vector<Point> way;
        size_t next = 0;
        int wayStage = 0;
        int frame = 0;
        double lastX = 0, lastZ = 0;
        int still = 0, aimed = -1, aimFrames = 0;
        bool back = false;
        for (int pass = 0; pass < 60000; ++pass, ++frame) {
            if (g.mode % 20 == 6) return true;
            if (g.mode % 20 != 0 || g.mode / 20 == 2) {
                if (g.mode / 20 == 2 && g.nextMode == 6) {
                    enemies = dead = 0;
                    for (int i = 0; i < g.objects.objectCount; ++i) {
                        const ObjectInstance& o = g.objects.objects[i];
                        if (!g.objects.models[o.model].nepritel) continue;
                        ++enemies;
                        dead += o.life == 0;
                    }
                }
                Pass({});
                continue;
            }
            if (g.health == 0) ++*deaths;
            *lowest = std::min(*lowest, int(g.health));
            if (g.stage != wayStage || (g.checkpointRestart && g.modeTimer == 0)) {
                way = Waypoints(level, g.stage);
                wayStage = g.stage;
                next = 0;
                // Begin at the waypoint nearest to where the stage starts.
                double best = 1e18;
                for (size_t k = 0; k < way.size(); ++k) {
                    const double q = std::pow(way[k].x - g.position[0], 2) + std::pow(way[k].z - g.position[2], 2);
                    if (q < best) { best = q; next = k; }
                }
            }
            int mx = 0, my = 0;
            double error = 0;
            const int target = Visible(false);
            if (target >= 0) {
                const ObjectInstance& o = g.objects.objects[target];
                const ModelDef& m = g.objects.models[o.model];
                // The head of a humanoid for a while, then the middle, which a corridor's ceiling
                // or a ledge does not hide.
                aimFrames = target == aimed ? aimFrames + 1 : 0;
                aimed = target;
                const bool head = m.humanoid && aimFrames % 150 < 50;
                AimAt(o.x, o.y + m.height[0] * (head ? 0.93 : 0.6), o.z, &mx, &my, &error);
                const double dx = o.x - g.position[0], dz = o.z - g.position[2];
                const bool close = dx * dx + dz * dz < 450.0 * 450.0;
                // The bazooka's blast would reach the player close up: the next best gun there.
                int gun = g.currentWeapon;
                if (g.currentWeapon == 4 && close) gun = g.menu.shop[4].bought ? 3 : g.menu.shop[3].bought ? 2 : 0;
                if (!close && g.menu.shop[5].bought) gun = 4;
                if (gun != g.currentWeapon) {
                    Pass({uint8_t(Key::D1 + gun)});
                    continue;
                }
                Pass({}, error < 0.04 && frame % 2 == 0, mx, my);
                still = 0;
                continue;
            }
            // Walk on, or back when the exit wants more dead.
            // Walk back along the way to the start when the exit wants more dead, then on again.
            if (!back && g.hudMessageTimer < 100 && (std::strcmp(g.hudMessage, "Kill at least 50% of enemies!") == 0 ||
                                                     std::strcmp(g.hudMessage, "Kill Boss first!") == 0)) {
                back = true;
                if (next > 0) --next;
            }
            const Point p = way[next];
            const double dx = p.x - g.position[0], dz = p.z - g.position[2];
            if (dx * dx + dz * dz < 50 * 50) {
                if (back) {
                    if (next == 0) back = false;
                    else --next;
                } else if (next + 1 < way.size()) {
                    ++next;
                }
                Pass({});
                continue;
            }
            AimAt(p.x, g.position[1], p.z, &mx, &my, &error);
            const bool moved = std::fabs(g.position[0] - lastX) + std::fabs(g.position[2] - lastZ) > 0.5;
            still = moved ? 0 : still + 1;
            lastX = g.position[0];
            lastZ = g.position[2];
            if (still > 60 && still % 40 < 10) {
                Pass({Key::W, Key::D, Key::Space}, false, mx, my);   // unstick: jump and sidestep
            } else {
                Pass({Key::W}, false, mx, my);
            }
        }
        return false;
    }

    harness::Harness h;
    Game* game = nullptr;
    int   enemies = 0, dead = 0;                     // of the level, as it was left
    std::map<std::string, int> messages;             // message lines shown, by text
    int32_t messageTimer = 0;
};

TEST_P(Campaign, EveryLevelIsFoughtThrough)
{
    Game& g = *game;
    for (int level = 1; level <= 7; ++level) {
        int deaths = 0, lowest = 0;
        ASSERT_TRUE(PlayLevel(level, &deaths, &lowest)) << "level " << level << " stage " << g.stage << " at " << g.position[0]
                                               << " " << g.position[1] << " " << g.position[2] << " health " << g.health
                                               << ": " << g.hudMessage;
        // The summary's figures are what the result adds.
        const LevelBonuses b = ComputeLevelBonuses(g.level, g.stage, g.levelClock, g.bonusTime, g.health,
                                                   g.checkpointRestart, g.menu.enemiesDown);
        EXPECT_EQ(b.smash, g.menu.enemiesDown ? 500 : 0);
        const int32_t play = g.score;
        EXPECT_GT(play, 0) << level;                            // kills scored; each level counts from 0
        for (int k = 0; k < 40 && g.mode % 20 == 6; ++k) Pass({k == 5 ? uint8_t(Key::Space) : uint8_t(0)});
        EXPECT_EQ(g.score, play + int32_t(b.Total())) << level;
        EXPECT_EQ(g.scores.best[g.difficulty * ScoreLevels + level - 1], uint16_t(g.score)) << level;
        EXPECT_GE(2 * dead, enemies) << level;
        std::printf("difficulty %d level %d: score %d (play %d, bonuses %u, smash %d), %d of %d enemies dead, "
                    "lowest health %d, deaths %d\n", g.difficulty, level, g.score, play, b.Total(), b.smash, dead,
                    enemies, lowest, deaths);
    }
    for (const std::string& row : LogRows()) EXPECT_NE(row.rfind("Error:", 0), 0u) << row;
    for (const auto& [text, n] : messages) std::printf("  \"%s\" %d times\n", text.c_str(), n);
    EXPECT_GT(messages["Headshot!!"], 0);
    EXPECT_GT(messages["Combo!!"], 0);
}

INSTANTIATE_TEST_SUITE_P(Difficulties, Campaign, ::testing::Values(1, 0, 2));

TEST_P(Campaign, TheFireballsOfTheHeavyAndTheBossLeaveTheirOwnBoxes)
{
    Game& g = *game;
    struct Case { int level, stage, model; };
    for (const Case& c : {Case{2, 1, 2}, Case{7, 2, 15}}) {
        g.level = c.level;
        g.stage = 1;
        g.mode = 0;
        g.nextMode = 0;
        g.DeleteLevelMap();
        g.ReleaseObjects(false);
        ASSERT_TRUE(g.InitLevel());
        while (g.stage < c.stage) g.ChangeStage();
        int thrower = -1;
        for (int i = 0; i < g.objects.objectCount && thrower < 0; ++i)
            if (g.objects.objects[i].model == c.model) thrower = i;
        ASSERT_GE(thrower, 0) << c.model;
        ObjectInstance& o = g.objects.objects[thrower];
        const ModelDef& m = g.objects.models[c.model];
        const EventScript& sees = m.events[EventSeesPlayer];
        int action = -1;
        for (int k = 0; k < sees.actionCount && action < 0; ++k)
            if (sees.effect[k] == 18) action = k;
        ASSERT_GE(action, 0) << "model " << c.model << " throws no fireball";
        // The player level with it, far and near, straight ahead and across the diagonal.
        int tried = 0;
        for (double angle : {0.0, Pi / 4, Pi / 2, 3 * Pi / 4}) {
            for (double dist : {330.0, 160.0}) {
                g.health = 100;
                g.position[0] = o.x + dist * std::cos(angle);
                g.position[1] = o.y + 90;
                g.position[2] = o.z + dist * std::sin(angle);
                if (!g.PointEmpty(g.position[0], g.position[1], g.position[2])) continue;
                // Architecture between them (a pillar) rightly takes the fireball.
                const float from[3] = {o.x, o.y + 90, o.z}, to[3] = {float(g.position[0]), float(g.position[1]), float(g.position[2])};
                if (!g.MoveClear(from, to, thrower, false)) continue;
                ++tried;
                g.effects.usedEmitters = 0;
                g.PlayActionEffect(thrower, sees.effect[action], 0, 0, 0, sees.effectParameter[action]);
                ASSERT_GE(g.effects.usedEmitters, 1);
                // Stopped where it starts it would hurt nobody; flying, it reaches the player.
                for (int k = 0; k < 200 && g.health == 100 && g.effects.emitters[0].age < 5000; ++k) g.UpdateEffects(17);
                EXPECT_LT(g.health, 100) << "model " << c.model << " angle " << angle << " at " << dist;
            }
        }
        EXPECT_GE(tried, 4) << "model " << c.model;
    }
}

}  // namespace
