// Models of the demo campaign: soldiers, the heavy, the boss, pickups, a door, a lift, a barrel.
#include <array>
#include <cmath>

#include "tools/demo/Demo.h"

namespace demo {

fmt::Image ModelTexture(uint32_t seed, const float base[3], const float accent[3]);

namespace {

struct Vec { float x, y, z; };

struct Part {
    Vec lo, hi;                                      // box at rest, model space (x forward, y up)
    float u0, v0, u1, v1;                            // texture region
    Vec pivot;                                       // rotation centre in the x-y plane
};

struct Pose { float angle[8]; Vec shift[8]; float body; };   // per-part swing and offset; body tilt

// Rotates p about pivot in the x-y plane by a (positive lifts +x upwards).
Vec Swing(Vec p, Vec pivot, float a) {
    float c = std::cos(a), s = std::sin(a);
    float dx = p.x - pivot.x, dy = p.y - pivot.y;
    return {pivot.x + dx * c - dy * s, pivot.y + dx * s + dy * c, p.z};
}

// Six faces of a box, four vertices and two clockwise triangles each.
void BoxGeometry(const Part& b, std::vector<Vec>* pos, std::vector<std::array<float, 2>>* uv, std::vector<uint16_t>* idx) {
    const Vec& l = b.lo;
    const Vec& h = b.hi;
    const Vec faces[6][4] = {
        {{h.x, l.y, l.z}, {h.x, h.y, l.z}, {h.x, h.y, h.z}, {h.x, l.y, h.z}},   // +x
        {{l.x, l.y, h.z}, {l.x, h.y, h.z}, {l.x, h.y, l.z}, {l.x, l.y, l.z}},   // -x
        {{l.x, h.y, l.z}, {l.x, h.y, h.z}, {h.x, h.y, h.z}, {h.x, h.y, l.z}},   // +y
        {{l.x, l.y, h.z}, {l.x, l.y, l.z}, {h.x, l.y, l.z}, {h.x, l.y, h.z}},   // -y
        {{h.x, l.y, h.z}, {h.x, h.y, h.z}, {l.x, h.y, h.z}, {l.x, l.y, h.z}},   // +z
        {{l.x, l.y, l.z}, {l.x, h.y, l.z}, {h.x, h.y, l.z}, {h.x, l.y, l.z}},   // -z
    };
    const Vec normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f) {
        uint16_t base = uint16_t(pos->size());
        const float uvs[4][2] = {{b.u0, b.v1}, {b.u0, b.v0}, {b.u1, b.v0}, {b.u1, b.v1}};
        for (int k = 0; k < 4; ++k) { pos->push_back(faces[f][k]); uv->push_back({uvs[k][0], uvs[k][1]}); }
        const Vec& a = faces[f][0]; const Vec& c1 = faces[f][1]; const Vec& c2 = faces[f][2];
        Vec e1{c1.x - a.x, c1.y - a.y, c1.z - a.z}, e2{c2.x - a.x, c2.y - a.y, c2.z - a.z};
        Vec cr{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        bool cw = cr.x * normals[f].x + cr.y * normals[f].y + cr.z * normals[f].z > 0;
        const uint16_t order[2][6] = {{0, 1, 2, 0, 2, 3}, {0, 2, 1, 0, 3, 2}};
        for (uint16_t k : order[cw ? 0 : 1]) idx->push_back(uint16_t(base + k));
    }
}

// One model from boxes; each phase moves parts by its pose (vertices keep their order). The width
// (x and z) scales by width, or like the height when width is 0.
fmt::ModelFile FromParts(const std::vector<Part>& parts, const std::vector<Pose>& poses, float scale, float width = 0) {
    if (width == 0) width = scale;
    fmt::ModelFile m;
    std::vector<std::vector<Vec>> rest(parts.size());
    std::vector<std::array<float, 2>> uv;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::vector<Vec> pos;
        BoxGeometry(parts[i], &pos, &uv, &m.indices);
        rest[i] = pos;
    }
    for (const Pose& pose : poses) {
        std::vector<fmt::ModelVertex> phase;
        size_t k = 0;
        for (size_t i = 0; i < parts.size(); ++i)
            for (Vec p : rest[i]) {
                p = Swing(p, parts[i].pivot, pose.angle[i]);
                p.x += pose.shift[i].x; p.y += pose.shift[i].y; p.z += pose.shift[i].z;
                p = Swing(p, {0, 12, 0}, pose.body);
                phase.push_back(fmt::ToModelVertex(p.x * width, std::max(0.0f, p.y * scale), p.z * width, uv[k][0], uv[k][1]));
                ++k;
            }
        m.phases.push_back(std::move(phase));
    }
    return m;
}

// Humanoid: legs, torso, head, arms, gun. Phases: 0 stand, 1-2 walk, 3 aim, 4 falling, 5 dead.
fmt::ModelFile Humanoid(float scale, float bulk, float width = 0) {
    float w = 12 * bulk;
    std::vector<Part> p = {
        {{-6, 0, 2}, {6, 50, w}, 0.50f, 0.25f, 0.75f, 1.0f, {0, 50, 0}},                 // left leg
        {{-6, 0, -w}, {6, 50, -2}, 0.50f, 0.25f, 0.75f, 1.0f, {0, 50, 0}},               // right leg
        {{-8, 50, -w - 2}, {8, 90, w + 2}, 0.0f, 0.25f, 0.5f, 1.0f, {0, 70, 0}},         // torso
        {{-7, 90, -7}, {7, 110, 7}, 0.0f, 0.0f, 0.25f, 0.25f, {0, 90, 0}},               // head
        {{-4, 52, w + 2}, {4, 88, w + 9}, 0.75f, 0.25f, 1.0f, 1.0f, {0, 86, 0}},         // left arm
        {{-4, 52, -w - 9}, {4, 88, -w - 2}, 0.75f, 0.25f, 1.0f, 1.0f, {0, 86, 0}},       // right arm
        {{-3, 34, -w - 8}, {3, 58, -w - 4}, 0.25f, 0.0f, 0.5f, 0.25f, {0, 86, 0}},       // gun, along the right arm
    };
    const float q = 0.45f;
    auto pose = [](std::initializer_list<float> a, float body) {
        Pose ps{};
        size_t i = 0;
        for (float v : a) ps.angle[i++] = v;
        ps.body = body;
        return ps;
    };
    std::vector<Pose> poses = {
        pose({0, 0, 0, 0, 0, 0.4f, 0.4f}, 0),
        pose({q, -q, 0, 0, -q, q + 0.5f, q + 0.5f}, 0),
        pose({-q, q, 0, 0, q, 0.5f - q, 0.5f - q}, 0),
        pose({0, 0, 0, 0, 0.3f, 1.57f, 1.57f}, 0),
        pose({0.3f, 0.2f, 0, 0.2f, 1.0f, 1.2f, 1.2f}, -0.7f),
        pose({0.1f, 0.2f, 0, 0.3f, 1.4f, 1.4f, 1.4f}, -1.5f),
    };
    return FromParts(p, poses, scale, width);
}

fmt::ModelFile Block(Vec lo, Vec hi) {
    return FromParts({{lo, hi, 0, 0, 1, 1, {0, 0, 0}}}, {Pose{}}, 1.0f);
}

fmt::ModelFile Barrel() {
    fmt::ModelFile m;
    std::vector<fmt::ModelVertex> v;
    const int n = 12;
    const float r = 20, h = 50;
    for (int i = 0; i <= n; ++i) {
        float a = float(i) / n * 6.2831853f;
        float u = float(i) / n;
        v.push_back(fmt::ToModelVertex(r * std::cos(a), 0, r * std::sin(a), u, 1.0f));
        v.push_back(fmt::ToModelVertex(r * std::cos(a), h, r * std::sin(a), u, 0.25f));
    }
    uint16_t top = uint16_t(v.size());
    v.push_back(fmt::ToModelVertex(0, h, 0, 0.125f, 0.125f));
    for (int i = 0; i < n; ++i) {
        uint16_t a = uint16_t(i * 2), b = uint16_t(i * 2 + 2);
        // Outward side faces and the lid; the order is clockwise from outside.
        m.indices.insert(m.indices.end(), {a, uint16_t(a + 1), uint16_t(b + 1), a, uint16_t(b + 1), b});
        m.indices.insert(m.indices.end(), {top, uint16_t(b + 1), uint16_t(a + 1)});
    }
    // Check the winding against the outward direction and flip where needed.
    for (size_t t = 0; t < m.indices.size(); t += 3) {
        auto P = [&](uint16_t k) {
            const fmt::ModelVertex& mv = v[k];
            return Vec{mv.radius * std::cos(mv.angle), mv.height, -mv.radius * std::sin(mv.angle)};
        };
        Vec a = P(m.indices[t]), b = P(m.indices[t + 1]), c = P(m.indices[t + 2]);
        Vec e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z};
        Vec cr{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        Vec mid{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3 - h / 2, (a.z + b.z + c.z) / 3};
        if (t % 9 == 6) mid = {0, 1, 0};
        if (cr.x * mid.x + cr.y * mid.y + cr.z * mid.z < 0) std::swap(m.indices[t + 1], m.indices[t + 2]);
    }
    m.phases.push_back(v);
    return m;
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

} // namespace

bool MakeModels(Output* out, std::string* error) {
    bool ok = true;
    AddModel(out, 1, Humanoid(1.0f, 1.0f), error, &ok);           // soldier
    AddModel(out, 2, Humanoid(1.15f, 1.4f), error, &ok);          // heavy with fireballs
    AddModel(out, 3, Block({-14, 0, -14}, {14, 18, 14}), error, &ok);         // medkit
    AddModel(out, 4, Block({-8, 0, -96}, {8, 224, 96}), error, &ok);          // door across a corridor
    AddModel(out, 5, Block({-80, 0, -80}, {80, 16, 80}), error, &ok);         // lift platform
    AddModel(out, 6, Gem(), error, &ok);                                       // score gem
    AddModel(out, 7, Barrel(), error, &ok);                                    // explosive barrel
    AddModel(out, 8, Block({-96, 0, -8}, {96, 224, 8}), error, &ok);          // door across a corridor along z
    // The boss is tall but no wider than the heavy: a fireball starts 50 units from the middle
    // towards the player and must be outside the thrower's box (half-width about 31), or it is
    // stopped where it starts.
    AddModel(out, 15, Humanoid(2.2f, 1.4f, 1.2f), error, &ok);
    if (!ok) return false;

    const float khaki[3] = {120, 130, 80}, skin[3] = {210, 170, 130}, navy[3] = {50, 60, 110};
    const float red[3] = {150, 40, 30}, grey[3] = {110, 110, 120}, black[3] = {40, 40, 40};
    AddTexture(out, "object1.jpg", ModelTexture(1, khaki, skin));
    AddTexture(out, "object1a.jpg", ModelTexture(2, navy, skin));
    AddTexture(out, "object2.jpg", ModelTexture(3, grey, red));
    AddTexture(out, "object15.jpg", ModelTexture(4, red, black));
    AddTexture(out, "object15a.jpg", ModelTexture(5, black, red));
    {
        fmt::Image kit(64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                bool cross = (std::abs(x - 32) < 6 && std::abs(y - 32) < 20) || (std::abs(y - 32) < 6 && std::abs(x - 32) < 20);
                kit.Set(x, y, cross ? 220 : 235, cross ? 30 : 235, cross ? 30 : 230);
            }
        AddTexture(out, "object3.bmp", kit);
    }
    {
        const float panel[3] = {140, 140, 150}, stripe[3] = {230, 180, 30};
        AddTexture(out, "object4.jpg", ModelTexture(6, panel, stripe));
        AddTexture(out, "object8.jpg", ModelTexture(9, panel, stripe));
        const float plate[3] = {90, 100, 110}, trim[3] = {230, 180, 30};
        AddTexture(out, "object5.jpg", ModelTexture(7, plate, trim));
    }
    {
        fmt::Image gem(64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) gem.Set(x, y, uint8_t(80 + x), uint8_t(200 + (y % 32)), 255, 255);
        AddTexture(out, "object6.tga", gem);
        const float drum[3] = {170, 40, 30}, lid[3] = {60, 60, 60};
        AddTexture(out, "object7.jpg", ModelTexture(8, drum, lid));
    }
    return true;
}

} // namespace demo
