// The soldier, the heavy and the boss: bodies of boxes and tubes on one skeleton, posed into ten
// phases, and their painted textures.
#include "tools/demo/Figures.h"

#include <algorithm>
#include <cmath>

#include "tools/demo/Mesh.h"

namespace demo {

namespace {

// Cells of a figure texture (an 8 x 8 grid).
enum Paint {
    Uniform, Trousers, Skin, Face, Hair, Helmet, HelmetTop, Boots, Belt, Pack, GunMetal, GunDark, Wood, Visor,
    Armour, ArmourDark, Glow, Horn, Cannon, Muzzle, Chest, Count
};

Cell C(Paint p) { return GridCell(int(p)); }

enum Joint { Pelvis, Torso, Head, ArmUpL, ArmLowL, ArmUpR, ArmLowR, ThighL, ShinL, ThighR, ShinR, Gun, Joints };

// The skeleton of every figure, in soldier units (about 112 high, x forward, +z the left side).
std::vector<Bone> Skeleton() {
    return {
        {-1, {0, 56, 0}},           // pelvis
        {Pelvis, {0, 60, 0}},       // torso
        {Torso, {0, 90, 0}},        // head
        {Torso, {0, 87, 18}},       // left upper arm
        {ArmUpL, {0, 70, 19}},      // left forearm
        {Torso, {0, 87, -18}},      // right upper arm
        {ArmUpR, {0, 70, -19}},     // right forearm
        {Pelvis, {0, 55, 7}},       // left thigh
        {ThighL, {0, 30, 7}},       // left shin
        {Pelvis, {0, 55, -7}},      // right thigh
        {ThighR, {0, 30, -7}},      // right shin
        {Torso, {8, 72, -8}},       // the weapon, held before the body
    };
}

// Limbs, torso and head; bulk widens the trunk and limbs, armoured adds plates.
void Body(Mesh* m, float bulk, bool armoured) {
    const float t = 11 * bulk, a = 4 * bulk;
    m->Box(Pelvis, {-7 * bulk, 50, -t}, {7 * bulk, 61, t}, C(Trousers));
    m->Box(Pelvis, {-7.6f * bulk, 57, -t - 0.6f}, {7.6f * bulk, 61.5f, t + 0.6f}, C(Belt));
    m->Box(Torso, {-7 * bulk, 61, -t}, {7 * bulk, 87, t}, C(Uniform), C(armoured ? Chest : Uniform), C(Uniform), {1.15f, 1.3f});
    m->Box(Torso, {-3, 86, -3}, {3, 92, 3}, C(Skin));
    // Legs: thigh, shin and a boot that points forward.
    for (int side : {1, -1}) {
        const float z = 7.0f * bulk * float(side), s = float(side);
        const int thigh = side > 0 ? ThighL : ThighR, shin = side > 0 ? ShinL : ShinR;
        const float th = (armoured ? 5.8f : 5) * bulk, sh = (armoured ? 5.3f : 4.5f) * bulk;
        m->Box(thigh, {-th, 30, z - th}, {th, 56, z + th}, C(Trousers));
        m->Box(shin, {-sh, 6, z - sh}, {sh, 31, z + sh}, C(armoured ? Armour : Trousers), C(armoured ? ArmourDark : Trousers),
               C(Trousers));
        m->Box(shin, {-sh - 0.5f, 0, z - sh - 0.5f}, {10 * bulk, 7, z + sh + 0.5f}, C(Boots));
        if (armoured) m->Box(thigh, {th - 1, 38, z - th + 1}, {th + 2, 54, z + th - 1}, C(Armour));   // thigh plate
        if (armoured) m->Box(thigh, {4 * bulk, 27, z - 4 * bulk}, {7.5f * bulk, 36, z + 4 * bulk}, C(ArmourDark));   // knee
        // Arms: upper arm, forearm and hand.
        const int up = side > 0 ? ArmUpL : ArmUpR, low = side > 0 ? ArmLowL : ArmLowR;
        const float az = 18 * s + (bulk - 1) * 9 * s;
        m->Box(up, {-a, 69, az - a}, {a, 89, az + a}, C(Uniform));
        m->Box(low, {-a * 0.9f, 54, az - a * 0.9f}, {a * 0.9f, 71, az + a * 0.9f}, C(armoured ? Armour : Uniform));
        m->Box(low, {-3, 48, az - 3}, {3.5f, 55, az + 3}, C(Skin));
    }
}

// The soldier's head: face, ears of the helmet, the helmet and its brim.
void SoldierHead(Mesh* m) {
    m->Box(Head, {-6, 91, -6}, {7, 104, 6}, C(Hair), C(Face), C(Hair));
    m->Box(Head, {-8, 100, -8.5f}, {8.5f, 110, 8.5f}, C(Helmet), C(Helmet), C(HelmetTop), {0.72f, 0.72f});
    m->Box(Head, {-9, 99, -9}, {10, 101.5f, 9}, C(Helmet));
}

// The rifle along +x at hip height, on the right side: stock, body, magazine, barrel.
void Rifle(Mesh* m) {
    m->Box(Gun, {1, 66, -10.5f}, {12, 74, -5.5f}, C(Wood));
    m->Box(Gun, {12, 68, -10.5f}, {27, 77, -5.5f}, C(GunMetal));
    m->Box(Gun, {17, 57, -10}, {22, 68, -6}, C(GunDark));
    m->Box(Gun, {20, 77, -9}, {25, 80, -7}, C(GunDark));
    m->Tube(Gun, {27, 73, -8}, {38, 73, -8}, 1.8f, 4, C(GunDark), C(Muzzle));
}

// Poses shared by all figures; gunDrop tips the held weapon down while standing and walking.
std::vector<Pose> Poses(const Mesh& m, float gunDrop) {
    std::vector<Pose> ps(10, m.Rest());
    auto set = [](Pose& p, int j, float roll, float pitch, float yaw = 0) { p.turn[size_t(j)] = {roll, pitch, yaw}; };
    // Holding the weapon before the body.
    auto hold = [&](Pose& p) {
        set(p, ArmUpR, 0.15f, 0.45f);
        set(p, ArmLowR, 0, 1.05f);
        set(p, ArmUpL, 0.45f, 0.75f, -0.2f);
        set(p, ArmLowL, 0.2f, 1.1f);
        set(p, Gun, 0, -gunDrop);
    };
    // Weapon at the shoulder, levelled.
    auto aim = [&](Pose& p) {
        set(p, ArmUpR, -0.25f, 1.2f);
        set(p, ArmLowR, 0, 0.45f);
        set(p, ArmUpL, 0.55f, 1.35f, -0.25f);
        set(p, ArmLowL, 0.1f, 0.25f);
        set(p, Gun, 0, 0.02f);
        p.shift[Gun] = {-2, 14, 0};
        set(p, Head, 0, -0.12f, -0.1f);
    };
    hold(ps[Stand]);
    // Walk: left foot down in front, passing, right foot in front, passing.
    const float stride = 0.45f;
    for (int k = 0; k < 4; ++k) {
        Pose& p = ps[size_t(Walk1 + k)];
        hold(p);
        const bool left = k < 2;
        const int lead = left ? ThighL : ThighR, trail = left ? ThighR : ThighL;
        const int leadShin = left ? ShinL : ShinR, trailShin = left ? ShinR : ShinL;
        if (k % 2 == 0) {
            set(p, lead, 0, stride);
            set(p, leadShin, 0, -0.1f);
            set(p, trail, 0, -stride * 0.8f);
            set(p, trailShin, 0, -0.45f);
            p.shift[Pelvis] = {0, -1.5f, 0};
        } else {
            set(p, lead, 0, -0.05f);
            set(p, trail, 0, 0.3f);
            set(p, trailShin, 0, -1.0f);
            p.shift[Pelvis] = {0, 1.0f, 0};
        }
        set(p, Torso, 0, -0.06f, left ? 0.08f : -0.08f);
        p.shift[Gun] = {0, k % 2 ? 1.0f : -1.0f, 0};
    }
    aim(ps[Aim]);
    aim(ps[Fire]);
    set(ps[Fire], Torso, 0, -0.1f);
    set(ps[Fire], Gun, 0, 0.16f);
    ps[Fire].shift[Gun] = {-5, 15, 0};
    // Hit: thrown back, arms flung, the weapon up.
    {
        Pose& p = ps[Hit];
        set(p, Torso, 0, -0.3f, 0.15f);
        set(p, Head, 0, -0.45f);
        set(p, ArmUpL, -0.6f, 0.3f);
        set(p, ArmUpR, 0.6f, 0.5f);
        set(p, ArmLowR, 0, 0.9f);
        set(p, Gun, 0.2f, 0.1f);
        set(p, ThighL, 0, 0.35f);
        set(p, ShinL, 0, -0.3f);
        set(p, ThighR, 0, -0.3f);                          // a step back to catch the blow
    }
    // Falling: knees giving way, the body going over backwards.
    {
        Pose& p = ps[Falling];
        set(p, ThighL, 0, 0.9f);
        set(p, ShinL, 0, -1.2f);
        set(p, ThighR, 0, 0.7f);
        set(p, ShinR, 0, -1.0f);
        set(p, Torso, 0, -0.3f);
        set(p, Head, 0, -0.5f);
        set(p, ArmUpL, -0.9f, 0.9f);
        set(p, ArmUpR, 0.9f, 0.9f);
        set(p, Gun, 0.4f, 1.0f, 0.4f);
        p.body = 0.7f;
        p.bodyPivot = {-6, 0, 0};
    }
    // Lying on the back, arms out, the weapon across the body.
    {
        Pose& p = ps[Dead];
        set(p, ThighL, -0.15f, 0.05f);
        set(p, ThighR, 0.15f, 0.05f);
        set(p, Head, 0, 0.2f, 0.5f);
        set(p, ArmUpL, -1.2f, 0.2f);
        set(p, ArmUpR, 1.2f, 0.2f);
        set(p, ArmLowL, 0, 0.5f);
        set(p, ArmLowR, 0, 0.5f);
        set(p, Gun, 0, -1.5708f);                         // dropped beside the right arm
        p.shift[Gun] = {-6, 0, -18};
        p.body = 1.5708f;                                // the hips come to lie near the base point
        p.bodyPivot = {20, 0, 0};
    }
    return ps;
}

// Noise for the painter: hashed lattice, smoothed.
float Hash(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

float Smooth(float x, float y, uint32_t seed) {
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    float fx = x - float(ix), fy = y - float(iy);
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    float a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed), c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

uint8_t Clamp8(float v) { return uint8_t(std::clamp(v, 0.0f, 255.0f)); }

} // namespace

fmt::ModelFile SoldierModel() {
    Mesh m(Skeleton());
    Body(&m, 1.0f, false);
    SoldierHead(&m);
    m.Box(Torso, {-15, 64, -10}, {-7, 84, 10}, C(Pack), C(Pack), C(Pack));              // backpack
    m.Box(Torso, {7, 66, -9}, {10, 77, 9}, C(Belt));                                     // chest pouches
    Rifle(&m);
    return m.Build(Poses(m, 0.3f), 1.0f, 1.0f);
}

fmt::ModelFile HeavyModel() {
    Mesh m(Skeleton());
    Body(&m, 1.3f, true);
    // A closed helmet with a visor, shoulder plates, a chest plate and a tank on the back.
    m.Box(Head, {-7, 90, -7}, {8, 106, 7}, C(Armour), C(Visor), C(Armour), {0.85f, 0.9f});
    m.Box(Head, {6, 95, -5}, {8.6f, 100, 5}, C(Glow));
    for (float s : {1.0f, -1.0f}) {
        const int up = s > 0 ? ArmUpL : ArmUpR;
        m.Box(up, {-7, 80, 20 * s - 8}, {7, 92, 20 * s + 8}, C(ArmourDark), C(Armour), C(Armour), {0.8f, 0.8f});
    }
    m.Box(Torso, {8, 65, -11}, {11, 84, 11}, C(Armour));
    m.Box(Torso, {-17, 62, -9}, {-9, 88, 9}, C(ArmourDark), C(ArmourDark), C(Armour));
    m.Tube(Torso, {-14, 88, 5}, {-14, 96, 5}, 2.5f, 6, C(Cannon), C(GunDark));            // exhaust
    // The launcher: a drum on a long barrel.
    m.Box(Gun, {2, 63, -12}, {14, 73, -4}, C(GunMetal));
    m.Tube(Gun, {8, 68, -8}, {22, 68, -8}, 6.5f, 8, C(Cannon), C(GunDark));
    m.Tube(Gun, {22, 68, -8}, {28, 68, -8}, 3.2f, 6, C(GunDark), C(Glow));
    std::vector<Pose> ps = Poses(m, 0.2f);
    ps[Hit].turn[Gun] = {0.2f, -0.1f, 0};                  // hit, the launcher still points ahead
    ps[Hit].turn[ThighR] = {0, -0.45f, 0};
    return m.Build(ps, 0.95f, 1.2f);
}

fmt::ModelFile BossModel() {
    Mesh m(Skeleton());
    Body(&m, 1.5f, true);
    // Horned head with burning eyes, a glowing core, spiked shoulders, twin cannons.
    m.Box(Head, {-8, 89, -9}, {9, 107, 9}, C(ArmourDark), C(Visor), C(ArmourDark), {0.8f, 0.85f});
    m.Box(Head, {8, 97, -6.5f}, {9.8f, 100, -1.5f}, C(Glow));
    m.Box(Head, {8, 97, 1.5f}, {9.8f, 100, 6.5f}, C(Glow));
    for (float s : {1.0f, -1.0f}) {
        m.Box(Head, {-2, 101, std::min(8 * s, 13 * s) - 1}, {3, 104, std::max(8 * s, 13 * s) + 1}, C(Horn));
        m.Box(Head, {-1.5f, 103, 12 * s - 2}, {2.5f, 114, 12 * s + 2}, C(Horn), C(Horn), C(Horn), {0.25f, 0.25f});
        const int up = s > 0 ? ArmUpL : ArmUpR, low = s > 0 ? ArmLowL : ArmLowR;
        const float az = 23 * s;
        m.Box(up, {-8, 80, az - 8}, {8, 94, az + 8}, C(ArmourDark), C(Armour), C(Armour), {0.85f, 0.85f});
        m.Box(up, {-2.5f, 93, az - 2.5f}, {2.5f, 104, az + 2.5f}, C(Horn), C(Horn), C(Horn), {0.2f, 0.2f});
        // Forearm cannons, pointing ahead when the arms are held forward.
        m.Tube(low, {0, 66, az}, {0, 42, az}, 5, 8, C(Cannon), C(Muzzle));
        m.Tube(low, {0, 42, az}, {0, 38, az}, 3, 6, C(GunDark), C(Glow));
    }
    m.Box(Torso, {8.5f, 70, -6}, {11.5f, 80, 6}, C(Glow));
    m.Box(Torso, {-17, 63, -12}, {-9, 90, 12}, C(ArmourDark), C(ArmourDark), C(Armour));
    m.Box(Torso, {-30, 64, -9}, {-17, 88, 9}, C(Cannon), C(Cannon), C(GunDark));           // the reactor on its back
    for (float s : {1.0f, -1.0f}) m.Tube(Torso, {-25, 88, 5 * s}, {-25, 102, 5 * s}, 2.5f, 6, C(Cannon), C(Glow));
    // The boss holds no rifle: a small grip keeps the weapon bone's vertices on the body.
    m.Box(Gun, {8, 60, -6}, {10, 64, 6}, C(ArmourDark));
    std::vector<Pose> ps = Poses(m, 0.0f);
    // Cannons forward wherever the soldier holds his rifle; standing they point lower, which keeps
    // the box of phase 0 narrow.
    for (FigurePhase f : {Stand, Walk1, Walk2, Walk3, Walk4, Hit}) {
        const float low = f == Stand ? 0.6f : 1.0f;
        ps[f].turn[ArmUpL] = {0, 0.25f, 0};
        ps[f].turn[ArmUpR] = {0, 0.25f, 0};
        ps[f].turn[ArmLowL] = {0, low, 0};
        ps[f].turn[ArmLowR] = {0, low, 0};
    }
    ps[Hit].turn[ArmUpR] = {0.5f, 0.1f, 0};
    for (FigurePhase f : {Aim, Fire}) {
        ps[f].turn[ArmUpL] = {0, 0.9f, 0};
        ps[f].turn[ArmUpR] = {0, 0.9f, 0};
        ps[f].turn[ArmLowL] = {0, 0.7f, 0};
        ps[f].turn[ArmLowR] = {0, 0.7f, 0};
    }
    ps[Fire].turn[ArmLowR].y = 0.9f;
    ps[Dead].turn[ArmLowL] = ps[Dead].turn[ArmLowR] = {0, 0, 0};   // the cannons flat on the floor
    return m.Build(ps, 1.06f, 1.42f);
}

fmt::Image FigureTexture(const FigurePalette& p) {
    fmt::Image img(256, 256);
    for (int c = 0; c < Count; ++c) {
        const int x0 = (c % 8) * 32, y0 = (c / 8) * 32;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const float fx = float(x0 + x), fy = float(y0 + y);
                const float n = Smooth(fx / 4, fy / 4, p.seed) * 0.5f + Smooth(fx / 1.5f, fy / 1.5f, p.seed + 1) * 0.5f;
                const float blot = Smooth(fx / 7, fy / 7, p.seed + 2);
                const bool edge = x < 1 || y < 1 || x > 30 || y > 30;
                float r = 0, g = 0, b = 0, v = 0.8f + n * 0.35f;
                auto use = [&](const float* col, float k) { r = col[0] * k; g = col[1] * k; b = col[2] * k; };
                switch (Paint(c)) {
                case Uniform:
                case Trousers: {
                    const float* base = c == Uniform ? p.uniform : p.trousers;
                    use(blot > 0.6f ? p.camo : base, v);
                    if (y % 16 == 15) { r *= 0.7f; g *= 0.7f; b *= 0.7f; }          // seams
                    break;
                }
                case Skin: use(p.skin, 0.9f + n * 0.15f); break;
                case Face: {
                    use(p.skin, 0.9f + n * 0.12f);
                    const bool eye = y >= 11 && y <= 14 && ((x >= 7 && x <= 12) || (x >= 19 && x <= 24));
                    const bool pupil = eye && (x == 9 || x == 10 || x == 21 || x == 22);
                    const bool brow = y >= 8 && y <= 9 && ((x >= 6 && x <= 13) || (x >= 18 && x <= 25));
                    const bool mouth = y >= 23 && y <= 24 && x >= 11 && x <= 20;
                    const bool nose = y >= 15 && y <= 20 && x >= 15 && x <= 16;
                    if (eye) { r = 235; g = 235; b = 230; }
                    if (pupil) { r = 30; g = 40; b = 60; }
                    if (brow) { r = 60; g = 40; b = 25; }
                    if (mouth) { r = 120; g = 50; b = 45; }
                    if (nose) { r *= 0.8f; g *= 0.8f; b *= 0.8f; }
                    break;
                }
                case Hair: r = 60 * v; g = 42 * v; b = 28 * v; break;
                case Helmet: use(p.helmet, y > 26 ? v * 0.6f : v); break;
                case HelmetTop: use(p.helmet, v * 1.05f); break;
                case Boots: r = 45 * v; g = 35 * v; b = 28 * v; if (y > 27) { r = g = b = 20; } break;
                case Belt: r = 70 * v; g = 62 * v; b = 45 * v; if ((x / 8) % 2 == 0 && y > 6 && y < 26) { r *= 1.3f; g *= 1.3f; b *= 1.3f; } break;
                case Pack: use(p.camo, v * 0.85f); if (x % 12 < 3) { r *= 0.6f; g *= 0.6f; b *= 0.6f; } break;
                case GunMetal: r = g = b = 70 * v; b += 8; if (y % 8 == 0) r = g = b = 40; break;
                case GunDark: r = g = b = 35 * v; break;
                case Wood: r = 110 * v; g = 70 * v; b = 40 * v; if (int(fy + n * 6) % 5 == 0) { r *= 0.75f; g *= 0.75f; b *= 0.75f; } break;
                case Visor: {
                    r = 25; g = 30; b = 40;
                    if (y >= 10 && y <= 17) { r = p.glow[0] * 0.8f; g = p.glow[1] * 0.8f; b = p.glow[2] * 0.8f; }
                    if (y >= 10 && y <= 11) { r += 40; g += 40; b += 40; }
                    break;
                }
                case Armour:
                case ArmourDark: {
                    use(p.armour, (c == Armour ? 1.0f : 0.6f) * (0.85f + n * 0.25f));
                    if (x % 16 == 0 || y % 16 == 0) { r *= 0.5f; g *= 0.5f; b *= 0.5f; }          // plate lines
                    if (x % 16 == 3 && y % 16 == 3) { r = p.trim[0]; g = p.trim[1]; b = p.trim[2]; }   // rivets
                    if (y > 27) use(p.trim, 0.9f);
                    break;
                }
                case Glow: {
                    const float d = std::hypot(float(x) - 15.5f, float(y) - 15.5f) / 22;
                    use(p.glow, 1.0f);
                    r = r + (255 - r) * std::max(0.0f, 1 - d * 2); g = g + (255 - g) * std::max(0.0f, 1 - d * 2);
                    b = b + (255 - b) * std::max(0.0f, 1 - d * 2);
                    break;
                }
                case Horn: { const float k = 0.6f + float(y) / 32 * 0.4f; r = 220 * k; g = 205 * k; b = 170 * k; break; }
                case Cannon: r = g = b = 85 * v; if (y % 10 < 2) { r = g = b = 45; } break;
                case Muzzle: r = g = b = 15; break;
                case Chest: {
                    use(p.armour, 0.85f + n * 0.2f);
                    if (std::abs(x - 16) < 3 || (y > 12 && y < 17)) use(p.trim, 1.0f);
                    break;
                }
                default: break;
                }
                if (edge && c != Face && c != Glow) { r *= 0.8f; g *= 0.8f; b *= 0.8f; }
                img.Set(x0 + x, y0 + y, Clamp8(r), Clamp8(g), Clamp8(b));
            }
    }
    return img;
}

} // namespace demo
