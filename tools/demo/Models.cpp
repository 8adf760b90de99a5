// Models of the demo campaign: soldiers, the heavy, the boss, pick-ups, doors, a lift, a barrel.
#include <array>
#include <cmath>

#include "tools/demo/Demo.h"
#include "tools/demo/Figures.h"
#include "tools/demo/Mesh.h"

namespace demo {

namespace {

struct Vec { float x, y, z; };

// One bone, one phase: the props.
Mesh Prop() { return Mesh(std::vector<Bone>{Bone{-1, {0, 0, 0}}}); }
fmt::ModelFile Still(const Mesh& m) { return m.Build({m.Rest()}, 1, 1); }

// Cells of the prop textures (an 8 x 8 grid over 256 x 256).
enum PropCell {
    KitSide, KitTop, KitHandle, DoorPanel, DoorFrame, DoorWindow, DoorHandle, Tread, TreadEdge, DrumSide, DrumRim, DrumLid,
    DoorBand, CratePlank, CrateFrame, CrateCorner, PropCells
};
Cell P(PropCell c) { return GridCell(int(c)); }

// A white case with a red cross on every face and a grip on top.
fmt::ModelFile Medkit() {
    Mesh m = Prop();
    m.Box(0, {-14, 0, -10}, {14, 16, 10}, P(KitSide), P(KitSide), P(KitTop));
    m.Box(0, {-14.5f, 6.5f, -10.5f}, {14.5f, 9.5f, 10.5f}, P(KitHandle));                     // the seam
    m.Box(0, {-6, 16, -1.5f}, {6, 20, 1.5f}, P(KitHandle));
    return Still(m);
}

// A door leaf across a corridor: framed panels, a warning band, a window and handles on both
// faces; it spans z, or x when alongX.
fmt::ModelFile Door(bool alongX) {
    Mesh m = Prop();
    auto box = [&](Vec lo, Vec hi, Cell side, Cell front) {
        if (alongX) m.Box(0, {lo.z, lo.y, lo.x}, {hi.z, hi.y, hi.x}, side, side, side);
        else m.Box(0, {lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z}, side, front, side);
    };
    box({-5, 0, -96}, {5, 224, 96}, P(DoorPanel), P(DoorPanel));
    for (float z : {-96.0f, 84.0f}) box({-7, 0, z}, {7, 224, z + 12}, P(DoorFrame), P(DoorFrame));   // stiles
    for (float y : {0.0f, 212.0f}) box({-7, y, -84}, {7, y + 12, 84}, P(DoorFrame), P(DoorFrame));           // rails
    box({-7, 135, -84}, {7, 195, 84}, P(DoorBand), P(DoorBand));                                         // the warning band
    box({-6, 70, -50}, {6, 120, 50}, P(DoorWindow), P(DoorWindow));
    for (float x : {-8.0f, 6.0f}) box({x, 96, 60}, {x + 2, 104, 76}, P(DoorHandle), P(DoorHandle));
    return Still(m);
}

// The lift's platform: a tread plate with striped edges; its height stays 16.
fmt::ModelFile LiftPlatform() {
    Mesh m = Prop();
    m.Box(0, {-80, 0, -80}, {80, 12, 80}, P(TreadEdge));
    m.Box(0, {-76, 12, -76}, {76, 16, 76}, P(TreadEdge), P(TreadEdge), P(Tread), {0.98f, 0.98f});
    return Still(m);
}

// A drum with two rolling hoops and a lid.
fmt::ModelFile Barrel() {
    Mesh m = Prop();
    m.Tube(0, {0, 0, 0}, {0, 50, 0}, 19, 8, P(DrumSide), P(DrumLid));
    for (float y : {15.0f, 33.0f}) m.Tube(0, {0, y, 0}, {0, y + 3, 0}, 20.5f, 8, P(DrumRim), P(DrumRim));
    m.Tube(0, {0, 49, 0}, {0, 51, 0}, 20, 8, P(DrumRim), P(DrumLid));
    return Still(m);
}

// A wooden crate: plank panels in a frame of boards along every edge, steel caps on the corners.
// Scenery to hide behind; the tall one stacks a second, smaller crate on top, a little off.
fmt::ModelFile Crate(bool tall) {
    Mesh m = Prop();
    auto crate = [&](float cx, float cz, float y0, float h) {
        const float s = h / 2;
        const float b = s * 0.14f, o = 1.5f;
        m.Box(0, {cx - s, y0, cz - s}, {cx + s, y0 + h, cz + s}, P(CratePlank));
        for (float y : {y0, y0 + h - b}) {                                                  // rails
            m.Box(0, {cx - s - o, y, cz - s - o}, {cx + s + o, y + b, cz - s + b}, P(CrateFrame));
            m.Box(0, {cx - s - o, y, cz + s - b}, {cx + s + o, y + b, cz + s + o}, P(CrateFrame));
            m.Box(0, {cx - s - o, y, cz - s + b}, {cx - s + b, y + b, cz + s - b}, P(CrateFrame));
            m.Box(0, {cx + s - b, y, cz - s + b}, {cx + s + o, y + b, cz + s - b}, P(CrateFrame));
        }
        for (float x : {cx - s - o, cx + s - b})                                            // posts
            for (float z : {cz - s - o, cz + s - b}) m.Box(0, {x, y0 + b, z}, {x + b + o, y0 + h - b, z + b + o}, P(CrateFrame));
        for (float x : {cx - s - 2 * o, cx + s - b * 0.8f})                                 // steel caps
            for (float z : {cz - s - 2 * o, cz + s - b * 0.8f})
                for (float y : {y0 - 0.01f, y0 + h - b * 0.8f})
                    m.Box(0, {x, std::max(y, 0.0f), z}, {x + b * 0.8f + 2 * o, y + b * 0.8f + o, z + b * 0.8f + 2 * o}, P(CrateCorner));
    };
    crate(0, 0, 0, 64);
    if (tall) crate(-4, 3, 64, 52);
    return Still(m);
}

fmt::ModelFile Gem() {
    fmt::ModelFile m;
    std::vector<fmt::ModelVertex> v;
    const Vec tip[2] = {{0, 40, 0}, {0, 4, 0}};
    const Vec ring[4] = {{12, 22, 0}, {0, 22, 12}, {-12, 22, 0}, {0, 22, -12}};
    for (int half = 0; half < 2; ++half)
        for (int i = 0; i < 4; ++i) {
            Vec a = tip[half], b = ring[i], c = ring[(i + 1) % 4];
            Vec e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z};
            Vec cr{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
            Vec mid{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3 - 22, (a.z + b.z + c.z) / 3};
            if (cr.x * mid.x + cr.y * mid.y + cr.z * mid.z < 0) std::swap(b, c);
            uint16_t base = uint16_t(v.size());
            v.push_back(fmt::ToModelVertex(a.x, a.y, a.z, 0.5f, half ? 1.0f : 0.0f));
            v.push_back(fmt::ToModelVertex(b.x, b.y, b.z, 0.0f, 0.5f));
            v.push_back(fmt::ToModelVertex(c.x, c.y, c.z, 1.0f, 0.5f));
            m.indices.insert(m.indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2)});
        }
    m.phases.push_back(v);
    return m;
}

