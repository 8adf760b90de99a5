/*
 * Turns the text of a brush map into entities with their keys and brushes, by recursive descent
 * with one token of lookahead. The lexer cuts the text into words, quoted texts and brackets and
 * counts the lines; the parser goes from entity to brush to side to point, each level filling the
 * element its caller has just appended to the output. A failure at any level returns false
 * straight up to ParseMap, and the shared error text keeps the first message. Numbers are checked
 * for range, but whether the planes form a solid is not looked at here.
 */
#include "tools/map/MapParse.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace mapc {

// Compares keys exactly and in file order, so the first of two equal keys wins. The result points
// into keys and does not outlive a change to that vector; null means the key is absent, not that
// its value is empty.
const std::string* MapEntity::Get(const std::string& key) const {
    for (const auto& [k, v] : keys)
        if (k == key) return &v;
    return nullptr;
}

namespace {

// Refers to the text without copying it, so the text must outlive the lexer. The quoted flag is
// what tells a quoted "{" from a real bracket.
struct Lexer {
    explicit Lexer(const std::string& text) : s(text) {}
    const std::string& s;
    size_t pos = 0;
    int line = 1;
    std::string tok;
    int tokLine = 1;
    bool quoted = false;

    void Skip() {
        while (pos < s.size()) {
            char c = s[pos];
            if (c == '\n') { ++line; ++pos; }
            else if (c == ' ' || c == '\t' || c == '\r') ++pos;
            else if (c == '/' && pos + 1 < s.size() && s[pos + 1] == '/') {
                while (pos < s.size() && s[pos] != '\n') ++pos;
            } else break;
        }
    }
    // False at the end of the text, or on a string with no closing quote (error set).
    bool Next(std::string* error) {
        Skip();
        tokLine = line;
        // Left empty at the end of the text, which is how the parser's messages know to leave out
        // the "found" part.
        tok.clear();
        quoted = false;
        if (pos >= s.size()) return false;
        char c = s[pos];
        if (c == '"') {
            quoted = true;
            size_t end = ++pos;
            while (end < s.size() && s[end] != '"' && s[end] != '\n') ++end;
            // A quoted text ends on its own line, so a forgotten quote is reported where it stands
            // instead of swallowing the lines after it. Backslashes have no special meaning.
            if (end >= s.size() || s[end] != '"') {
                *error = std::to_string(tokLine) + ": a quoted text has no closing quote";
                return false;
            }
            tok = s.substr(pos, end - pos);
            pos = end + 1;
            return true;
        }
        if (c == '{' || c == '}' || c == '(' || c == ')' || c == '[' || c == ']') {
            tok = c;
            ++pos;
            return true;
        }
        size_t end = pos;
        // Brackets are tokens only where a token starts and do not end a word: "(64" gives two
        // tokens, "64)" one. A closing bracket therefore needs a space before it.
        while (end < s.size() && s[end] != ' ' && s[end] != '\t' && s[end] != '\r' && s[end] != '\n' &&
               s[end] != '"' && !(s[end] == '/' && end + 1 < s.size() && s[end + 1] == '/'))
            ++end;
        tok = s.substr(pos, end - pos);
        pos = end;
        return true;
    }
    // Puts back only the position and the line. tok, tokLine and quoted go on describing the token
    // ahead, and callers rely on that; the following Next reads the same token again.
    bool Peek(std::string* error) {
        size_t p = pos;
        int l = line;
        bool ok = Next(error);
        pos = p;
        line = l;
        return ok;
    }
};

// Does not replace an earlier message, so the lexer's report of an open quote survives the
// parser's more general one.
bool Fail(std::string* error, int line, const std::string& text) {
    if (error->empty()) *error = std::to_string(line) + ": " + text;
    return false;
}

// The whole token has to be a number: "12x" fails because strtod stops at the x. Infinities, NaN
// and magnitudes above the limit fail too, and v is written only on success.
bool Number(const std::string& t, double limit, double* v) {
    if (t.empty() || t.size() > 40) return false;
    char* end = nullptr;
    errno = 0;
    double x = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size() || errno != 0 || !std::isfinite(x) || std::fabs(x) > limit) return false;
    *v = x;
    return true;
}

struct Parser {
    Lexer lx;
    std::string* error;

