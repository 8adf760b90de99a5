// A scripted player for the demo campaign, driving the real loop one pass at a time: it buys what
// its points allow in the shop, walks each stage along its rooms and corridors, turns on every
// enemy it sees and shoots until it falls, and leaves by the exit. The campaign test plays with it,
// and so does the recorder of the regression demos.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game/input/Input.h"
#include "game/shell/Game.h"
#include "game/ui/Menu.h"
#include "tests/harness/Harness.h"
#include "tools/demo/Demo.h"

namespace harness {

class CampaignWalker {
public:
    CampaignWalker(Harness* h, Game* g) : h_(h), g_(g) {}

    struct Point { double x, z; };

    // The way through a stage: the middle of every room and the ends of every corridor, in the
    // order of the stage source, then the goal. Level 3 rides its lift through the shaft's mouth
    // and climbs its stairs to the ledge.
    static std::vector<Point> Waypoints(int level, int stage)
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
                if (v[4] - v[1] == 224 && (w6 == 192 || d6 == 192)) {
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
        if (level == 3)   // up the stairs along +z, east along the ledge, south into the last room
            for (Point p : {Point{1796, 700}, Point{1796, 1536}, Point{2496, 1536}, Point{2496, 900}, Point{2600, 400}})
                way.push_back(p);
        way.push_back(goal);
        return way;
    }

    // One pass of the loop at 17 ms with these keys, the fire button and mouse motion.
    void Pass(std::initializer_list<uint8_t> keys, bool fire = false, int mx = 0, int my = 0)
    {
        h_->input.ReleaseAllKeys();
        for (uint8_t k : keys) h_->input.SetKey(k, true);
        h_->input.SetButton(0, fire);
        if (mx || my) h_->input.AddMouseMotion(mx, my);
        h_->clock.Advance(17);
        g_->RunPass();
        if (afterPass) afterPass();
    }

    // The shop before level L: the best affordable weapon first, then health; then its play item.
    void Shop(int level)
    {
        Game& g = *g_;
        for (ShopItem& s : g.menu.shop) s.bought = 0;
        for (int item : {5, 4, 3, 7, 6, 1, 0, 9}) {
            const uint32_t budget = MenuBudget(g.scores, g.menu.shop, g.difficulty, true);
            if (g.menu.shop[item].price <= budget) g.menu.shop[item].bought = 1;
        }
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

    // Plays the level from the shop to its summary; false when it ran out of passes.
    bool PlayLevel(int level)
    {
        Game& g = *g_;
        Shop(level);
        std::vector<Point> way;
        size_t next = 0;
        int wayStage = 0, frame = 0, still = 0, aimed = -1, aimFrames = 0;
        double lastX = 0, lastZ = 0;
        bool back = false;
        for (int pass = 0; pass < 60000; ++pass, ++frame) {
            if (g.mode % 20 == 6) return true;
            if (beforeStep) beforeStep();
            if (g.mode % 20 != 0 || g.mode / 20 == 2) {
                Pass({});
                continue;
            }
            if (g.stage != wayStage || (g.checkpointRestart && g.modeTimer == 0)) {
                way = Waypoints(level, g.stage);
                wayStage = g.stage;
                next = 0;
                double best = 1e18;
                for (size_t k = 0; k < way.size(); ++k) {
                    const double q = std::pow(way[k].x - g.position[0], 2) + std::pow(way[k].z - g.position[2], 2);
                    if (q < best) { best = q; next = k; }
                }
            }
            int mx = 0, my = 0;
            double error = 0;
            const int target = Visible();
            if (target >= 0) {
                const ObjectInstance& o = g.objects.objects[target];
                const ModelDef& m = g.objects.models[o.model];
                aimFrames = target == aimed ? aimFrames + 1 : 0;
                aimed = target;
                const bool head = m.humanoid && aimFrames % 150 < 50;
                AimAt(o.x, o.y + m.height[0] * (head ? 0.93 : 0.6), o.z, &mx, &my, &error);
                const double dx = o.x - g.position[0], dz = o.z - g.position[2];
                const bool close = dx * dx + dz * dz < 450.0 * 450.0;
                int gun = g.currentWeapon;
                if (g.currentWeapon == 4 && close) gun = g.menu.shop[4].bought ? 3 : g.menu.shop[3].bought ? 2 : 0;
                if (!close && g.menu.shop[5].bought) gun = 4;
                if (gun != g.currentWeapon) {
                    Pass({uint8_t(input::Key::D1 + gun)});
                    continue;
                }
                Pass({}, error < 0.04 && frame % 2 == 0, mx, my);
                still = 0;
                continue;
            }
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
            if (still > 60 && still % 40 < 10) Pass({input::Key::W, input::Key::D, input::Key::Space}, false, mx, my);
            else Pass({input::Key::W}, false, mx, my);
        }
        return false;
    }

    // Watchers for tests: after every pass, and before each step of a level's play.
    std::function<void()> afterPass;
    std::function<void()> beforeStep;

    // The summary confirmed: back on the level selection.
    void LeaveSummary()
    {
        for (int k = 0; k < 40 && g_->mode % 20 == 6; ++k) Pass({k == 5 ? uint8_t(input::Key::Space) : uint8_t(0)});
        for (int k = 0; k < 40 && g_->mode != 5; ++k) Pass({});
    }

private:
    int Visible()
    {
        Game& g = *g_;
        const float eye[3] = {float(g.position[0]), float(g.position[1]), float(g.position[2])};
        int best = -1;
        double bestQ = 2600.0 * 2600.0;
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

    void AimAt(double x, double y, double z, int* mx, int* my, double* error)
    {
        constexpr double Pi = 3.14159265358979;
        Game& g = *g_;
        const double dx = x - g.position[0], dy = y - g.position[1], dz = z - g.position[2];
        double turn = std::atan2(dx, dz) - g.yaw;
        while (turn > Pi) turn -= 2 * Pi;
        while (turn < -Pi) turn += 2 * Pi;
        const double pitch = std::atan2(dy, std::sqrt(dx * dx + dz * dz));
        *mx = int(std::lround(turn / 0.002));
        *my = int(std::lround((g.pitch - pitch) / 0.002));
        *error = std::fabs(turn) + std::fabs(g.pitch - pitch);
    }

    Harness* h_;
    Game*    g_;
};

} // namespace harness
