/*
 * Packs a level start and the frame times and inputs that follow it into a byte stream, and
 * unpacks them in the same order. Most values are stored as differences from the record before, so
 * both sides start from the same blank state and records have to be taken one after another from
 * the first. The writer holds a frame back until it knows whether a poll follows, which lets the
 * two share one record. Loading decodes the entire stream once against its limits and then
 * rewinds; after that the caller asks for the kind of the next record and makes the take call that
 * fits it.
 */
#include "game/demo/DemoFile.h"

#include <cstdio>
#include <cstring>

#include "game/core/Reader.h"

namespace {

constexpr uint8_t KindPass = 0, KindPoll = 1, KindFrame = 2, KindSpecial = 3;
constexpr uint8_t SpecialCheckpoint = 0, SpecialFailedPoll = 1, SpecialEnd = 2;
// Together these six fill the low bits of a head byte, so a seventh flag would run into the kind.
constexpr uint8_t FlagMs = 1, FlagDx = 2, FlagDy = 4, FlagWheel = 8, FlagButtons = 16, FlagKeys = 32;
// A starting capacity of 1 MiB, not a limit: a longer stream makes the vector grow.
constexpr size_t  StreamReserve = 1u << 20;

// Head(KindSpecial, SpecialEnd) is 3 << 6 | 2, which gives 0xC2.
uint8_t Head(uint8_t kind, uint8_t low) { return static_cast<uint8_t>(kind << 6 | (low & 0x3F)); }

// Folds the sign into bit 0 so that small negative numbers stay small: 0, -1, 1, -2 become 0, 1,
// 2, 3. The right shift has to copy the sign bit, giving all ones for a negative v.
uint32_t ZigZag(int32_t v) { return (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31); }
// The bracket negates bit 0 in unsigned arithmetic, giving 0 or all ones. For 3 that is 1 ^
// 0xFFFFFFFF, which is -2 again.
int32_t  UnZigZag(uint32_t v) { return static_cast<int32_t>((v >> 1) ^ (~(v & 1) + 1)); }

void PutBytes(std::vector<uint8_t>& out, const void* data, size_t n)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + n);
}
// The type of v sets how many bytes go out, in the machine's own byte order. Changing the type of
// a header field therefore changes the file format.
template <typename T> void Put(std::vector<uint8_t>& out, T v) { PutBytes(out, &v, sizeof v); }

// Both numbers are passed even if the format names one, as snprintf ignores surplus arguments. The
// format has to use %llu, and text beyond 95 characters is cut.
std::string Printf(const char* format, uint64_t a, uint64_t b = 0)
{
    char text[96];
    std::snprintf(text, sizeof text, format, static_cast<unsigned long long>(a), static_cast<unsigned long long>(b));
    return text;
}

} // namespace

// Passing an earlier result as h continues that hash, so pieces hashed in turn give the same value
// as their bytes in one block. A size of 0 returns h as it came and does not touch data.
uint64_t DemoHash(const void* data, size_t size, uint64_t h)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

// The first difference in this order is the one reported, so a wrong position hides a wrong score.
// The field second is not compared.
std::string SnapshotDifference(const DemoSnapshot& a, const DemoSnapshot& b)
{
    if (a.playerPosition != b.playerPosition) return "player position";
    if (a.health != b.health) return "player health";
    if (a.score != b.score) return "score";
    if (a.randomState != b.randomState) return "random generator";
    if (a.objectCount != b.objectCount) return "object count";
    // The counts are equal by now, so one bound serves both snapshots; the second condition keeps
    // the index inside the arrays.
    for (int i = 0; i < a.objectCount && i < DemoObjects; ++i) {
        if (a.life[i] != b.life[i]) return "object " + std::to_string(i) + " life";
        if (a.position[i] != b.position[i]) return "object " + std::to_string(i) + " position";
        if (a.action[i] != b.action[i]) return "object " + std::to_string(i) + " action";
    }
    return "";
}

// ---- writing ---------------------------------------------------------------------------------

void DemoWriter::Begin(const DemoHeader& h)
{
    header = h;
    stream.clear();
    stream.reserve(StreamReserve);
    // From here on the values have to match what DemoReader::Rewind sets. The first deltas are
    // taken against them, and another starting point on one side would shift what is decoded.
    framePending = false;
    pendingMs = lastMs = 0;
    last = DemoInput();
    lastSnapshot = DemoSnapshot();
}

