// Entities: the brushes they hold, the start, the exit, lights and the placement text.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "tools/map/Pipeline.h"

namespace mapc {

namespace {

// Succeeds only for exactly `count` finite numbers: with count 3, "1 2" fails inside the loop, and
// "1 2 3 4" fails because `rest` still reads the "4". A failure part-way leaves the earlier slots
// of `out` written, so callers parse into a local array and copy it once this returns true.
bool Numbers(const std::string& s, int count, double* out) {
    std::istringstream in(s);
    for (int i = 0; i < count; ++i)
        if (!(in >> out[i]) || !std::isfinite(out[i])) return false;
    std::string rest;
    return !(in >> rest);
}

// The whole string has to be one decimal number. Empty text is refused up front, since strtol
// would return 0 with `*end` at the terminator and pass for a valid zero. "12.5" fails because
// strtol stops at the dot. `out` is written only on success.
bool Integer(const std::string& s, long lo, long hi, long* out) {
    if (s.empty() || s.size() > 12) return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// Short-lived view of one entity for BuildScene. It borrows the entity and the scene, so both must
// outlive it. Its getters report a bad value as a warning with a line number and let the build go
// on.
struct Reader {
    const MapEntity& e;
    Scene* scene;
    std::string cls;

    void Warn(int line, const std::string& text) { scene->warnings.push_back(std::to_string(line) + ": " + text); }
    // Gives the line of the first key with this name, or the entity's own line when the key is
    // absent, which is how Origin can point at a missing origin.
    int LineOf(const std::string& key) const {
        for (size_t i = 0; i < e.keys.size(); ++i)
            if (e.keys[i].first == key) return e.keyLines[i];
        return e.line;
    }
    // Warns for every key outside the list (TrenchBroom's own "_tb_" keys are fine).
    void CheckKeys(std::initializer_list<const char*> known) {
        for (size_t i = 0; i < e.keys.size(); ++i) {
            const std::string& k = e.keys[i].first;
            if (k == "classname" || k.rfind("_tb_", 0) == 0) continue;
            if (std::find_if(known.begin(), known.end(), [&](const char* n) { return k == n; }) != known.end()) continue;
            Warn(e.keyLines[i], "unknown key \"" + k + "\" of " + cls + " is skipped");
        }
    }
    // The range is tested on the map coordinates, before FromMap converts them. On failure the
    // warning is already issued and `out` is untouched, so callers just skip the entity.
    bool Origin(Vec3* out) {
        const std::string* v = e.Get("origin");
        double m[3];
        if (!v || !Numbers(*v, 3, m) || std::fabs(m[0]) > MapMaxCoordinate || std::fabs(m[1]) > MapMaxCoordinate ||
            std::fabs(m[2]) > MapMaxCoordinate) {
            Warn(LineOf("origin"), cls + " has no origin \"X Y Z\" within 32768; it is skipped");
            return false;
        }
        *out = FromMap({m[0], m[1], m[2]});
        return true;
    }
    // An integer key in lo..hi, the default when absent; a bad value warns and keeps the default.
    long Int(const char* key, long lo, long hi, long def) {
        const std::string* v = e.Get(key);
        long x;
        if (!v) return def;
        if (!Integer(*v, lo, hi, &x)) {
            Warn(LineOf(key), std::string("\"") + key + "\" of " + cls + " must be a whole number " + std::to_string(lo) + ".." +
                                  std::to_string(hi) + "; " + std::to_string(def) + " is used");
            return def;
        }
        return x;
    }
    // `out` changes only when all three components are valid, so an absent or bad key leaves the
    // value the caller already had there.
    void Colour(const char* key, double out[3]) {
        const std::string* v = e.Get(key);
        double c[3];
        if (!v) return;
        if (!Numbers(*v, 3, c) || *std::min_element(c, c + 3) < 0 || *std::max_element(c, c + 3) > 255) {
            Warn(LineOf(key), std::string("\"") + key + "\" of " + cls + " must be three numbers 0..255; it is skipped");
            return;
        }
        std::copy(c, c + 3, out);
    }
};

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
long Round(double v) { return std::lround(v); }

} // namespace

// Turns the parsed entities into the scene in two passes: the first indexes the key points, the
// second handles each entity in file order. Problems with single entities become warnings; only a
// wrong first entity, or a missing start, exit or structural brush, returns false with `error`
// set. After a late failure the scene is already partly filled.
bool BuildScene(const MapSource& src, const BrushOptions& opt, Scene* scene, std::string* error) {
    if (src.entities.empty() || !src.entities[0].Get("classname") || *src.entities[0].Get("classname") != "worldspawn") {
        *error = std::to_string(src.entities.empty() ? 1 : src.entities[0].line) + ": the first entity must be the worldspawn";
        return false;
    }
    std::map<std::string, const MapEntity*> keyPoints;
    // Key points are indexed beforehand so that an object may target a torv_key standing later in
    // the file. With duplicate names, emplace keeps the first one.
    for (const MapEntity& e : src.entities) {
        const std::string* c = e.Get("classname");
        const std::string* n = e.Get("targetname");
        if (c && *c == "torv_key" && n) keyPoints.emplace(*n, &e);
    }
    std::ostringstream place;
    bool worldSeen = false;
    for (const MapEntity& e : src.entities) {
        const std::string* c = e.Get("classname");
        Reader r{e, scene, c ? *c : std::string()};
        if (!c) {
            r.Warn(e.line, "an entity has no classname; it is skipped");
            continue;
        }
        bool brushes = r.cls == "worldspawn" || r.cls == "func_group" || r.cls == "func_detail";
        // Listed point entities lose only their brushes and still have their keys read below. Any
        // other class stops here, which spares it a second warning as an unknown entity.
        if (!brushes && !e.brushes.empty()) {
            r.Warn(e.line, r.cls + " cannot hold brushes; they are skipped");
            if (r.cls != "info_player_start" && r.cls != "torv_exit" && r.cls != "light" && r.cls != "torv_object" &&
                r.cls != "torv_effect" && r.cls != "torv_key")
                continue;
        }
        if (r.cls == "worldspawn") {
            // Skipping the whole entity also leaves its brushes out, because MakeBrush is reached
            // only at the end of the loop body.
            if (worldSeen) {
                r.Warn(e.line, "a second worldspawn is skipped");
                continue;
            }
            worldSeen = true;
            r.CheckKeys({"ambient", "skytexture", "bonustime", "luxel", "mapversion", "wad", "message"});
            r.Colour("ambient", scene->ambient);
            if (const std::string* s = e.Get("skytexture")) scene->skyTexture = *s;
            scene->luxel = double(r.Int("luxel", 4, 256, 16));
            // The line is written only if the key exists, though a bad value still writes "time
            // 120".
            if (e.Get("bonustime")) place << "time " << r.Int("bonustime", 0, 65535, 120) << "\n";
        } else if (r.cls == "func_group" || r.cls == "func_detail") {
            r.CheckKeys({});
        } else if (r.cls == "info_player_start") {
            r.CheckKeys({"origin", "angle"});
            Vec3 p;
            if (!r.Origin(&p)) continue;
            // A nonzero startLine doubles as the mark that a start was found. It is tested after
            // Origin, so a start with a bad origin does not use up the slot and a later one can
            // still serve.
            if (scene->startLine) {
                r.Warn(e.line, "a second info_player_start is skipped");
                continue;
            }
            r.Int("angle", -360, 360, 0);
            scene->start = p;
            scene->startLine = e.line;
            // Inserted at the front, so the start is the first seed wherever it stands in the map;
            // the other entities append theirs.
            scene->seeds.insert(scene->seeds.begin(), {p + Vec3{0, 40, 0}, "info_player_start at line " + std::to_string(e.line)});
        } else if (r.cls == "torv_exit") {
            r.CheckKeys({"origin"});
            Vec3 p;
            if (!r.Origin(&p)) continue;
            if (scene->goalLine) {
                r.Warn(e.line, "a second torv_exit is skipped");
                continue;
            }
            scene->goal = p;
            scene->goalLine = e.line;
            scene->seeds.push_back({p, "torv_exit at line " + std::to_string(e.line)});
        } else if (r.cls == "light") {
            r.CheckKeys({"origin", "_color", "radius", "corona", "baked"});
            LightSource l;
            if (!r.Origin(&l.pos)) continue;
            r.Colour("_color", l.rgb);
            l.radius = double(r.Int("radius", 1, 65535, 300));
            l.corona = int(r.Int("corona", 0, 10, 0));
            // An absent, zero or invalid "baked" gives `game` true; only 1 turns it off.
            l.game = r.Int("baked", 0, 1, 0) == 0;
            l.line = e.line;
            scene->lights.push_back(l);
            scene->seeds.push_back({l.pos, "light at line " + std::to_string(e.line)});
        } else if (r.cls == "torv_object") {
            r.CheckKeys({"origin", "model", "stage", "stage2", "alt", "difficulty", "target"});
            Vec3 p;
            if (!r.Origin(&p)) continue;
            long model = r.Int("model", 0, 29, 0);
            long s1 = r.Int("stage", 1, 9, opt.stage), s2 = r.Int("stage2", 0, 9, 0);
            // The object's block opens here and runs to "end". Nothing between may leave the
            // entity loop, or the block would stay open; the path loop below therefore uses only
            // break.
            place << "objekt " << model << " " << s1 << " " << s2 << "\n";
            if (r.Int("alt", 0, 1, 0)) place << "alt\n";
            if (const std::string* d = e.Get("difficulty")) {
                double f[3];
                if (!Numbers(*d, 3, f) || (f[0] != 0 && f[0] != 1) || (f[1] != 0 && f[1] != 1) || (f[2] != 0 && f[2] != 1))
                    r.Warn(r.LineOf("difficulty"), "\"difficulty\" of torv_object must be three flags 0 or 1; \"1 1 1\" is used");
                else if (f[0] + f[1] + f[2] < 3)
                    place << "obt " << int(f[0]) << " " << int(f[1]) << " " << int(f[2]) << "\n";
            }
            // The object's own origin is the first key, so even an object without a target writes
            // one.
            std::vector<Vec3> keys{p};
            const std::string* next = e.Get("target");
            // Follows the chain from torv_key to torv_key by name. The limit of ten also ends a
            // loop: with A targeting B and B targeting A, the list fills up to ten keys, then the
            // warning stops the walk.
            while (next && !next->empty()) {
                auto it = keyPoints.find(*next);
                if (it == keyPoints.end()) {
                    r.Warn(e.line, "torv_object's key point \"" + *next + "\" is not a torv_key; its path ends there");
                    break;
                }
                if (keys.size() == 10) {
                    r.Warn(e.line, "torv_object has more than ten key points; the rest are skipped");
                    break;
                }
                Vec3 k;
                Reader kr{*it->second, scene, "torv_key"};
                // Origin has already warned with the torv_key's own line. The path ends, but the
                // keys gathered so far are still written.
                if (!kr.Origin(&k)) break;
                keys.push_back(k);
                next = it->second->Get("target");
            }
            // The 4 is added after rounding, so a y of 10.6 is written as 15.
            for (const Vec3& k : keys) place << "key " << Round(k.x) << " " << Round(k.y) + 4 << " " << Round(k.z) << "\n";
            place << "end\n";
            scene->seeds.push_back({p + Vec3{0, 8, 0}, "torv_object at line " + std::to_string(e.line)});
        } else if (r.cls == "torv_effect") {
            r.CheckKeys({"origin", "effect", "stage"});
            Vec3 p;
            if (!r.Origin(&p)) continue;
            long effect = r.Int("effect", 0, 255, 0), s = r.Int("stage", 1, 9, opt.stage);
            place << "efekt " << effect << " " << Round(p.x) << " " << Round(p.y) << " " << Round(p.z) << " " << s << "\n";
        } else if (r.cls == "torv_key") {
            r.CheckKeys({"origin", "targetname", "target"});
        } else {
            r.Warn(e.line, "unknown entity " + r.cls + " is skipped");
            continue;
        }
        // Only the three brush-holding classes get here with `brushes` set, and only func_detail
        // marks its brushes as detail.
        if (brushes)
            for (const MapBrush& b : e.brushes) MakeBrush(b, r.cls == "func_detail", opt, scene);
    }
    scene->placement = place.str();
    auto noEntity = [&](const char* what) {
        *error = std::string("the map has no ") + what;
        return false;
    };
    if (!scene->startLine) return noEntity("info_player_start");
    if (!scene->goalLine) return noEntity("torv_exit");
    // Looks at the brushes that ended up in the scene, not those in the source, so a map with
    // nothing but detail brushes is refused too.
    bool structural = false;
    for (const Brush& b : scene->brushes) structural |= !b.detail;
    if (!structural) return noEntity("world brush");
    return true;
}

} // namespace mapc