    bool Expect(const char* what) {
        if (!lx.Next(error) || lx.quoted || lx.tok != what)
            return Fail(error, lx.tokLine, std::string("expected \"") + what + "\"" + (lx.tok.empty() ? "" : ", found \"" + lx.tok + "\""));
        return true;
    }
    bool Num(double limit, double* v, const char* what) {
        if (!lx.Next(error) || lx.quoted || !Number(lx.tok, limit, v))
            return Fail(error, lx.tokLine, std::string("expected ") + what + (lx.tok.empty() ? "" : ", found \"" + lx.tok + "\""));
        return true;
    }
    bool Point(Vec3* p) {
        if (!Expect("(")) return false;
        for (int a = 0; a < 3; ++a)
            if (!Num(MapMaxCoordinate, &(*p)[a], "a coordinate within 32768")) return false;
        return Expect(")");
    }
    // Reads three points, a texture name, the texture axes or plain offsets, a rotation and two
    // scales. Brush has only peeked at the first "(", so tokLine is already the line of this
    // plane.
    bool Side(MapSide* side, int brushLine) {
        side->line = lx.tokLine;
        for (Vec3& p : side->points)
            if (!Point(&p)) return false;
        if (!lx.Next(error) || lx.tok == "}" || lx.tok == "(" || lx.tok == "[")
            return Fail(error, lx.tokLine, "expected a texture name");
        side->texture = lx.tok;
        if (!lx.Peek(error)) return Fail(error, brushLine, "the brush is not closed");
        // The bracket decides the format: Valve 220 gives each axis as "[ x y z offset ]",
        // Standard has just two offsets here.
        if (lx.tok == "[") {
            side->valve = true;
            for (int i = 0; i < 2; ++i) {
                if (!Expect("[")) return false;
                for (int a = 0; a < 3; ++a)
                    if (!Num(1e6, &side->axis[i][a], "a texture axis")) return false;
                if (!Num(1e7, &side->offset[i], "a texture offset") || !Expect("]")) return false;
            }
        } else {
            for (double* v : {&side->offset[0], &side->offset[1]})
                if (!Num(1e7, v, "a texture offset")) return false;
        }
        if (!Num(1e7, &side->rotation, "a texture rotation") || !Num(1e6, &side->scale[0], "a texture scale") ||
            !Num(1e6, &side->scale[1], "a texture scale"))
            return false;
        // Extra numbers of other dialects (content and surface flags) are read and dropped.
        for (;;) {
            if (!lx.Peek(error)) return Fail(error, brushLine, "the brush is not closed");
            double v;
            // Stops at the first token that is not a number, usually the next plane's "(" or the
            // closing "}", and leaves it unread for Brush.
            if (lx.quoted || !Number(lx.tok, 1e12, &v)) break;
            lx.Next(error);
        }
        return true;
    }
    // Entered with the "{" already read. No least number of planes is asked for, so an empty brush
    // parses.
    bool Brush(MapBrush* b) {
        b->line = lx.tokLine;
        for (;;) {
            if (!lx.Peek(error)) return Fail(error, b->line, "the brush is not closed");
            if (!lx.quoted && lx.tok == "}") {
                lx.Next(error);
                return true;
            }
            if (lx.quoted || lx.tok != "(")
                return Fail(error, lx.tokLine, "expected \"(\" of a brush plane, found \"" + lx.tok + "\"");
            // Tested before the plane is added, so the 64th is accepted and the 65th refused.
            if (int(b->sides.size()) >= MapMaxBrushSides)
                return Fail(error, lx.tokLine, "a brush has more than 64 planes");
            b->sides.emplace_back();
            if (!Side(&b->sides.back(), b->line)) return false;
        }
    }
    bool Entity(MapEntity* e, MapSource* src) {
        e->line = lx.tokLine;
        for (;;) {
            // Next returns false both at the end of the text and on an open quote; only the first
            // leaves the error empty and needs a message here.
            if (!lx.Next(error)) return error->empty() ? Fail(error, e->line, "the entity is not closed") : false;
            if (lx.quoted) {
                std::string key = lx.tok;
                int line = lx.tokLine;
                if (!lx.Next(error) || !lx.quoted) return Fail(error, line, "the key \"" + key + "\" has no quoted value");
                e->keys.emplace_back(key, lx.tok);
                // Kept in step with keys: entry i is the line of key i.
                e->keyLines.push_back(line);
            } else if (lx.tok == "{") {
                // Counted over all entities, so the limit holds for the whole map.
                if (++src->brushCount > MapMaxBrushes) return Fail(error, lx.tokLine, "more than 65536 brushes");
                e->brushes.emplace_back();
                if (!Brush(&e->brushes.back())) return false;
            } else if (lx.tok == "}") {
                return true;
            } else {
                return Fail(error, lx.tokLine, "expected a quoted key or a brush, found \"" + lx.tok + "\"");
            }
        }
    }
};

} // namespace

// Looks at one token only, past blank lines and comments. An open quote at the start just gives
// false, and its message is dropped.
bool LooksLikeBrushMap(const std::string& text) {
    Lexer lx{text};
    std::string error;
    return lx.Next(&error) && !lx.quoted && lx.tok == "{";
}

// On failure out keeps what was read before the error, so it is of use only when the result is
// true.
bool ParseMap(const std::string& text, MapSource* out, std::string* error) {
    *out = MapSource{};
    error->clear();
    Parser p{Lexer{text}, error};
    while (p.lx.Next(error)) {
        if (p.lx.quoted || p.lx.tok != "{") return Fail(error, p.lx.tokLine, "expected \"{\" of an entity, found \"" + p.lx.tok + "\"");
        if (int(out->entities.size()) >= MapMaxEntities) return Fail(error, p.lx.tokLine, "more than 4096 entities");
        out->entities.emplace_back();
        if (!p.Entity(&out->entities.back(), out)) return false;
    }
    // The loop also ends when the lexer fails between entities, which only the error text tells
    // from a normal end.
    if (!error->empty()) return false;
    if (out->entities.empty()) return Fail(error, p.lx.line, "no entity");
    return true;
}

} // namespace mapc