// Seven bits per byte, lowest first, with the top bit set while more follow. 300 becomes 0xAC
// 0x02, and a full 32-bit value takes five bytes.
void DemoWriter::PutVarint(uint32_t v)
{
    while (v >= 0x80) {
        stream.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    stream.push_back(static_cast<uint8_t>(v));
}

// Through ZigZag a -1 takes one byte; as plain two's complement it would take five.
void DemoWriter::PutSigned(int32_t v) { PutVarint(ZigZag(v)); }
void DemoWriter::PutU32(uint32_t v) { Put(stream, v); }

// Writes a waiting frame that got no poll. Whatever is not an ordinary poll calls this first, or
// its record would land ahead of the frame it belongs to.
void DemoWriter::FlushFrame()
{
    if (!framePending) return;
    framePending = false;
    // The time is stored when it changes: for frames of 16, 16 and 17 ms the second one is a bare
    // head byte.
    const bool withMs = pendingMs != lastMs;
    stream.push_back(Head(KindFrame, withMs ? FlagMs : 0));
    if (withMs) PutSigned(pendingMs);
    lastMs = pendingMs;
}

// Flushes the previous frame if it is still waiting, then holds this one so that Poll can merge
// the input into its record.
void DemoWriter::Frame(int32_t ms)
{
    FlushFrame();
    framePending = true;
    pendingMs = ms;
}

// Mouse movement is stored as it is and left out when zero, while buttons and keys are stored as
// changes against the last poll. head brings the kind bits, and the flags found here are added to
// it.
void DemoWriter::PutBody(uint8_t head, const DemoInput& in, bool withMs, int32_t ms)
{
    uint8_t flags = withMs ? FlagMs : 0;
    if (in.mouse.x) flags |= FlagDx;
    if (in.mouse.y) flags |= FlagDy;
    if (in.mouse.z) flags |= FlagWheel;
    if (std::memcmp(in.mouse.buttons, last.mouse.buttons, 4) != 0) flags |= FlagButtons;
    uint32_t changes = 0;
    for (int k = 0; k < 256; ++k) changes += in.keys[k] != last.keys[k];
    if (changes) flags |= FlagKeys;

    stream.push_back(static_cast<uint8_t>(head | flags));
    // GetBody reads the fields in exactly this order: time, dx, dy, wheel, buttons, keys.
    if (withMs) PutSigned(ms);
    if (flags & FlagDx) PutSigned(in.mouse.x);
    if (flags & FlagDy) PutSigned(in.mouse.y);
    if (flags & FlagWheel) PutSigned(in.mouse.z);
    if (flags & FlagButtons) PutBytes(stream, in.mouse.buttons, 4);
    if (changes) {
        // The count goes first because the list has no end mark. A key code fits one byte, as
        // there are 256 of them.
        PutVarint(changes);
        for (int k = 0; k < 256; ++k)
            if (in.keys[k] != last.keys[k]) {
                stream.push_back(static_cast<uint8_t>(k));
                stream.push_back(in.keys[k]);
            }
    }
    // Updated after the comparison above, so the next poll is measured against this one.
    std::memcpy(last.keys, in.keys, sizeof last.keys);
    std::memcpy(last.mouse.buttons, in.mouse.buttons, 4);
}

void DemoWriter::Poll(const DemoInput& in)
{
    // A failed read cannot share a pass record, so a waiting frame goes out alone, followed by the
    // special byte and a body with its own flag byte. The body is stored all the same, because the
    // following deltas build on it.
    if (!in.ok) {
        FlushFrame();
        stream.push_back(Head(KindSpecial, SpecialFailedPoll));
        PutBody(0, in, false, 0);
        return;
    }
    // The first poll of a frame uses up the waiting frame and saves a head byte; later polls in
    // that frame find nothing waiting and become KindPoll.
    if (framePending) {
        framePending = false;
        const bool withMs = pendingMs != lastMs;
        lastMs = pendingMs;
        PutBody(Head(KindPass, 0), in, withMs, pendingMs);
    } else {
        PutBody(Head(KindPoll, 0), in, false, 0);
    }
}

// Stores what changed since the previous checkpoint: a flag byte for the single values, then a
// counted list of changed objects. The fields follow in the order of their flag bits, which
// GetCheckpoint relies on.
void DemoWriter::Checkpoint(const DemoSnapshot& s)
{
    FlushFrame();
    const DemoSnapshot& o = lastSnapshot;
    uint8_t flags = 0;
    if (s.playerPosition != o.playerPosition) flags |= 1;
    if (s.health != o.health) flags |= 2;
    if (s.score != o.score) flags |= 4;
    if (s.objectCount != o.objectCount) flags |= 8;
    if (s.randomState != o.randomState) flags |= 16;
    stream.push_back(Head(KindSpecial, SpecialCheckpoint));
    PutVarint(s.second);
    stream.push_back(flags);
    if (flags & 1) PutU32(s.playerPosition);
    if (flags & 2) PutSigned(s.health);
    if (flags & 4) PutSigned(s.score);
    if (flags & 8) PutVarint(s.objectCount);
    if (flags & 16) PutU32(s.randomState);
    // Counted in a pass of its own, since the number has to precede the entries. Its condition
    // must agree with the mask below, or the reader would stop too early or too late.
    uint32_t changed = 0;
    for (int i = 0; i < s.objectCount; ++i)
        changed += s.life[i] != o.life[i] || s.position[i] != o.position[i] || s.action[i] != o.action[i];
    PutVarint(changed);
    for (int i = 0; i < s.objectCount; ++i) {
        // Bit 0 is life, bit 1 position, bit 2 action: an object whose life and action changed
        // gets mask 5 and no position.
        const uint8_t mask = static_cast<uint8_t>((s.life[i] != o.life[i]) | (s.position[i] != o.position[i]) << 1 |
                                                  (s.action[i] != o.action[i]) << 2);
        if (!mask) continue;
        PutVarint(static_cast<uint32_t>(i));
        stream.push_back(mask);
        if (mask & 1) PutVarint(s.life[i]);
        if (mask & 2) PutU32(s.position[i]);
        if (mask & 4) PutU32(s.action[i]);
    }
    lastSnapshot = s;
}

void DemoWriter::End(DemoEnd how, int32_t result)
{
    FlushFrame();
    stream.push_back(Head(KindSpecial, SpecialEnd));
    stream.push_back(static_cast<uint8_t>(how));
    PutSigned(result);
}

// Writes the fields in the order ParseHeader reads them; a change to one needs the same change in
// the other. The reserve is a hint and does not limit the size.
std::vector<uint8_t> DemoWriter::File() const
{
    std::vector<uint8_t> out;
    out.reserve(256 + header.checkpoint.size() + stream.size());
    PutBytes(out, DemoMagic, 4);
    Put(out, DemoVersion);
    // The settings go out as raw memory, so the layout of that struct is part of the format. The
    // fields after it are written singly, which keeps padding between them out of the file.
    PutBytes(out, &header.settings, sizeof header.settings);
    for (uint8_t v : {header.level, header.stage, header.difficulty, header.currentWeapon}) out.push_back(v);
    Put(out, header.shopBought);
    PutBytes(out, header.bestLevel, 3);
    // Two flags in one byte: bit 0 for fromCheckpoint, bit 1 for consoleOpen, so both set give 3.
    // Each has to be 0 or 1, as ParseHeader refuses a value above 3.
    out.push_back(static_cast<uint8_t>(header.fromCheckpoint | header.consoleOpen << 1));
    out.push_back(header.checkpointRestart);
    Put(out, header.randomState);
    Put(out, header.contentHash);
    Put(out, header.health);
    Put(out, header.startHealth);
    Put(out, header.stageStartScore);
    Put(out, header.stageStartClock);
    for (double v : header.startPosition) Put(out, v);
    Put(out, header.startYaw);
    Put(out, header.startPitch);
    Put(out, static_cast<uint32_t>(header.checkpoint.size()));
    PutBytes(out, header.checkpoint.data(), header.checkpoint.size());
    Put(out, static_cast<uint32_t>(stream.size()));
    PutBytes(out, stream.data(), stream.size());
    return out;
}

// ---- reading ---------------------------------------------------------------------------------

bool DemoReader::ParseHeader(const uint8_t* data, size_t size, size_t* streamAt, size_t* streamSize,
                             std::string* error)
{
    Reader r(data, size);
    char magic[4];
    uint16_t version = 0;
    // Magic and version come before the rest because the layout read below holds for this one
    // version.
    if (!r.Take(magic, 4) || std::memcmp(magic, DemoMagic, 4) != 0) {
        *error = "not a demo file (wrong magic)";
        return false;
    }
    if (!r.Read(&version)) {
        *error = "truncated";
        return false;
    }
    if (version != DemoVersion) {
        *error = Printf("version %llu, this game plays version %llu", version, DemoVersion);
        return false;
    }
    DemoHeader& h = header;
    uint32_t checkpointSize = 0, size32 = 0;
    r.Read(&h.settings);
    for (uint8_t* v : {&h.level, &h.stage, &h.difficulty, &h.currentWeapon}) r.Read(v);
    r.Read(&h.shopBought);
    r.Take(h.bestLevel, 3);
    uint8_t startFlags = 0;
    r.Read(&startFlags);
    h.fromCheckpoint = startFlags & 1;
    h.consoleOpen = (startFlags >> 1) & 1;
    r.Read(&h.checkpointRestart);
    r.Read(&h.randomState);
    r.Read(&h.contentHash);
    r.Read(&h.health);
    r.Read(&h.startHealth);
    r.Read(&h.stageStartScore);
    r.Read(&h.stageStartClock);
    for (double& v : h.startPosition) r.Read(&v);
    r.Read(&h.startYaw);
    r.Read(&h.startPitch);
    // Compared with the limit before the resize, so a damaged length cannot ask for a huge buffer.
    if (r.Read(&checkpointSize) && checkpointSize > MaxDemoCheckpoint) {
        *error = Printf("checkpoint of %llu bytes, at most %llu", checkpointSize, MaxDemoCheckpoint);
        return false;
    }
    // After a failed read the length means nothing, so nothing is allocated. The single reads
    // above are not checked one by one; Failed is asked for all of them here and below.
    h.checkpoint.resize(r.Failed() ? 0 : checkpointSize);
    r.Take(h.checkpoint.data(), h.checkpoint.size());
    r.Read(&size32);
    // The stream has to fill the rest of the file exactly: a larger size is a cut file, a smaller
    // one leaves bytes over.
    if (r.Failed() || size32 > r.Remaining()) {
        *error = "truncated";
        return false;
    }
    if (size32 < r.Remaining()) {
        *error = Printf("%llu bytes after the end", r.Remaining() - size32);
        return false;
    }
    // Written as two comparisons that must hold, so that a NaN fails as well. Yaw and pitch use
    // the same form, negated.
    bool positionOk = true;
    for (double v : h.startPosition) positionOk = positionOk && v > -1e7 && v < 1e7;
    // Levels run from 1 to 7, stages from 1 to 9, and the shop uses bits 0 to 11. Health may be 0,
    // but startHealth has to be at least 1.
    if (h.level < 1 || h.level > 7 || h.stage < 1 || h.stage > 9 || h.difficulty > 2 || h.currentWeapon > 4 ||
        h.shopBought >> 12 || startFlags > 3 || h.checkpointRestart > 1 || h.health < 0 || h.health > 255 ||
        h.startHealth < 1 || h.startHealth > 255 || !positionOk || !(h.startYaw > -1e4 && h.startYaw < 1e4) ||
        !(h.startPitch > -1e4 && h.startPitch < 1e4)) {
        *error = "header out of range";
        return false;
    }
    for (uint8_t b : h.bestLevel)
        if (b < 1 || b > 8) {
            *error = "header out of range";
            return false;
        }
    *streamAt = r.Position();
    *streamSize = size32;
    return true;
}

// A failure sticks: after it the other cursor reads fail too, until Rewind. Callers can therefore
// make several reads in a row and look at cursorFailed once.
bool DemoReader::GetByte(uint8_t* v)
{
    if (cursorFailed || cursor >= stream.size()) {
        cursorFailed = true;
        return false;
    }
    *v = stream[cursor++];
    return true;
}

// Undoes PutVarint: 0xAC 0x02 gives 44 | 2 << 7, which is 300. On failure *v keeps its old value.
bool DemoReader::GetVarint(uint32_t* v)
{
    uint32_t value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        uint8_t b = 0;
        if (!GetByte(&b)) return false;
        // The fifth byte has room for bits 28 to 31. A value above 0x0F would overflow or announce
        // a sixth byte, and both are refused.
        if (shift == 28 && b > 0x0F) break;          // past 32 bits
        value |= static_cast<uint32_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) {
            *v = value;
            return true;
        }
    }
    cursorFailed = true;
    return false;
}

