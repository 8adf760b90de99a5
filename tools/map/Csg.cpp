// CSG of the brush faces: what lies inside another brush, or against one, is cut away.
#include "tools/map/Pipeline.h"

namespace mapc {

namespace {

bool Overlap(const Brush& a, const Brush& b) {
    for (int k = 0; k < 3; ++k)
        if (a.mins[k] > b.maxs[k] + 1 || a.maxs[k] < b.mins[k] - 1) return false;
    return true;
}

// The parts of w (on plane `plane` of brush i) outside brush j. A part lying on a side of j that
// faces the other way is between touching brushes and goes; of two coplanar faces facing the
// same way the earlier brush keeps its own.
void ClipOutside(const Scene& s, const Winding& w, int plane, size_t i, size_t j, std::vector<Winding>* out) {
    Winding rest = w;
    for (const BrushSide& side : s.brushes[j].sides) {
        if (side.plane == plane) {
            if (j < i) continue;                     // on a side facing the same way: j's face is cut instead
            out->push_back(rest);
            return;
        }
        if (side.plane == (plane ^ 1)) continue;     // against j: inside
        Winding f, b;
        Side cls = SplitWinding(rest, s.planes[side.plane], &f, &b);
        if (cls == Side::Front || cls == Side::On) {
            out->push_back(rest);
            return;
        }
        if (cls == Side::Cross) {
            out->push_back(std::move(f));
            rest = std::move(b);
        }
    }
}

} // namespace

std::vector<Face> CsgFaces(const Scene& s) {
    std::vector<Face> faces;
    for (size_t i = 0; i < s.brushes.size(); ++i) {
        const Brush& bi = s.brushes[i];
        for (const BrushSide& side : bi.sides) {
            if (side.texture < 0) continue;
            std::vector<Winding> parts{side.w};
            for (size_t j = 0; j < s.brushes.size() && !parts.empty(); ++j) {
                if (j == i || !Overlap(bi, s.brushes[j])) continue;
                std::vector<Winding> kept;
                for (const Winding& w : parts) ClipOutside(s, w, side.plane, i, j, &kept);
                parts = std::move(kept);
            }
            for (Winding& w : parts) {
                CleanWinding(&w);
                if (w.size() < 3 || WindingArea(w) < 0.1) continue;
                Face f;
                f.w = std::move(w);
                f.plane = side.plane;
                f.texture = side.texture;
                f.tex = side.tex;
                f.detail = bi.detail;
                faces.push_back(std::move(f));
            }
        }
    }
    return faces;
}

} // namespace mapc