void AddModel(Output* out, int number, const fmt::ModelFile& m, std::string* error, bool* ok) {
    fmt::Bytes b;
    if (!fmt::WriteModel(m, &b, error)) { *ok = false; return; }
    out->data.push_back({"object" + std::to_string(number) + ".mdl", std::move(b)});
}

void AddTexture(Output* out, const std::string& name, const fmt::Image& img) {
    fmt::Bytes b;
    std::string ext = name.substr(name.size() - 3);
    if (ext == "jpg") fmt::WriteJpeg(img, 90, &b);
    else if (ext == "bmp") fmt::WriteBmp(img, &b);
    else fmt::WriteTga(img, &b);
    out->objects.push_back({name, std::move(b)});
}

uint8_t Clamp8(float v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Cheap grain for the props: a hash of the texel.
float Grain(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ seed * 83492791u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h >> 8) & 0xFF) / 255.0f;
}

// The props' texture: one painter for every cell; tint colours the door and the lift.
fmt::Image PropTexture(uint32_t seed, const float tint[3]) {
    fmt::Image img(256, 256);
    for (int c = 0; c < PropCells; ++c) {
        const int x0 = (c % 8) * 32, y0 = (c / 8) * 32;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const float g = 0.92f + Grain(x0 + x, y0 + y, seed) * 0.12f;
                const bool rim = x < 2 || y < 2 || x > 29 || y > 29;
                float r = 0, gr = 0, b = 0;
                auto rgb = [&](float R, float G, float B) { r = R * g; gr = G * g; b = B * g; };
                switch (PropCell(c)) {
                case KitSide:
                case KitTop: {
                    rgb(235, 235, 228);
                    const bool cross = (std::abs(x - 16) < 4 && std::abs(y - 16) < 11) || (std::abs(y - 16) < 4 && std::abs(x - 16) < 11);
                    if (cross) rgb(210, 25, 25);
                    if (rim) rgb(170, 170, 165);
                    break;
                }
                case KitHandle: rgb(60, 60, 60); break;
                case DoorPanel: {
                    rgb(tint[0], tint[1], tint[2]);
                    if ((x % 16 == 1 || y % 16 == 1)) { r *= 0.6f; gr *= 0.6f; b *= 0.6f; }
                    if (x % 16 == 8 && y % 16 == 8) rgb(200, 200, 200);
                    break;
                }
                case DoorFrame: rgb(tint[0] * 0.55f, tint[1] * 0.55f, tint[2] * 0.55f); if ((x + y) % 16 < 8 && y > 24) rgb(230, 180, 30); break;
                case DoorWindow: rgb(70, 110, 130); if (x > 4 && x < 9) rgb(160, 200, 215); if (rim) rgb(40, 40, 40); break;
                case DoorHandle: rgb(190, 190, 180); break;
                case Tread: {
                    rgb(tint[0], tint[1], tint[2]);
                    const int k = (x + y) % 8, l = (x - y + 64) % 8;
                    if ((k == 0 && (y / 4) % 2 == 0) || (l == 0 && (y / 4) % 2 == 1)) rgb(tint[0] * 1.4f, tint[1] * 1.4f, tint[2] * 1.4f);
                    break;
                }
                case TreadEdge: if ((x + y) % 16 < 8) rgb(230, 180, 30); else rgb(30, 30, 30); break;
                case DrumSide: {
                    rgb(170, 40, 30);
                    const float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
                    if (dx * dx + dy * dy < 64 && std::abs(dy) < 7) rgb(235, 200, 40);       // the warning sign
                    if (dx * dx + dy * dy < 8) rgb(20, 20, 20);
                    break;
                }
                case DrumRim: rgb(90, 90, 95); break;
                case DrumLid: { rgb(80, 80, 85); const float d = std::hypot(float(x) - 10, float(y) - 10); if (d < 3) rgb(40, 40, 40); break; }
                case DoorBand: rgb(235, 185, 30); if (y < 3 || y > 28) rgb(30, 30, 30); break;
                case CratePlank: {
                    // Four planks across, with grain along them and dark gaps between.
                    const float grain = 0.85f + 0.3f * Grain(x / 6, y, seed + 7);
                    rgb(tint[0] * grain, tint[1] * grain, tint[2] * grain);
                    if (y % 8 == 0) rgb(tint[0] * 0.35f, tint[1] * 0.35f, tint[2] * 0.35f);
                    if (std::abs(x - y) < 2 || std::abs(x - (31 - y)) < 2) rgb(tint[0] * 0.8f, tint[1] * 0.75f, tint[2] * 0.7f);
                    break;
                }
                case CrateFrame: {
                    rgb(tint[0] * 0.62f, tint[1] * 0.58f, tint[2] * 0.52f);
                    if ((x % 16 == 4 || x % 16 == 11) && (y % 16 == 4 || y % 16 == 11)) rgb(60, 58, 55);   // nails
                    break;
                }
                case CrateCorner: rgb(120, 124, 130); if (rim) rgb(70, 72, 76); break;
                default: break;
                }
                img.Set(x0 + x, y0 + y, Clamp8(r), Clamp8(gr), Clamp8(b));
            }
    }
    return img;
}

} // namespace