bool DemoReader::GetSigned(int32_t* v)
{
    uint32_t u = 0;
    if (!GetVarint(&u)) return false;
    *v = UnZigZag(u);
    return true;
}

// Takes four whole bytes or none: with fewer left the cursor stays where it is and is marked
// failed.
bool DemoReader::GetU32(uint32_t* v)
{
    if (cursorFailed || stream.size() - cursor < 4) {
        cursorFailed = true;
        return false;
    }
    std::memcpy(v, stream.data() + cursor, 4);
    cursor += 4;
    return true;
}

// Applies one body to last, so keys and buttons without a change carry over. in and ms may be
// null, as Walk passes for what it does not need. A false return comes with a text in *error or
// with the cursor failed, and Walk tells the two apart.
bool DemoReader::GetBody(uint8_t head, DemoInput* in, bool frame, int32_t* ms, std::string* error)
{
    if ((head & FlagMs) && !frame) {
        *error = Printf("a poll with a frame time at byte %llu", cursor);
        return false;
    }
    if (head & FlagMs) {
        if (!GetSigned(&lastMs)) return false;
        // The varint is signed, so a damaged stream can give a negative time; both ends are
        // checked.
        if (lastMs < 0 || lastMs > MaxDemoFrameMs) {
            *error = Printf("frame time of %llu ms at pass %llu", static_cast<uint32_t>(lastMs), passes + 1);
            return false;
        }
    }
    if (ms) *ms = lastMs;
    DemoInput& l = last;
    // Movement belongs to a single read, so it restarts at zero, unlike the buttons and keys.
    l.mouse.x = l.mouse.y = l.mouse.z = 0;
    if (head & FlagDx) GetSigned(&l.mouse.x);
    if (head & FlagDy) GetSigned(&l.mouse.y);
    if (head & FlagWheel) GetSigned(&l.mouse.z);
    if (head & FlagButtons)
        for (uint8_t& b : l.mouse.buttons) GetByte(&b);
    if (head & FlagKeys) {
        uint32_t count = 0;
        if (!GetVarint(&count)) return false;
        // PutBody sets the key flag when there is at least one change, and 256 keys cannot give
        // more than 256.
        if (count == 0 || count > 256) {
            *error = Printf("more input than a pass holds (%llu key changes) at byte %llu", count, cursor);
            return false;
        }
        bool seen[256] = {};
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t code = 0, value = 0;
            if (!GetByte(&code) || !GetByte(&value)) return false;
            // A key may appear once and has to get a new value, as PutBody writes it; anything
            // else marks the record as damaged.
            if (seen[code] || value == l.keys[code]) {
                *error = Printf("more input than a pass holds (key %llu changed twice or not at all) at byte %llu", code, cursor);
                return false;
            }
            seen[code] = true;
            l.keys[code] = value;
        }
    }
    // Catches the mouse and button reads above, whose results were not looked at.
    if (cursorFailed) return false;
    if (in) {
        *in = l;
        in->ok = true;
    }
    return true;
}

