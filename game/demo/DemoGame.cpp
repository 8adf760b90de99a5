// Recording and playback in the game: where they start and end, the frame times and input reads
// on the way, and the state checksums they compare.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "game/core/Log.h"
#include "game/core/Random.h"
#include "game/objects/Damage.h"
#include "game/shell/Game.h"
#include "game/ui/Menu.h"
#include "platform/system/System.h"

namespace {

constexpr int32_t  FadeMs = 500;
// 16 MiB less 256 KiB. The checkpoint takes up to 128 KiB of that room, and the rest covers the
// fixed header fields and the records still written after the limit is noticed.
constexpr size_t   StreamFullBytes = MaxDemoBytes - (256u << 10);   // room left for the header
constexpr const char* CheckpointName = "data\\save.dat";

// A mode number is a base from 0 to 19 plus 20 for each phase: 47 is base 7 in phase 2.
int ModeBase(uint8_t mode)  { return mode % 20; }
int ModePhase(uint8_t mode) { return mode / 20; }

// Folds the upper half into the lower, so all 64 bits of the hash have a say in the 32 that are
// kept.
uint32_t Hash32(const void* data, size_t size)
{
    const uint64_t h = DemoHash(data, size);
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// False means the file could not be opened; a file that is too large still returns true. The
// limits used here are multiples of the 16384-byte chunk, so such a file ends up as limit + 1
// bytes. A new limit should keep to that, as callers compare the size with it.
bool ReadBounded(const char* path, size_t limit, std::vector<uint8_t>* out)
{
    out->clear();
    FILE* file = sys::OpenFile(path, "rb");
    if (!file) return false;
    uint8_t chunk[16384];
    size_t n = 0;
    bool fits = true;
    while (fits && (n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        // Tested before the append, so the buffer does not take in the chunk that crosses the
        // limit.
        fits = out->size() + n <= limit;
        if (fits) out->insert(out->end(), chunk, chunk + n);
    }
    std::fclose(file);
    if (!fits) out->push_back(0);                    // one past the limit: the caller sees it is too large
    return true;
}

// Bit k stands for item k: items 0 and 3 bought give 9. ParseHeader refuses a file with bit 12 or
// higher set.
uint16_t ShopBits(const Game& g)
{
    uint16_t bits = 0;
    for (int k = 0; k < ShopItems; ++k)
        if (g.menu.shop[k].bought) bits = static_cast<uint16_t>(bits | 1u << k);
    return bits;
}

// The reverse of ShopBits. It writes bought for each item, so one missing from bits is taken away.
void SetShopBits(Game& g, uint16_t bits)
{
    for (int k = 0; k < ShopItems; ++k) g.menu.shop[k].bought = (bits >> k) & 1;
}

// The recorded settings where they can change play; the screen, logging and safe mode stay the
// player's, and a sound or music the player forbade stays forbidden.
void ApplyRecordedSettings(const Settings& recorded)
{
    // Takes the recording's settings whole and then puts the player's own back one by one. A field
    // added to Settings therefore follows the recording unless it is listed here.
    const Settings own = gSettings;
    gSettings = recorded;
    gSettings.width = own.width;
    gSettings.height = own.height;
    gSettings.windowed = own.windowed;
    gSettings.vsync = own.vsync;
    gSettings.hwvertex = own.hwvertex;
    gSettings.fsaa = own.fsaa;
    gSettings.colors = own.colors;
    gSettings.logging = own.logging;
    gSettings.safemode = own.safemode;
    gSettings.textures = own.textures;
    // Works in one direction: the player's 255 wins over the recording, while a recorded 255 stays
    // even if the player allows sound.
    if (own.sound == 255) gSettings.sound = 255;
    if (own.music == 255) gSettings.music = 255;
}

// What may differ between two starts of the same level and does not come from a level file.
void ResetTransients(Game& g)
{
    // Recording and playback both call this just before the level is set up. A value left out here
    // would carry over from whatever was played before and could differ between the two.
    g.animationClock = 0;
    g.whiteFlash = g.redFlash = 0;
    g.fireTimer = 0;
    g.recoil = 0;
    g.combat.killTimer = KillTimerIdle;
    g.combat.comboCounter = 0;
    g.hudMessage[0] = '\0';
    g.hudMessageTimer = 2400;
    g.walkTime = 0;
    g.airborne = false;
    g.consoleInput[0] = '\0';
    // Emitter slots and particle write positions from the start, as on a fresh game; a level
    // start finishes the effects but keeps where the last ones were.
    for (Emitter& e : g.effects.emitters) e = Emitter();
    g.effects.usedEmitters = 0;
    for (auto& layer : g.effects.particles)
        for (Particle& p : layer) {
            p = Particle();
            // A blank particle is marked as finished, so a cleared slot does not count as a
            // newborn one.
            p.age = uint16_t(FinishedAge);
        }
    std::memset(g.effects.writePosition, 0, sizeof g.effects.writePosition);
}

} // namespace

// Accepts names that can become a file name directly: no dots, slashes or spaces, so the path
// stays inside demos. Null and empty names are refused.
bool DemoNameValid(const char* name)
{
    if (!name) return false;
    const size_t n = std::strlen(name);
    // Leaves one byte of DemoNameBytes for the terminating zero.
    if (n == 0 || n >= DemoNameBytes) return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = name[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// One number for the game data, so that a demo is not played on other maps or objects. It reads
// the listed files in full at each call, and their order is part of the result.
uint64_t CampaignContentHash()
{
    uint64_t h = DemoHash(nullptr, 0);
    std::vector<uint8_t> bytes;
    auto add = [&](const char* name) {
        // A file that cannot be opened adds nothing, not even its name, so stages that do not
        // exist need no special case.
        if (!ReadBounded(name, 256u << 20, &bytes)) return;
        // The name with its zero and the size go in ahead of the content. Without them, bytes
        // moved from the end of one file to the start of the next would give the same hash.
        h = DemoHash(name, std::strlen(name) + 1, h);
        const uint64_t size = bytes.size();
        h = DemoHash(&size, sizeof size, h);
        h = DemoHash(bytes.data(), bytes.size(), h);
    };
    for (const char* pak : {"data\\data.pak", "data\\objects.pak", "data\\sounds.pak", "data\\textures.pak"}) add(pak);
    char name[40];
    for (int level = 1; level <= 7; ++level)
        for (int stage = 1; stage <= 9; ++stage)
            for (const char* part : {"map", "lightmap", "bsp", "pvs", "lights"}) {
                // Level 2 stage 5 gives maps\25map.dat, then the lightmap and the other parts.
                std::snprintf(name, sizeof name, "maps\\%d%d%s.dat", level, stage, part);
                add(name);
            }
    return h;
}

// Reduces the state to one number per part. Positions are hashed from their exact float bits, so
// the smallest deviation counts as a difference.
DemoSnapshot Game::TakeDemoSnapshot(uint32_t second) const
{
    DemoSnapshot s;
    s.second = second;
    s.playerPosition = Hash32(position, sizeof position);
    s.health = health;
    s.score = score;
    s.randomState = RandomState();
    // Objects past DemoObjects are left out of the comparison, as the arrays of the snapshot end
    // there.
    s.objectCount = objects.objectCount < DemoObjects ? objects.objectCount : DemoObjects;
    for (int i = 0; i < s.objectCount; ++i) {
        const ObjectInstance& o = objects.objects[i];
        s.life[i] = o.life;
        const float at[3] = {o.x, o.y, o.z};
        s.position[i] = Hash32(at, sizeof at);
        // The first four bytes are set here and the rest start as zero, so the two unused ones at
        // the end hash the same each time. Heading and alertTimer are included, which means a
        // difference in them is reported as the object's action too.
        uint8_t act[16] = {o.eventNumber, o.action, o.currentKey, o.atKey};
        std::memcpy(act + 4, &o.actionElapsed, 2);
        std::memcpy(act + 6, &o.actionDuration, 2);
        std::memcpy(act + 8, &o.heading, 4);
        std::memcpy(act + 12, &o.alertTimer, 2);
        s.action[i] = Hash32(act, sizeof act);
    }
    return s;
}


// ---- recording -------------------------------------------------------------------------------

namespace {

// One frame of the start's state, 0 ms long: what the last frame left for the next pass (the
// camera's view, the objects seen) is then the same in the recording and in its playback.
void DrawStartFrame(Game& g)
{
    g.frameClock.frameTime = 0;
    g.RenderFrame();
}

void BeginRecording(Game& g, bool fromCheckpoint)
{
    DemoState& d = g.demo;
    // Drawn before anything is stored, and BeginPlayback does the same, so whatever drawing
    // changes is part of the first checksum on both sides.
    DrawStartFrame(g);
    DemoHeader h;
    h.settings = gSettings;
    h.level = static_cast<uint8_t>(g.level);
    h.stage = static_cast<uint8_t>(g.stage);
    h.difficulty = static_cast<uint8_t>(g.difficulty);
    h.currentWeapon = g.currentWeapon;
    h.shopBought = ShopBits(g);
    std::memcpy(h.bestLevel, g.scores.bestLevel, 3);
    h.fromCheckpoint = fromCheckpoint;
    h.consoleOpen = g.consoleOpen;
    h.checkpointRestart = g.checkpointRestart;
    // The generator's state from before the level was set up, not the present one. Playback seeds
    // with it ahead of the same setup and so repeats the draws made there.
    h.randomState = d.startRandom;
    h.contentHash = CampaignContentHash();
    h.health = g.health;
    h.startHealth = g.startHealth;
    h.stageStartScore = g.stageStartScore;
    h.stageStartClock = g.stageStartClock;
    for (int i = 0; i < 3; ++i) h.startPosition[i] = g.startPosition[i];
    h.startYaw = g.startYaw;
    h.startPitch = g.startPitch;
    // An unreadable file leaves the checkpoint empty, and so does one past the limit, caught on
    // the next line. StartPlaybackInPlay then leaves the save file alone.
    if (fromCheckpoint && !ReadBounded(CheckpointName, MaxDemoCheckpoint, &h.checkpoint)) h.checkpoint.clear();
    if (h.checkpoint.size() > MaxDemoCheckpoint) h.checkpoint.clear();
    // Begin clears the stream, so it has to come before the first checkpoint.
    d.writer.Begin(h);
    g.audio.lastTrack = g.level;                     // the M key's draws as at a level start with music on
    d.ms = 0;
    // Second 0 is the start itself. The reader refuses a stream without it, because checkpoints
    // have to count up from 0.
    d.writer.Checkpoint(g.TakeDemoSnapshot(0));
    d.nextSecond = 1;
    d.mode = DemoMode::Recording;
    LogInfo("demo %s: recording level %d stage %d", d.name, g.level, g.stage);
    ConsolePrint("recording demo %s", d.name);
}

// Closes the recording with one more checkpoint and the end record. Stopped at 3.4 s, the stream
// has seconds 0 to 3, and the final state goes in as second 4, which is also the length shown.
void WriteRecording(Game& g, DemoEnd how, int32_t result)
{
    DemoState& d = g.demo;
    d.writer.Checkpoint(g.TakeDemoSnapshot(d.nextSecond));
    d.writer.End(how, result);
    // Off before the file is written: if the write fails, the recording is over all the same and
    // its bytes are dropped.
    d.mode = DemoMode::Off;
    std::error_code ec;
    // The result is not looked at, since a missing directory shows up as a failed write below.
    std::filesystem::create_directories(sys::ResolvePath("demos"), ec);
    const std::vector<uint8_t> bytes = d.writer.File();
    if (!sys::WriteFileAtomic(d.path.c_str(), bytes.data(), bytes.size())) {
        LogError("demo %s: cannot be written to %s", d.name, d.path.c_str());
        ConsolePrint("demo %s not written", d.name);
        return;
    }
    LogInfo("demo %s: written, %u s, %u bytes", d.name, d.nextSecond, static_cast<unsigned>(bytes.size()));
    ConsolePrint("demo %s written (%u s)", d.name, d.nextSecond);
}

// The stage again from its checkpoint, as a death restarts it, in a steady play mode.
void RestartStage(Game& g)
{
    g.mode = 0;
    g.nextMode = 0;
    ResetTransients(g);
    // Taken after the reset and before InitLevel, the same point at which StartPlaybackInPlay
    // seeds the generator. Moving either one would let the two runs draw different numbers.
    g.demo.startRandom = RandomState();
    g.InitLevel();
    g.RestoreCheckpoint();
}

// ---- playback --------------------------------------------------------------------------------

bool SameScreen(const Settings& a, const Settings& b)
{
    return a.width == b.width && a.height == b.height && a.windowed == b.windowed && a.vsync == b.vsync &&
           a.fsaa == b.fsaa && a.colors == b.colors;
}

// The player's screen again after console commands of the demo changed it: torv.cfg and the
// sizes as they were, then the device reset as the console's resolution change does it.
void RestoreScreen(Game& g, const Settings& played)
{
    DemoState& d = g.demo;
    // 0 stands for "no pixel size set", as PlayDemo saved it. This has to be worked out before
    // SetScreenPixels below overwrites the present size.
    const bool pixelsMoved = (ScreenPixelsSet() ? StoredScreenWidth() : 0) != d.savedPixels[0] ||
                             (ScreenPixelsSet() ? StoredScreenHeight() : 0) != d.savedPixels[1];
    SetRecordScreenSize(d.savedRecordSize[0], d.savedRecordSize[1]);
    // Compared first, so the configuration file is not rewritten when the demo left it as it was.
    if (g.config.lines != d.savedConfig.lines || g.config.resolution != d.savedConfig.resolution ||
        g.config.width != d.savedConfig.width || g.config.height != d.savedConfig.height) {
        g.config.resolution = d.savedConfig.resolution;
        g.config.width = d.savedConfig.width;
        g.config.height = d.savedConfig.height;
        g.config.lines = d.savedConfig.lines;
        SaveTorvConfig(TorvConfigFileName, g.config);
    }
    // gSettings holds the player's values again by now, and played is what the demo ended with. If
    // they agree and the pixels did not move, the device reset is spared.
    if (!pixelsMoved && SameScreen(played, gSettings)) return;
    SetScreenPixels(d.savedPixels[0], d.savedPixels[1]);
    // The sizes and the window go first, then the present parameters, the device and at last the
    // panels, each step working with what the one before has set.
    if (g.window && gSettings.windowed) g.window->SetClientSize(StoredScreenWidth(), StoredScreenHeight());
    g.BuildPresentParams();
    if (g.device) g.RestoreDevice();
    g.LayoutScreenPanels();
}

// Gives back what PlayDemo took over. It is needed after a playback and also when an armed one is
// cancelled, since PlayDemo changes the settings at arming.
void RestorePlayer(Game& g)
{
    DemoState& d = g.demo;
    const Settings played = gSettings;
    // Put back first, because the effects check and RestoreScreen take gSettings as the state to
    // reach.
    gSettings = d.savedSettings;
    if (gSettings.effects != played.effects) {
        if (gSettings.effects) g.LoadEffects();
        else g.ReleaseEffects();
    }
    RestoreScreen(g, played);
    g.scores = d.savedScores;
    g.level = d.savedLevel;
    g.difficulty = d.savedDifficulty;
    g.LoadWeapons();
    SetShopBits(g, d.savedShop);
    g.cheatUsed = d.savedCheat;
}

// InSync is the one value that sets d.inSync, and OutOfSync the one logged as an error; Stopped
// does neither.
enum class Outcome : uint8_t { InSync, Stopped, OutOfSync };

// Ends a playback with its row (an error row when it went out of sync); leave: out of play to the
// level selection.
void EndPlayback(Game& g, const std::string& text, Outcome outcome, bool leave)
{
    DemoState& d = g.demo;
    const bool inSync = outcome == Outcome::InSync;
    if (outcome == Outcome::OutOfSync) LogError("demo %s: %s", d.name, text.c_str());
    else LogInfo("demo %s: %s", d.name, text.c_str());
    // Passed as an argument and not as the format, so a % in the text does no harm.
    ConsolePrint("%s", text.c_str());
    // Set before the rest, which is also what ends the loop in PlaySpecials.
    d.mode = DemoMode::Off;
    d.finished = true;
    d.inSync = inSync;
    d.report = text;
    RestorePlayer(g);
    // The mode is changed from play only, bases 0 and 9; in other modes the game stays where it
    // is.
    if (!leave || (ModeBase(g.mode) != 0 && ModeBase(g.mode) != 9)) return;
    // In phase 2 a mode change is already under way, so only its target is swapped. Phase 1 is
    // first brought to the steady mode, 29 to 9 for instance, and then asked to change.
    if (ModePhase(g.mode) == 2) {
        g.nextMode = 5;
        return;
    }
    if (ModePhase(g.mode) == 1) g.mode = static_cast<uint8_t>(g.mode - 20);
    g.RequestMode(5);
}

std::string OutOfSync(uint32_t second, const std::string& what)
{
    return "out of sync at " + std::to_string(second) + " s: " + what;
}

// Whole seconds, rounded down: 12999 ms is second 12.
uint32_t PlayedSecond(const Game& g) { return static_cast<uint32_t>(g.demo.ms / 1000); }

// Checksums and the end where the stream has them now. atLevelEnd: the summary is due, with result.
void PlaySpecials(Game& g, bool atLevelEnd, int32_t result)
{
    DemoState& d = g.demo;
    // Several such records can follow one another, as the last checkpoint and the end do, so it
    // goes on until a frame or poll is next or the playback has ended.
    while (d.mode == DemoMode::Playing) {
        const DemoRecord next = d.reader.Next();
        if (next == DemoRecord::Checkpoint) {
            DemoSnapshot recorded;
            d.reader.TakeCheckpoint(&recorded);
            // The snapshot is labelled with the recorded second; the comparison leaves that field
            // out and looks at the state alone.
            const std::string diff = SnapshotDifference(recorded, g.TakeDemoSnapshot(recorded.second));
            if (diff.empty()) ++d.checked;
            else EndPlayback(g, OutOfSync(recorded.second, diff), Outcome::OutOfSync, !atLevelEnd);
        } else if (next == DemoRecord::End) {
            const bool levelEnd = d.reader.EndKind() == DemoEnd::LevelCompleted;
            d.reader.TakeEnd();
            const uint32_t seconds = d.reader.Seconds();
            // Recording and game have to agree on whether the level is finished. If one has ended
            // it and the other has not, that is a difference even when the checksums matched.
            if (levelEnd != atLevelEnd)
                EndPlayback(g, OutOfSync(seconds, levelEnd ? "the level goes on" : "the level ended"), Outcome::OutOfSync, !atLevelEnd);
            else if (levelEnd && result != d.reader.EndResult())
                EndPlayback(g, OutOfSync(seconds, "level result " + std::to_string(result) + ", recorded " +
                                                      std::to_string(d.reader.EndResult())), Outcome::OutOfSync, false);
            else if (levelEnd)
                EndPlayback(g, "in sync to its end (" + std::to_string(seconds) + " s, level result " +
                                   std::to_string(result) + ")", Outcome::InSync, false);
            else
                EndPlayback(g, "in sync to its end (" + std::to_string(seconds) + " s)", Outcome::InSync, true);
        } else {
            // At the end of a level no frame or input may be left. Otherwise the record stays in
            // place for DemoFrameTime or Tapped to take.
            if (atLevelEnd) EndPlayback(g, OutOfSync(PlayedSecond(g), "the level ended"), Outcome::OutOfSync, false);
            return;
        }
    }
}

// The recorded start in play: the level and stage loaded as the recording had them, the stage
// restarted from the recorded checkpoint.
void StartPlaybackInPlay(Game& g)
{
    DemoState& d = g.demo;
    const DemoHeader& h = d.reader.Header();
    g.mode = 0;
    g.nextMode = 0;
    g.DeleteLevelMap();
    g.lights.loaded = false;
    g.ReleaseObjects(false);
    // Starts at stage 1 and moves up: for a recording from stage 3 the loop below runs twice,
    // loading stages 2 and 3.
    g.stage = 1;
    g.InitLevel();
    while (g.stage < h.stage) {
        g.DeleteLevelMap();
        ++g.stage;
        g.LoadCurrentMap();
        g.LoadLights();
        g.LoadLevelObjects();
    }
    // Set after the loading above, so start values written there do not replace the recorded ones.
    for (int i = 0; i < 3; ++i) g.startPosition[i] = h.startPosition[i];
    g.startYaw = h.startYaw;
    g.startPitch = h.startPitch;
    g.stageStartScore = h.stageStartScore;
    g.stageStartClock = h.stageStartClock;
    g.startHealth = h.startHealth;
    // The recorded checkpoint goes to the same file BeginRecording read it from. checkpointSaved
    // is set only if the write worked.
    if (!h.checkpoint.empty() && sys::WriteFileAtomic(CheckpointName, h.checkpoint.data(), h.checkpoint.size()))
        g.objects.checkpointSaved = true;
    // From here the steps are those of RestartStage in the same order: reset, random state,
    // InitLevel, RestoreCheckpoint. The first checksum depends on that.
    ResetTransients(g);
    SeedRandom(h.randomState);
    g.InitLevel();
    g.RestoreCheckpoint();
    g.mode = 0;
    g.nextMode = 0;
}

void BeginPlayback(Game& g)
{
    DemoState& d = g.demo;
    DrawStartFrame(g);
    const DemoHeader& h = d.reader.Header();
    // Put in place after the level setup and before the first checksum, which already compares
    // health.
    g.checkpointRestart = h.checkpointRestart;
    g.consoleOpen = h.consoleOpen;
    g.health = h.health;
    g.audio.lastTrack = g.level;                     // whether or not music plays here
    d.ms = 0;
    // PlaySpecials does nothing in another mode, so this has to come before it.
    d.mode = DemoMode::Playing;
    PlaySpecials(g, false, 0);                       // the start's own checksum
}

} // namespace

// Only arms the recording, which begins at the next frame or the next level start. A wrong name or
// a demo being played refuses it and leaves the state as it was.
bool Game::RecordDemo(const char* name)
{
    if (!DemoNameValid(name)) {
        LogWarning("demo name %s refused: 1-40 letters, digits, - or _", name ? name : "");
        ConsolePrint("demo name: letters and digits");
        return false;
    }
    if (demo.mode == DemoMode::Playing || demo.mode == DemoMode::PlayArmed) {
        ConsolePrint("a demo is playing");
        return false;
    }
    // A running recording is finished first, while demo.name and demo.path still belong to it.
    if (demo.mode == DemoMode::Recording) WriteRecording(*this, DemoEnd::Stopped, score);
    std::snprintf(demo.name, sizeof demo.name, "%s", name);
    demo.path = std::string("demos\\") + name + ".dem";
    if (input) input->tap = &demo;
    // In play with a map loaded the stage is restarted at the next frame. During a change of mode
    // or in a menu the recording waits for a level start instead.
    demo.startAtFrame = ModeBase(mode) == 0 && ModePhase(mode) != 2 && levelMap;
    demo.mode = DemoMode::RecordArmed;
    if (!demo.startAtFrame) ConsolePrint("demo %s records from the next level", demo.name);
    return true;
}

void Game::StopDemo()
{
    switch (demo.mode) {
    case DemoMode::Recording:
        WriteRecording(*this, DemoEnd::Stopped, score);
        break;
    case DemoMode::Playing:
        // The recording's own end may be due at this very moment. It then counts as in sync, and
        // the stop below does not apply.
        PlaySpecials(*this, false, 0);
        if (demo.mode == DemoMode::Playing) EndPlayback(*this, "stopped at " + std::to_string(PlayedSecond(*this)) + " s", Outcome::Stopped, true);
        break;
    case DemoMode::RecordArmed:
    case DemoMode::PlayArmed:
        // An armed recording has changed no settings, so there is nothing to give back in that
        // case.
        if (demo.mode == DemoMode::PlayArmed) RestorePlayer(*this);
        demo.mode = DemoMode::Off;
        ConsolePrint("demo %s cancelled", demo.name);
        break;
    case DemoMode::Off:
        ConsolePrint("no demo");
        break;
    }
}

bool Game::PlayDemoNamed(const char* name)
{
    if (!DemoNameValid(name)) {
        LogWarning("demo name %s refused: 1-40 letters, digits, - or _", name ? name : "");
        ConsolePrint("demo name: letters and digits");
        return false;
    }
    return PlayDemo((std::string("demos\\") + name + ".dem").c_str(), name);
}

bool Game::PlayNewestDemo()
{
    // With an error code the directory calls do not throw, and a missing demos directory ends up
    // as "none in demos".
    std::error_code ec;
    std::filesystem::directory_iterator it(sys::ResolvePath("demos"), ec), end;
    std::string newest;
    std::filesystem::file_time_type newestTime{};
    for (; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path& p = it->path();
        const std::string stem = p.stem().string();
        if (p.extension() != ".dem" || !DemoNameValid(stem.c_str()) || !it->is_regular_file(ec)) continue;
        const auto time = it->last_write_time(ec);
        // Equal times are settled by the larger name, so the choice does not depend on the order
        // in which the directory lists its files.
        if (newest.empty() || time > newestTime || (time == newestTime && stem > newest)) {
            newest = stem;
            newestTime = time;
        }
    }
    if (newest.empty()) {
        LogInfo("demo: none in demos");
        return false;
    }
    return PlayDemoNamed(newest.c_str());
}

// Runs its checks before it touches the game, so a refused demo leaves a report and nothing else.
// After them it saves the player's state, puts the recorded one in place and arms the playback.
bool Game::PlayDemo(const char* path, const char* name)
{
    auto refuse = [&](const std::string& why) {
        LogError("demo %s refused: %s", name, why.c_str());
        ConsolePrint("demo refused: %s", why.c_str());
        demo.finished = true;
        demo.inSync = false;
        demo.report = "refused: " + why;
        return false;
    };
    if (demo.mode == DemoMode::Recording || demo.mode == DemoMode::Playing) {
        ConsolePrint("a demo is running");
        return false;
    }
    std::vector<uint8_t> bytes;
    // A file over the limit is not refused here; it arrives one byte too long, and Load names the
    // size.
    if (!ReadBounded(path, MaxDemoBytes, &bytes)) return refuse(std::string("cannot open ") + path);
    std::string error;
    // Loaded into a local reader, so the one in demo stays as it is until the file has passed.
    DemoReader reader;
    if (!reader.Load(bytes.data(), bytes.size(), &error)) return refuse(error);
    const uint64_t here = CampaignContentHash();
    if (reader.Header().contentHash != here) {
        char why[96];
        std::snprintf(why, sizeof why, "made on other data (content %016llx, here %016llx)",
                      static_cast<unsigned long long>(reader.Header().contentHash), static_cast<unsigned long long>(here));
        return refuse(why);
    }

    std::snprintf(demo.name, sizeof demo.name, "%.40s", name);
    demo.path = path;
    demo.reader = std::move(reader);
    // Everything saved from here on has to be read before ApplyRecordedSettings and the lines
    // after it overwrite it.
    demo.savedSettings = gSettings;
    demo.savedScores = scores;
    demo.savedLevel = level;
    demo.savedDifficulty = difficulty;
    demo.savedShop = ShopBits(*this);
    demo.savedCheat = cheatUsed;
    demo.savedConfig = config;
    demo.savedPixels[0] = ScreenPixelsSet() ? StoredScreenWidth() : 0;
    demo.savedPixels[1] = ScreenPixelsSet() ? StoredScreenHeight() : 0;
    demo.savedRecordSize[0] = RecordScreenWidth();
    demo.savedRecordSize[1] = RecordScreenHeight();

    // Taken from demo.reader, because the local one has been moved from.
    const DemoHeader& h = demo.reader.Header();
    const uint8_t ownEffects = gSettings.effects;
    ApplyRecordedSettings(h.settings);
    if (gSettings.effects != ownEffects) {
        if (gSettings.effects) LoadEffects();
        else ReleaseEffects();
    }
    level = h.level;
    difficulty = h.difficulty;
    LoadWeapons();
    SetShopBits(*this, h.shopBought);
    std::memcpy(scores.bestLevel, h.bestLevel, 3);
    startHealth = h.startHealth;
    health = h.health;
    currentWeapon = h.currentWeapon;
    // Closed for the time being; BeginPlayback sets it as recorded once the level has started.
    consoleOpen = false;
    demo.finished = false;
    demo.inSync = false;
    demo.checked = 0;
    demo.report.clear();
    demo.escapeWasDown = true;                       // a key still held from the menu does not stop it
    demo.stopWanted = false;
    if (input) input->tap = &demo;

    if (ModeBase(mode) >= 12 && ModeBase(mode) <= 16) {   // from the start-up pictures: the menu behind it
        MenuLayoutHalves();
        MenuPictures("menuback1.jpg", "menuback2.jpg");
    }
    // A recording begun in play waits for DemoFrameStart. One from a level start goes through the
    // normal change of mode and is picked up by DemoBeforeLevelStart and DemoLevelStarted.
    demo.startAtFrame = h.fromCheckpoint != 0;
    if (!demo.startAtFrame) {
        // The shop's play item, then the level start of the mode change.
        DeleteMusic(audio);
        // Base 7 in phase 2 with play as the target. The timer is set to 501, past the fade
        // length, so there is no fade left to wait for.
        mode = 7 + 40;
        nextMode = 0;
        modeTimer = FadeMs + 1;
    }
    demo.mode = DemoMode::PlayArmed;
    LogInfo("demo %s: playing level %d stage %d, %u passes, %u s", demo.name, h.level, h.stage, demo.reader.Passes(),
            static_cast<unsigned>(demo.reader.TotalMs() / 1000));
    return true;
}

// Belongs ahead of DemoFrameTime in the frame: it handles checksums and ends, so that a frame
// record is next when the time is asked for.
void Game::DemoFrameStart()
{
    if (demo.mode == DemoMode::RecordArmed && demo.startAtFrame) {
        // Asked again, as the player may have left play between arming and this frame.
        if (ModeBase(mode) == 0 && ModePhase(mode) != 2 && levelMap) {
            RestartStage(*this);
            BeginRecording(*this, true);
        } else {
            demo.startAtFrame = false;               // left play meanwhile: the next level start
        }
    } else if (demo.mode == DemoMode::PlayArmed && demo.startAtFrame) {
        StartPlaybackInPlay(*this);
        BeginPlayback(*this);
    }

    // A long frame can cross several seconds. At 3200 ms with second 2 due, seconds 2 and 3 are
    // both written, from the same state.
    if (demo.mode == DemoMode::Recording) {
        while (demo.ms >= uint64_t(demo.nextSecond) * 1000) demo.writer.Checkpoint(TakeDemoSnapshot(demo.nextSecond++));
        if (demo.writer.StreamBytes() > StreamFullBytes) {
            LogWarning("demo %s: full", demo.name);
            WriteRecording(*this, DemoEnd::Stopped, score);
        }
    } else if (demo.mode == DemoMode::Playing) {
        // Taken by their place in the stream and not by the clock, so a checksum is compared after
        // the same frame as in the recording.
        PlaySpecials(*this, false, 0);
        // Escape is noted in the middle of a frame by Tapped and acted on here, between two
        // frames.
        if (demo.mode == DemoMode::Playing && demo.stopWanted)
            EndPlayback(*this, "stopped at " + std::to_string(PlayedSecond(*this)) + " s", Outcome::Stopped, true);
    }
}

// Playback answers with the recorded time, so the game advances by the same steps however fast
// this machine is.
int32_t Game::DemoFrameTime(int32_t measured)
{
    if (demo.mode == DemoMode::Recording) {
        demo.writer.Frame(measured);
        demo.ms += static_cast<uint64_t>(measured);
        return measured;
    }
    if (demo.mode != DemoMode::Playing) return measured;
    const DemoRecord next = demo.reader.Next();
    // DemoFrameStart has used up the checksums by now, so anything but a frame means the game went
    // on longer than the recording.
    if (next != DemoRecord::Pass && next != DemoRecord::FrameOnly) {
        EndPlayback(*this, OutOfSync(PlayedSecond(*this), "a pass the recording does not have"), Outcome::OutOfSync, true);
        return measured;
    }
    bool withPoll = false;
    const int32_t t = demo.reader.TakeFrame(&withPoll);
    // Measured 10 ms against recorded 16, it waits 6. A slower machine is not made to catch up;
    // the playback just takes longer.
    if (!demo.fast && measured < t) platform.clock->Sleep(static_cast<uint32_t>(t - measured));
    demo.ms += static_cast<uint64_t>(t);
    return t;
}

// Has to run before the level is loaded: the recording notes the generator's state and the
// playback sets it, so that draws during loading agree. Starts from within play are left to
// DemoFrameStart.
void Game::DemoBeforeLevelStart()
{
    if (demo.mode == DemoMode::RecordArmed && !demo.startAtFrame) {
        ResetTransients(*this);
        demo.startRandom = RandomState();
    } else if (demo.mode == DemoMode::PlayArmed && !demo.startAtFrame) {
        ResetTransients(*this);
        SeedRandom(demo.reader.Header().randomState);
    }
}

// The second half of a level start, called once the level stands. The mode tells whether the
// header is written or applied.
void Game::DemoLevelStarted()
{
    if (demo.mode == DemoMode::RecordArmed && !demo.startAtFrame) BeginRecording(*this, false);
    else if (demo.mode == DemoMode::PlayArmed && !demo.startAtFrame) BeginPlayback(*this);
}

// Returns true when a playback was running and has been ended here, and false when the level end
// is to go on as usual, which includes the end of a recording.
bool Game::DemoLevelEnded()
{
    if (demo.mode != DemoMode::Recording && demo.mode != DemoMode::Playing) return false;
    const LevelBonuses b = ComputeLevelBonuses(level, stage, levelClock, bonusTime, health, checkpointRestart,
                                               menu.enemiesDown);
    // Score plus bonuses, worked out the same way for both, so a difference in time, health or
    // enemies shows up in one number.
    const int32_t result = score + static_cast<int32_t>(b.Total());
    if (demo.mode == DemoMode::Recording) {
        WriteRecording(*this, DemoEnd::LevelCompleted, result);
        return false;
    }
    PlaySpecials(*this, true, result);
    if (demo.mode == DemoMode::Playing) EndPlayback(*this, OutOfSync(PlayedSecond(*this), "the level ended"), Outcome::OutOfSync, false);
    return true;
}

void Game::DemoGameLeft()
{
    // Ended without asking for the level selection, since the game is already on its way out of
    // play.
    if (demo.mode == DemoMode::Recording) WriteRecording(*this, DemoEnd::GameLeft, score);
    else if (demo.mode == DemoMode::Playing) EndPlayback(*this, "left at " + std::to_string(PlayedSecond(*this)) + " s", Outcome::Stopped, false);
}

// Stands between the input read and the game. A recording stores what was read and changes
// nothing; a playback puts the recorded keys and mouse in its place.
bool DemoState::Tapped(uint8_t keys[256], input::MouseState* mouse, bool readOk)
{
    if (mode == DemoMode::Recording) {
        DemoInput in;
        std::memcpy(in.keys, keys, sizeof in.keys);
        in.mouse = *mouse;
        in.ok = readOk;
        writer.Poll(in);
        return readOk;
    }
    if (mode != DemoMode::Playing) return readOk;
    // Looked at before the recorded keys overwrite the real ones, so it is the player's own key
    // that stops a playback.
    const bool escape = readOk && (keys[input::Key::Escape] & 0x80);
    // Counts a fresh press, not a key being held. A failed read is taken as the key being up.
    if (escape && !escapeWasDown) stopWanted = true;
    escapeWasDown = escape;
    const DemoRecord next = reader.Next();
    DemoInput in;
    // The kind is checked first, because TakePoll would read any other record as if it were input.
    if ((next != DemoRecord::Poll && next != DemoRecord::FailedPoll) || !reader.TakePoll(&in)) {
        EndPlayback(*game, OutOfSync(static_cast<uint32_t>(ms / 1000), "an input read the recording does not have"),
                    Outcome::OutOfSync, true);
        // Nothing has been overwritten yet, so the game goes on with the player's real input.
        return readOk;
    }
    std::memcpy(keys, in.keys, sizeof in.keys);
    *mouse = in.mouse;
    if (game->mode == 4) {
        // The recording ended with the game: the playback ends here, and the game stays.
        PlaySpecials(*game, false, 0);
        if (mode == DemoMode::Playing) EndPlayback(*game, OutOfSync(static_cast<uint32_t>(ms / 1000), "the game quits"), Outcome::OutOfSync, false);
        game->mode = game->nextMode = 3;
        game->SetMainMenuItems();
    }
    // A read that failed in the recording is reported as failed again, so the game takes the same
    // path as it did then.
    return in.ok;
}
