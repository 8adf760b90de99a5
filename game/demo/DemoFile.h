// The demo file: a header with everything a level start needs (settings, level, stage, difficulty,
// the shop's bought items, the open levels, the random generator, the content hash and the stage's
// checkpoint), then one stream of records, per pass the frame's milliseconds and the input the
// loop read, delta-coded, with a checksum of the game state every second of play.
//
// Little-endian. Stream records start with one byte: kind in bits 6-7, flags in bits 0-5.
//   kind 0  a pass: its frame time and its first poll      kind 2  a frame without a poll
//   kind 1  a further poll in the same pass                  kind 3  special, bits 0-5 say which:
//           0 state checksum, 1 a failed poll (a poll body follows), 2 the end
// Frame and poll flags: 0 ms follows (else as the last frame), 1 dx, 2 dy, 3 wheel (zigzag
// varints, else 0), 4 the four button bytes follow (else as last), 5 key changes follow
// (a varint count, then code and new byte per change).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/core/Settings.h"
#include "platform/input/Input.h"

constexpr char     DemoMagic[4]        = {'T', 'R', 'V', 'D'};
constexpr uint16_t DemoVersion         = 1;
constexpr size_t   MaxDemoBytes        = 16u << 20;   // about 15 hours of play
constexpr uint32_t MaxDemoCheckpoint   = 128u << 10;  // larger than any object state file
constexpr int32_t  MaxDemoFrameMs      = 60000;       // a frame longer than a minute is damage
constexpr int      MaxDemoPollsPerPass = 3;           // the pass's own poll and a stage change's two
constexpr int      DemoObjects         = 150;

// The game state a checksum covers, one value per part, so a difference can be named.
struct DemoSnapshot {
    uint32_t second = 0;                             // of play when it was taken
    uint32_t playerPosition = 0;                     // hash of the eye point
    int32_t  health = 0;
    int32_t  score = 0;
    uint32_t randomState = 0;                        // the generator's
    uint16_t objectCount = 0;
    uint32_t life[DemoObjects] = {};
    uint32_t position[DemoObjects] = {};             // hash of the base point
    uint32_t action[DemoObjects] = {};               // hash of event, action, key and action time
};

// The first part where b differs from a ("object 4 position"); empty when they agree.
std::string SnapshotDifference(const DemoSnapshot& recorded, const DemoSnapshot& now);

struct DemoHeader {
    Settings settings = {};
    uint8_t  level = 1, stage = 1, difficulty = 1, currentWeapon = 0;
    uint16_t shopBought = 0;                         // bit k: shop item k bought
    uint8_t  bestLevel[3] = {1, 1, 1};               // open levels by difficulty
    uint8_t  fromCheckpoint = 0;                     // 1: started in play, restarted from the checkpoint
    uint8_t  consoleOpen = 0;                        // the console was open at the start
    uint8_t  checkpointRestart = 0;
    uint32_t randomState = 1;
    uint64_t contentHash = 0;
    int32_t  health = 100, startHealth = 100, stageStartScore = 0;
    uint32_t stageStartClock = 0;
    double   startPosition[3] = {};
    double   startYaw = 0, startPitch = 0;
    std::vector<uint8_t> checkpoint;                 // data\save.dat as the stage began
};

// One input read as the loop saw it.
struct DemoInput {
    uint8_t           keys[256] = {};
    input::MouseState mouse = {};
    bool              ok = true;                     // the read succeeded
};

enum class DemoEnd : uint8_t { Stopped = 0, LevelCompleted = 1, GameLeft = 2 };

// Appends records; the buffer is reserved at the start so a pass does not allocate.
class DemoWriter {
public:
    void Begin(const DemoHeader& header);            // clears, reserves, remembers the header
    void Frame(int32_t ms);                          // a frame began; its record waits for the first poll
    void Poll(const DemoInput& in);                  // the input of a read
    void Checkpoint(const DemoSnapshot& s);          // delta against the last checkpoint
    void End(DemoEnd how, int32_t result);           // flushes a waiting frame, then the end record
    std::vector<uint8_t> File() const;               // header and stream, ready to write

    size_t StreamBytes() const { return stream.size(); }

private:
    void FlushFrame();
    void PutVarint(uint32_t v);
    void PutSigned(int32_t v);
    void PutU32(uint32_t v);
    void PutBody(uint8_t head, const DemoInput& in, bool withMs, int32_t ms);

    DemoHeader           header;
    std::vector<uint8_t> stream;
    bool                 framePending = false;
    int32_t              pendingMs = 0;
    int32_t              lastMs = 0;
    DemoInput            last;
    DemoSnapshot         lastSnapshot;
};

// What the next record of a stream is.
enum class DemoRecord : uint8_t { Pass, Poll, FrameOnly, Checkpoint, FailedPoll, End, Damaged };

// A whole demo file checked at load and then read record by record. Every read is bounded.
class DemoReader {
public:
    // Parses the header and walks the whole stream once; false with the reason in *error (the
    // row's text after "demo NAME: "), nothing kept.
    bool Load(const uint8_t* data, size_t size, std::string* error);

    const DemoHeader& Header() const { return header; }
    uint32_t Passes() const  { return passes; }      // frames in the stream
    uint64_t TotalMs() const { return totalMs; }     // their milliseconds
    uint32_t Seconds() const { return seconds; }     // checkpoints after the first
    size_t   StreamBytes() const { return stream.size(); }
    DemoEnd  EndKind() const { return endKind; }
    int32_t  EndResult() const { return endResult; }

    void       Rewind();                             // back to the first record
    DemoRecord Next() const;                         // the kind of the record at the cursor
    int32_t    TakeFrame(bool* withPoll);            // a Pass or FrameOnly record: its ms; a Pass keeps its poll
    bool       TakePoll(DemoInput* in);              // the poll of a Pass just taken, or a Poll / FailedPoll record
    bool       TakeCheckpoint(DemoSnapshot* s);      // the next checkpoint, applied to the running one
    void       TakeEnd();

private:
    bool ParseHeader(const uint8_t* data, size_t size, size_t* streamAt, size_t* streamSize, std::string* error);
    bool Walk(std::string* error);                   // the whole stream once, checking every limit

    // Cursor reads over the stream; each fails the cursor instead of reading past the end.
    bool GetByte(uint8_t* v);
    bool GetVarint(uint32_t* v);
    bool GetSigned(int32_t* v);
    bool GetU32(uint32_t* v);
    bool GetBody(uint8_t head, DemoInput* in, bool frame, int32_t* ms, std::string* error);
    bool GetCheckpoint(DemoSnapshot* s, std::string* error);

    DemoHeader           header;
    std::vector<uint8_t> stream;
    size_t               cursor = 0;
    bool                 cursorFailed = false;
    bool                 pollWaiting = false;        // a Pass was taken; its poll is next
    uint8_t              pendingHead = 0;            // that Pass's flags
    int32_t              lastMs = 0;
    DemoInput            last;
    DemoSnapshot         running;
    uint32_t             passes = 0;
    uint64_t             totalMs = 0;
    uint32_t             seconds = 0;
    DemoEnd              endKind = DemoEnd::Stopped;
    int32_t              endResult = 0;
};

// 64-bit FNV-1a.
uint64_t DemoHash(const void* data, size_t size, uint64_t h = 14695981039346656037ull);