// Applies the changes to running and then copies the full state to s, which may be null.
bool DemoReader::GetCheckpoint(DemoSnapshot* s, std::string* error)
{
    DemoSnapshot& r = running;
    uint32_t second = 0, count = 0;
    uint8_t flags = 0;
    if (!GetVarint(&second) || !GetByte(&flags)) return false;
    r.second = second;
    if (flags & 1) GetU32(&r.playerPosition);
    if (flags & 2) GetSigned(&r.health);
    if (flags & 4) GetSigned(&r.score);
    if (flags & 8) {
        uint32_t objects = 0;
        if (!GetVarint(&objects)) return false;
        // Tested before the cast to 16 bits and before the count is used as the bound for the
        // array indexes below.
        if (objects > DemoObjects) {
            *error = Printf("%llu objects in a checksum, at most %llu", objects, DemoObjects);
            return false;
        }
        r.objectCount = static_cast<uint16_t>(objects);
    }
    if (flags & 16) GetU32(&r.randomState);
    // The five known bits add up to 31, so a larger value holds a bit this reader does not know.
    if (flags > 31) {
        *error = Printf("bad checksum record at byte %llu", cursor);
        return false;
    }
    if (!GetVarint(&count)) return false;
    if (count > r.objectCount) {
        *error = Printf("%llu changed objects of %llu", count, r.objectCount);
        return false;
    }
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t index = 0;
        uint8_t mask = 0;
        if (!GetVarint(&index) || !GetByte(&mask)) return false;
        // The index is held against the count just updated, which is at most DemoObjects. A mask
        // of 0 is refused because Checkpoint skips unchanged objects.
        if (index >= r.objectCount || mask == 0 || mask > 7) {
            *error = Printf("object %llu of %llu in a checksum", index, r.objectCount);
            return false;
        }
        if (mask & 1) GetVarint(&r.life[index]);
        if (mask & 2) GetU32(&r.position[index]);
        if (mask & 4) GetU32(&r.action[index]);
    }
    if (cursorFailed) return false;
    if (s) *s = r;
    return true;
}

