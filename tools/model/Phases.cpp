// Phases: the MD2 frame names from the file's header, the animations' keys, and --phases read
// against them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

#include "tools/model/ImportParts.h"

namespace mdl {

namespace {

bool Fail(std::string* error, const std::string& text)
{
    if (error) *error = text;
    return false;
}

// Six significant digits without trailing zeros, for labels and messages only; the ticks
// themselves keep full precision.
std::string Num(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

// Strips the digits at the end, so run1 and run12 both belong to run. A name made only of digits
// gives an empty group.
std::string GroupOf(const std::string& frame)
{
    size_t n = frame.size();
    while (n > 0 && frame[n - 1] >= '0' && frame[n - 1] <= '9') --n;
    return frame.substr(0, n);
}

// An unnamed animation is called anim and its number, such as anim1, so that it can still be asked
// for by name. Parsing and default labels both go through here and so agree.
std::string AnimationName(const aiScene* s, unsigned a)
{
    std::string n = s->mAnimations[a]->mName.C_Str();
    return n.empty() ? "anim" + std::to_string(a) : n;
}

// A file may leave the rate at 0; 25 then stands in for it, which also keeps the divisions by this
// value valid.
double TicksPerSecond(const aiAnimation* a) { return a->mTicksPerSecond > 0 ? a->mTicksPerSecond : 25.0; }

// Key times of an animation: those of its busiest channel.
std::vector<double> KeyTimes(const aiAnimation* a)
{
    std::vector<double> t;
    for (unsigned c = 0; c < a->mNumChannels; ++c) {
        const aiNodeAnim* ch = a->mChannels[c];
        // Position and rotation keys are merged, and a time found in both counts once: positions
        // at 0, 10, 20 and rotations at 0, 5, 10 make the four keys 0, 5, 10, 20. Scaling keys are
        // not looked at.
        std::vector<double> k;
        for (unsigned i = 0; i < ch->mNumPositionKeys; ++i) k.push_back(ch->mPositionKeys[i].mTime);
        for (unsigned i = 0; i < ch->mNumRotationKeys; ++i) k.push_back(ch->mRotationKeys[i].mTime);
        std::sort(k.begin(), k.end());
        k.erase(std::unique(k.begin(), k.end()), k.end());
        if (k.size() > t.size()) t = k;
    }
    for (unsigned c = 0; c < a->mNumMorphMeshChannels; ++c) {
        const aiMeshMorphAnim* ch = a->mMorphMeshChannels[c];
        // A morph channel replaces the node channels' times only when it has more keys, and its
        // times are taken in stored order. With no keys anywhere the list stays empty, and
        // ParsePhases then refuses every frame number.
        if (ch->mNumKeys > t.size()) {
            t.clear();
            for (unsigned i = 0; i < ch->mNumKeys; ++i) t.push_back(ch->mKeys[i].mTime);
        }
    }
    return t;
}

} // namespace

// Frame names of an MD2 file, read from its header: the one thing Assimp does not tell.
bool Md2FrameNames(const std::string& path, std::vector<std::string>* names)
{
    std::ifstream f(path, std::ios::binary);
    // The header is 17 32-bit integers, 68 bytes, which is why a frame offset below 68 is refused
    // further down.
    int32_t h[17] = {};
    if (!f.read(reinterpret_cast<char*>(h), sizeof h) || std::memcmp(h, "IDP2", 4) != 0) return false;
    const int32_t frameSize = h[4], frames = h[10], offset = h[14];
    // A frame's name takes 16 bytes from byte 24, so a frame under 40 bytes could not hold it. The
    // cap on frames bounds the loop when the header is damaged.
    if (frames <= 0 || frames > 4096 || frameSize < 40 || offset < 68) return false;
    for (int32_t i = 0; i < frames; ++i) {
        // One byte more than is read, so a name that fills all 16 bytes still ends in a zero.
        char name[17] = {};
        // Widened before multiplying, so a large file cannot overflow 32 bits. The 24 bytes
        // skipped are the frame's scale and translation. With frames of 200 bytes from offset
        // 1000, the name of frame 2 is at 1424.
        f.seekg(std::streamoff(offset) + std::streamoff(i) * frameSize + 24);
        if (!f.read(name, 16)) return false;
        names->push_back(name);
    }
    return true;
}

// Takes the items from left to right and appends one spec for each, so the order of the list is
// the order of the phases. On failure the specs read so far remain in the vector.
bool ParsePhases(const std::string& list, const aiScene* s, const Offer& offer, std::vector<PhaseSpec>* specs,
                 std::string* error)
{
    size_t start = 0;
    // The test includes the end of the list so that a trailing comma yields one last empty item
    // and is refused: "2," gives "2" and then "".
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        const std::string item = list.substr(start, end - start);
        start = end + 1;
        PhaseSpec p;
        p.label = item;
        char* stop = nullptr;
        // Searched from the right because names may contain these signs themselves. The later sign
        // decides the form: a@b:3 is frame 3 of a@b, while a:b@1 is a:b at one second.
        const size_t colon = item.rfind(':'), at = item.rfind('@');
        if (item.empty()) return Fail(error, "--phases: an empty item in \"" + list + "\"");
        if (item.find_first_not_of("0123456789") == std::string::npos) {
            long k = std::strtol(item.c_str(), nullptr, 10);
            const long count = offer.md2Frames.empty() ? offer.shapes : long(offer.md2Frames.size());
            // Six digits at most keep the number well inside a long and an int. The item is all
            // digits, so it cannot be negative.
            if (item.size() > 6 || k >= count)
                return Fail(error, "--phases: no frame " + item + " in the file (it has " + std::to_string(count) +
                                       (offer.md2Frames.empty() ? " shapes: 0 is the base, then the morph targets)"
                                                                : " frames, 0 to " + std::to_string(count - 1) + ")"));
            p.frame = int(k);
            if (!offer.md2Frames.empty()) p.label += " (" + offer.md2Frames[size_t(k)] + ")";
        } else if (colon != std::string::npos && (at == std::string::npos || colon > at)) {
            const std::string name = item.substr(0, colon), number = item.substr(colon + 1);
            if (number.empty() || number.size() > 6 || number.find_first_not_of("0123456789") != std::string::npos)
                return Fail(error, "--phases: \"" + item + "\" needs a frame number after the colon");
            const long k = std::strtol(number.c_str(), nullptr, 10);
            if (!offer.md2Frames.empty()) {
                // The number is the place within the group, counted from 0, not the digits in the
                // frame's name. With stand1, run1, run2, the item run:1 finds frame 2. The loop
                // runs on after the match so that seen ends as the group's size for the message.
                long seen = 0, found = -1;
                for (size_t f = 0; f < offer.md2Frames.size(); ++f)
                    if (GroupOf(offer.md2Frames[f]) == name && seen++ == k) found = long(f);
                if (found < 0)
                    return Fail(error, "--phases: no frame " + item + " in the file (" + name + " has " +
                                           std::to_string(seen) + " frames)");
                p.frame = int(found);
                p.label += " (frame " + std::to_string(found) + ")";
            } else {
                unsigned a = 0;
                while (a < s->mNumAnimations && AnimationName(s, a) != name) ++a;
                if (a == s->mNumAnimations) return Fail(error, "--phases: no animation " + name + " in the file");
                // The number picks a key of the animation. With keys at 0, 5 and 10 ticks, frame 2
                // is tick 10, labelled 0.4 s at 25 ticks a second.
                const std::vector<double> keys = KeyTimes(s->mAnimations[a]);
                if (size_t(k) >= keys.size())
                    return Fail(error, "--phases: no frame " + item + " in the file (" + name + " has " +
                                           std::to_string(keys.size()) + " keys)");
                p.animation = int(a);
                p.ticks = keys[size_t(k)];
                p.label += " (" + Num(p.ticks / TicksPerSecond(s->mAnimations[a])) + " s)";
            }
        } else if (at != std::string::npos) {
            const std::string name = item.substr(0, at), time = item.substr(at + 1);
            const double seconds = std::strtod(time.c_str(), &stop);
            // Written as a negated comparison so that NaN is refused along with negative times;
            // the upper bound refuses infinity, and a character left at stop means text after the
            // number.
            if (time.empty() || *stop || !(seconds >= 0) || seconds > 1e6)
                return Fail(error, "--phases: \"" + item + "\" needs a time in seconds after the @");
            unsigned a = 0;
            while (a < s->mNumAnimations && AnimationName(s, a) != name) ++a;
            if (a == s->mNumAnimations) return Fail(error, "--phases: no animation " + name + " in the file");
            const aiAnimation* anim = s->mAnimations[a];
            p.animation = int(a);
            // Half a second at 30 ticks a second is tick 15. A time exactly at the animation's end
            // is still accepted.
            p.ticks = seconds * TicksPerSecond(anim);
            if (p.ticks > anim->mDuration)
                return Fail(error, "--phases: " + item + " is past the end of " + name + " (" +
                                       Num(anim->mDuration / TicksPerSecond(anim)) + " s)");
        } else {
            return Fail(error, "--phases: \"" + item + "\" is none of FRAME, NAME:FRAME or NAME@SECONDS");
        }
        specs->push_back(p);
        if (specs->size() > fmt::ModelMaxPhases) return Fail(error, "--phases: the game's models have at most ten phases");
    }
    return true;
}

// Tries frames, then shapes, then an animation, then the still shape. Each branch yields at least
// one phase, which the import relies on when it takes the first.
std::vector<PhaseSpec> DefaultPhases(const aiScene* s, const Offer& offer)
{
    std::vector<PhaseSpec> specs;
    if (!offer.md2Frames.empty()) {
        // Counts the frames met in each group, and only the first becomes a phase: stand1, stand2,
        // run1 give frames 0 and 2. A group that turns up again later adds nothing.
        std::map<std::string, int> seen;
        for (size_t f = 0; f < offer.md2Frames.size() && specs.size() < fmt::ModelMaxPhases; ++f)
            if (seen[GroupOf(offer.md2Frames[f])]++ == 0)
                specs.push_back({int(f), -1, 0, GroupOf(offer.md2Frames[f]) + ":0 (frame " + std::to_string(f) + ")"});
    } else if (offer.shapes > 1) {
        for (int k = 0; k < offer.shapes && specs.size() < fmt::ModelMaxPhases; ++k) specs.push_back({k, -1, 0, std::to_string(k)});
    } else if (s->mNumAnimations > 0) {
        const aiAnimation* a = s->mAnimations[0];
        for (int i = 0; i < int(fmt::ModelMaxPhases); ++i) {
            // Dividing by one less than the number of phases puts the first sample at 0 and the
            // last exactly at the end. With ten phases, a duration of 90 ticks is sampled every
            // 10.
            const double t = a->mDuration * i / (fmt::ModelMaxPhases - 1);
            specs.push_back({0, 0, t, AnimationName(s, 0) + "@" + Num(t / TicksPerSecond(a))});
        }
    } else {
        specs.push_back({0, -1, 0, "0"});
    }
    return specs;
}

} // namespace mdl