bool MakeModels(Output* out, std::string* error) {
    bool ok = true;
    AddModel(out, 1, SoldierModel(), error, &ok);
    AddModel(out, 2, HeavyModel(), error, &ok);                   // heavy with fireballs
    AddModel(out, 3, Medkit(), error, &ok);
    AddModel(out, 4, Door(false), error, &ok);                    // door across a corridor
    AddModel(out, 5, LiftPlatform(), error, &ok);
    AddModel(out, 6, Gem(), error, &ok);                          // score gem
    AddModel(out, 7, Barrel(), error, &ok);                       // explosive barrel
    AddModel(out, 8, Door(true), error, &ok);                     // door across a corridor along z
    AddModel(out, 9, Crate(false), error, &ok);                   // crate, cover
    AddModel(out, 10, SoldierModel(), error, &ok);                // lurker, a soldier who waits
    AddModel(out, 11, Crate(true), error, &ok);                   // two crates stacked, tall cover
    // The heavy and the boss stand within 33 units of their middle: a fireball starts 50 units from
    // the middle towards the player and must be outside the thrower's square box, also across its
    // diagonal, or it is stopped where it starts.
    AddModel(out, 15, BossModel(), error, &ok);
    if (!ok) return false;

    FigurePalette soldier{{118, 128, 78}, {88, 98, 55}, {100, 108, 70}, {215, 172, 135}, {85, 98, 60},
                          {110, 110, 115}, {60, 60, 60}, {255, 200, 80}, 11};
    AddTexture(out, "object1.jpg", FigureTexture(soldier));
    FigurePalette navy = soldier;
    navy.uniform[0] = 52; navy.uniform[1] = 62; navy.uniform[2] = 112;
    navy.camo[0] = 36; navy.camo[1] = 44; navy.camo[2] = 82;
    navy.trousers[0] = 40; navy.trousers[1] = 46; navy.trousers[2] = 70;
    navy.helmet[0] = 30; navy.helmet[1] = 36; navy.helmet[2] = 60;
    navy.seed = 12;
    AddTexture(out, "object1a.jpg", FigureTexture(navy));
    FigurePalette lurker = soldier;                              // darker olive, a black helmet
    lurker.uniform[0] = 92; lurker.uniform[1] = 104; lurker.uniform[2] = 58;
    lurker.camo[0] = 62; lurker.camo[1] = 72; lurker.camo[2] = 40;
    lurker.helmet[0] = 40; lurker.helmet[1] = 44; lurker.helmet[2] = 38;
    lurker.seed = 16;
    AddTexture(out, "object10.jpg", FigureTexture(lurker));
    FigurePalette heavy{{92, 92, 100}, {70, 70, 78}, {64, 64, 70}, {205, 165, 130}, {90, 90, 98},
                        {140, 142, 150}, {200, 60, 30}, {255, 60, 30}, 13};
    AddTexture(out, "object2.jpg", FigureTexture(heavy));
    FigurePalette boss{{120, 30, 25}, {80, 20, 18}, {60, 25, 22}, {160, 120, 100}, {60, 20, 18},
                       {150, 40, 30}, {40, 40, 40}, {255, 220, 60}, 14};
    AddTexture(out, "object15.jpg", FigureTexture(boss));
    FigurePalette dark{{40, 40, 44}, {28, 28, 30}, {30, 30, 34}, {160, 120, 100}, {30, 30, 34},
                       {55, 55, 60}, {170, 30, 20}, {255, 60, 30}, 15};
    AddTexture(out, "object15a.jpg", FigureTexture(dark));

    const float white[3] = {235, 235, 230}, steel[3] = {135, 138, 148}, plate[3] = {95, 102, 112};
    AddTexture(out, "object3.bmp", PropTexture(21, white));
    AddTexture(out, "object4.jpg", PropTexture(22, steel));
    AddTexture(out, "object8.jpg", PropTexture(23, steel));
    AddTexture(out, "object5.jpg", PropTexture(24, plate));
    {
        fmt::Image gem(64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) gem.Set(x, y, uint8_t(80 + x), uint8_t(200 + (y % 32)), 255, 255);
        AddTexture(out, "object6.tga", gem);
        AddTexture(out, "object7.jpg", PropTexture(25, white));
        const float wood[3] = {176, 128, 78};
        AddTexture(out, "object9.jpg", PropTexture(26, wood));
        AddTexture(out, "object11.jpg", PropTexture(27, wood));
    }
    return true;
}

} // namespace demo