// Decodes the stream with the same functions playback uses and collects the totals and the end on
// the way. *error has to be empty on entry, since its text is what tells a broken rule from a cut
// stream.
bool DemoReader::Walk(std::string* error)
{
    Rewind();
    passes = 0;
    totalMs = 0;
    seconds = 0;
    int polls = 0;                                   // reads since the last frame
    bool ended = false;
    uint32_t nextSecond = 0;
    while (cursor < stream.size() && !ended) {
        uint8_t head = 0;
        GetByte(&head);
        const uint8_t kind = head >> 6;
        int32_t ms = 0;
        if (kind == KindPass || kind == KindFrame) {
            // A frame without a poll may carry its time and nothing else; the other flags describe
            // input.
            if (kind == KindFrame && (head & ~FlagMs & 0x3F)) {
                *error = Printf("bad frame record at byte %llu", cursor - 1);
                return false;
            }
            // Leaves the loop with *error empty when bytes ran out, which the checks below turn
            // into "truncated".
            if (!GetBody(kind == KindFrame ? (head & FlagMs) : head, nullptr, true, &ms, error)) break;
            ++passes;
            totalMs += static_cast<uint64_t>(ms);
            // A pass brings its first poll with it, so the count starts at 1; a bare frame starts
            // at 0.
            polls = kind == KindPass ? 1 : 0;
        } else if (kind == KindPoll || (kind == KindSpecial && (head & 0x3F) == SpecialFailedPoll)) {
            uint8_t body = head;
            if (kind == KindSpecial && !GetByte(&body)) break;
            // With a limit of 3, a pass may be followed by two more polls, and the next one is
            // refused.
            if (++polls > MaxDemoPollsPerPass) {
                *error = Printf("more input than a pass holds (%llu reads) at pass %llu", polls, passes);
                return false;
            }
            if (!GetBody(body & 0x3F, nullptr, false, nullptr, error)) break;
        } else if ((head & 0x3F) == SpecialCheckpoint) {
            DemoSnapshot s;
            if (!GetCheckpoint(&s, error)) break;
            // Checkpoints have to count 0, 1, 2 and so on without a gap.
            if (s.second != nextSecond) {
                *error = Printf("checksum of second %llu where %llu was due", s.second, nextSecond);
                return false;
            }
            ++nextSecond;
            seconds = s.second;
        } else if ((head & 0x3F) == SpecialEnd) {
            uint8_t how = 0;
            if (!GetByte(&how) || !GetSigned(&endResult)) break;
            if (how > 2) {
                *error = Printf("unknown end %llu", how);
                return false;
            }
            endKind = static_cast<DemoEnd>(how);
            // Ends the loop at the end record, so whatever lies behind it shows up as cursor !=
            // stream.size().
            ended = true;
        } else {
            *error = Printf("unknown record %llu at byte %llu", head, cursor - 1);
            return false;
        }
        if (!error->empty()) return false;
    }
    if (!error->empty()) return false;
    if (cursorFailed || !ended) {
        *error = "truncated";
        return false;
    }
    if (cursor != stream.size()) {
        *error = Printf("%llu bytes after the end record", stream.size() - cursor);
        return false;
    }
    if (nextSecond == 0) {
        *error = "no checksum";
        return false;
    }
    // Time has to move in a stream with frames. One without frames, stopped right at its start,
    // passes.
    if (passes > 0 && totalMs == 0) {
        *error = Printf("frame time of 0 ms in all %llu passes", passes);
        return false;
    }
    return true;
}

