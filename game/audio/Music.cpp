/*
 * Plays one music track at a time through a media graph and picks the track a level gets.
 * StartMusic replaces the player in AudioState, loads and runs the file, sets the volume, and
 * turns to the fallback when IsMusicPlaying denies that the first file plays. A music setting of
 * 255 makes loading, playing, volume and stopping do nothing and report success, while 0 keeps
 * StartLevelMusic from starting a player.
 */
#include "game/audio/Audio.h"
#include "game/core/Random.h"

#include <cstdlib>

#include "game/core/Log.h"
#include "game/core/Settings.h"
#include "platform/system/System.h"

namespace {

// Read afresh at each call, so a changed setting takes effect at the next call on an existing
// player.
uint8_t MusicSetting() { return gSettings.music; }

// The load failures that get a second row, by the names the rows give them; null for the others.
const char* LoadFailureName(music::Result r)
{
    using R = music::Result;
    switch (r) {
    case R::Pointer:                return "E_POINTER";
    case R::Abort:                  return "E_ABORT";
    case R::Fail:                   return "E_FAIL";
    case R::NotFound:               return "VFW_E_NOT_FOUND";
    case R::CannotConnect:          return "VFW_E_CANNOT_CONNECT";
    case R::CannotRender:           return "VFW_E_CANNOT_RENDER";
    case R::InvalidFileFormat:      return "VFW_E_INVALID_FILE_FORMAT";
    case R::UnknownFileType:        return "VFW_E_UNKNOWN_FILE_TYPE";
    case R::CannotLoadSourceFilter: return "VFW_E_CANNOT_LOAD_SOURCE_FILTER";
    case R::UnsupportedStream:      return "VFW_E_UNSUPPORTED_STREAM";
    case R::OutOfMemory:            return "E_OUTOFMEMORY";
    case R::InvalidArg:             return "E_INVALIDARG";
    default:                        return nullptr;
    }
}

} // namespace

bool MusicOn() { return MusicSetting() != 0 && MusicSetting() != 255; }

Music::Music(music::Api* api, sys::System* system) : system_(system)
{
    if (MusicSetting() == 255) return;
    graph = nullptr;
    LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Hudba byla vytvorena.");
    music::Result r = api ? api->CreateGraph(&graph) : music::Result::Fail;
    if (music::Failed(r) || !graph) {
        // Deleting covers a graph handed out along with a failure code; the null left behind is
        // what the other methods test for.
        delete graph;
        graph = nullptr;
        if (r == music::Result::NoInterface)
            LogWarning("Chyba pri inicializaci audia: E_NOINTERFACE");
        else if (r == music::Result::Pointer)
            LogWarning("Chyba pri inicializaci audia: E_POINTER");
        else
            LogWarning("Neznama chyba pri inicializaci audia.");
    }
}

Music::~Music()
{
    if (MusicSetting() == 255) {
        delete graph;
        return;
    }
    StopMusic();
    delete graph;
    graph = nullptr;
    LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Hudba byla uvolnena.");
}

// Returns true even when the file could not be rendered: the failure goes to the log, and
// StartMusic notices it through IsMusicPlaying.
bool Music::LoadMusic(const char* file)
{
    if (MusicSetting() == 255) return true;
    std::string path = MusicPath(system_ ? system_->CurrentDirectory() : std::string(), file);
    // Without a graph there is nothing to render into; it reads like a bad pointer.
    music::Result r = graph ? graph->RenderFile(path.c_str()) : music::Result::Pointer;
    if (!music::Failed(r)) {
        LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Zvuk %s byl nahran (pres DirectShow).", path.c_str());
        return true;
    }
    LogWarning("Nahravani %s selhalo.", path.c_str());
    if (const char* name = LoadFailureName(r)) LogWarning("Chyba pri nahravani %s: %s", path.c_str(), name);
    return true;
}

bool Music::PlayMusic()
{
    if (MusicSetting() == 255 || !graph) return true;
    // Rewinds first, so a track that has reached its end starts again from the beginning.
    graph->SetPosition(0.0);
    if (music::Failed(graph->Run())) LogWarning("Nepodarilo se pustit muziku.");
    return true;
}

bool Music::SetMusicVolume(uint8_t volume)
{
    if (MusicSetting() == 255 || !graph) return true;
    graph->SetVolume(MusicGraphVolume(volume));
    // Runs the graph too, without the rewind PlayMusic does, so setting the volume on a stopped
    // graph starts it.
    if (music::Failed(graph->Run())) LogWarning("Nepodarilo se pustit muziku.");
    return true;
}

bool Music::StopMusic()
{
    if (MusicSetting() == 255 || !graph) return true;
    graph->Stop();
    return true;
}

bool Music::IsMusicPlaying()
{
    if (MusicSetting() == 255) return true;
    if (!graph) return false;
    double position = 0.0, duration = 0.0;
    if (music::Failed(graph->GetPosition(&position)) || music::Failed(graph->GetDuration(&duration))) return false;
    // Position is compared, not the run state: a graph stopped halfway still counts as playing,
    // one at its end does not.
    return position < duration;
}

void DeleteMusic(AudioState& audio)
{
    delete audio.music;
    audio.music = nullptr;
}

void StartMusic(AudioState& audio, const char* file, const char* fallback)
{
    DeleteMusic(audio);
    audio.music = new Music(audio.musicApi, audio.system);
    Music& m = *audio.music;
    m.LoadMusic(file);
    m.PlayMusic();
    m.SetMusicVolume(MusicSetting());
    // With the setting at 255 this is true at once, so the fallback is not tried.
    if (m.IsMusicPlaying()) return;
    m.LoadMusic(fallback);
    m.PlayMusic();
    m.SetMusicVolume(MusicSetting());
}

void StartLevelMusic(AudioState& audio, bool fixed, int level)
{
    int n = PickLevelTrack(fixed, level, audio.lastTrack, RandomTrackDraw);
    // Kept even when music is off, so the no-repeat rule also spans levels begun in silence.
    audio.lastTrack = n;
    char file[32];
    std::snprintf(file, sizeof file, "music%d.wma", n);
    if (MusicSetting() == 0) return;
    StartMusic(audio, file, level % 2 != 0 ? "music1.wma" : "music2.wma");
}

std::string MusicPath(const std::string& dir, const char* file)
{
    std::string path = dir;
    if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
    path += "music\\";
    path += file;
    return path;
}

int PickLevelTrack(bool fixed, int level, int lastTrack, int (*random)())
{
    if (fixed) return level;
    int n;
    // Draws again while the track equals the last one, so random must not keep returning the same
    // value.
    do {
        int index = random() * 7 / 32767;
        // A draw of 16384 gives 114688 / 32767 = 3 and so track 4; a draw of 32767 gives 7, cut to
        // 6 so that the track stays at 7.
        n = 1 + (index > 6 ? 6 : index);
    } while (n == lastTrack);
    return n;
}

int RandomTrackDraw() { return Random(); }