bool DemoReader::Load(const uint8_t* data, size_t size, std::string* error)
{
    error->clear();
    header = DemoHeader();
    stream.clear();
    if (size > MaxDemoBytes) {
        *error = Printf("%llu bytes, at most %llu", size, MaxDemoBytes);
        return false;
    }
    size_t at = 0, n = 0;
    if (!ParseHeader(data, size, &at, &n, error)) return false;
    // A copy, so the caller may free data after Load returns.
    stream.assign(data + at, data + at + n);
    // A stream that fails is dropped, and EndKind and the totals are of no use then.
    if (!Walk(error)) {
        stream.clear();
        return false;
    }
    // Walk leaves the cursor at the end and its deltas applied, so playback has to start from
    // blank values again.
    Rewind();
    return true;
}

void DemoReader::Rewind()
{
    cursor = 0;
    cursorFailed = false;
    pollWaiting = false;
    lastMs = 0;
    last = DemoInput();
    running = DemoSnapshot();
}

// Looks without moving the cursor. Once a pass has been taken the cursor stands inside its record,
// so pollWaiting has to answer before a byte there is mistaken for a head.
DemoRecord DemoReader::Next() const
{
    if (cursorFailed || cursor >= stream.size()) return DemoRecord::Damaged;
    if (pollWaiting) return DemoRecord::Poll;
    const uint8_t head = stream[cursor];
    switch (head >> 6) {
    case KindPass: return DemoRecord::Pass;
    case KindPoll: return DemoRecord::Poll;
    case KindFrame: return DemoRecord::FrameOnly;
    default: break;
    }
    switch (head & 0x3F) {
    case SpecialCheckpoint: return DemoRecord::Checkpoint;
    case SpecialFailedPoll: return DemoRecord::FailedPoll;
    case SpecialEnd: return DemoRecord::End;
    default: return DemoRecord::Damaged;
    }
}

// Takes the head and the time, which come first in the record, and leaves the input fields of a
// pass in place. Call it when Next gives Pass or FrameOnly, since the kind is not checked again.
int32_t DemoReader::TakeFrame(bool* withPoll)
{
    uint8_t head = 0;
    GetByte(&head);
    const bool pass = head >> 6 == KindPass;
    if (head & FlagMs) GetSigned(&lastMs);
    const int32_t ms = lastMs;
    if (pass) {
        // The input part of the record is read by TakePoll.
        pendingHead = head;
        pollWaiting = true;
    }
    *withPoll = pass;
    return ms;
}

bool DemoReader::TakePoll(DemoInput* in)
{
    std::string ignored;
    if (pollWaiting) {
        pollWaiting = false;
        // The time was read by TakeFrame already. With its flag still set, GetBody would refuse
        // the poll.
        return GetBody(pendingHead & ~FlagMs, in, false, nullptr, &ignored);
    }
    uint8_t head = 0;
    if (!GetByte(&head)) return false;
    const bool failed = head >> 6 == KindSpecial;
    // For a failed poll the first byte only names the record; the flags are in the second.
    if (failed && !GetByte(&head)) return false;
    if (!GetBody(head & 0x3F, in, false, nullptr, &ignored)) return false;
    // GetBody reports success for what it decodes, so a recorded failure is put back here. The
    // function itself still returns true.
    in->ok = !failed;
    return true;
}

// Each checkpoint builds on the one before, so skipping one would leave stale values in later
// results.
bool DemoReader::TakeCheckpoint(DemoSnapshot* s)
{
    std::string ignored;
    uint8_t head = 0;
    GetByte(&head);
    return GetCheckpoint(s, &ignored);
}

// Moves past the record and drops its values; Walk kept them for EndKind and EndResult.
void DemoReader::TakeEnd()
{
    uint8_t head = 0, how = 0;
    int32_t result = 0;
    GetByte(&head);
    GetByte(&how);
    GetSigned(&result);
}
