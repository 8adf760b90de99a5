// Sound effects and music: the sound device with its primary buffer, one secondary buffer per
// sound, the table of named sounds, and the one music player with the choice of the level track.
//
// The sound setting (1-100 volume, 0 off, 255 not allowed) and the music setting (the same) are
// read afresh from the settings record by every call. With 255 nothing is created and every
// operation succeeds at once.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "game/audio/Wav.h"
#include "game/core/Base.h"
#include "platform/Platform.h"

constexpr int MaxEffectSounds = 30;                  // "ef1.wav" .. "ef30.wav"
constexpr int MaxWeaponSounds = 5;

// One WAV loaded into its own secondary buffer. One voice: playing it again restarts it.
// Without a buffer (not loaded, or the load failed) playing, stopping and querying do nothing.
class Sound : public Base {
public:
    Sound() = default;
    ~Sound() override;                               // stops and releases the buffer, with its rows
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    bool LoadSound(const char* name, sound::Device* device);        // from "data\\sounds.pak"; false on failure
    bool LoadSoundFrom(FILE* pak, const char* name, sound::Device* device);  // archive already open
    bool PlaySound(bool loop, uint8_t volume, uint8_t pan);          // volume 0-100, pan 0-100 (50 centre); true
    bool StopSound();                                                // stops and rewinds to 0, also with sound off; true
    bool IsSoundPlaying();                                           // true with setting 255

    sound::Buffer* buffer = nullptr;                                 // null until loaded
};

// One track through a media graph. Changing the track means deleting it and making a new one.
// A graph that could not be created counts as not playing.
class Music : public Base {
public:
    Music(music::Api* api, sys::System* system);     // builds the graph, with its rows
    ~Music() override;                               // stops and releases the graph
    Music(const Music&) = delete;
    Music& operator=(const Music&) = delete;

    bool LoadMusic(const char* file);                // current directory\music\file; true, rows say how it went
    bool PlayMusic();                                // from 0 s; true
    bool SetMusicVolume(uint8_t volume);             // 0-100 to 50 * v - 5000, and runs the graph; true
    bool StopMusic();                                // true
    bool IsMusicPlaying();                           // position before duration; true with setting 255

    music::Graph* graph = nullptr;                   // stands for the builder, control, position and audio
private:
    sys::System* system_;
};

// Everything audio that the Game holds. Pointers are null until created and null again after release.
struct AudioState {
    // The services, wired by the Game from its platform bundle.
    sound::Api*     soundApi = nullptr;
    music::Api*     musicApi = nullptr;
    sys::System*    system   = nullptr;
    window::Window* window   = nullptr;

    sound::Device* device  = nullptr;                // present once InitSound succeeded
    sound::Buffer* primary = nullptr;
    bool           initTried    = false;             // InitSound ran (past the 255 test)
    bool           soundsLoaded = false;             // the table was loaded once

    Sound* jump = nullptr;
    Sound* fall = nullptr;                           // also effect sound id 0
    Sound* death = nullptr;                          // "smrt.wav"
    Sound* teleport = nullptr;
    Sound* hit[3] = {};                              // "zasah1.wav" .. "zasah3.wav"
    Sound* step[3] = {};                             // "step1.wav" .. "step3.wav"
    Sound* effect[MaxEffectSounds] = {};             // effect[k - 1] holds "ef<k>.wav"
    Sound* weapon[MaxWeaponSounds] = {};             // filled by the weapon list loader

    Music* music = nullptr;
    int    lastTrack = 0;                            // last level track chosen, 0 before the first
};

void   WireAudio(AudioState& audio, const Platform& platform, window::Window* window);  // the services
bool   SoundOn();                                    // the sound setting is 1-100
bool   MusicOn();                                    // the music setting is 1-100
bool   InitSound(AudioState& audio);                 // device, priority level, primary 22050 Hz 16-bit stereo
void   LoadSounds(AudioState& audio);                // the named sounds then "ef%d.wav" up to 30; once
void   FreeSounds(AudioState& audio);                // every sound, the primary buffer and the device
Sound* EffectSound(const AudioState& audio, int id); // 0 is fall, 1-30 the effect sounds; null otherwise
// Plays sound when the sound setting is 1-100 and the sound exists; the guard every caller needs.
void   PlayIfOn(Sound* sound, bool loop = false, uint8_t volume = 100, uint8_t pan = 50);

// The common way of starting a track: a new player for file, and fallback when file does not play.
void   StartMusic(AudioState& audio, const char* file, const char* fallback);
void   DeleteMusic(AudioState& audio);               // the player goes; its destructor stops the track
// fixed: the level's own track, else a random other one; remembered even with music off.
void   StartLevelMusic(AudioState& audio, bool fixed, int level);

// dir + "\\music\\" + file, with no doubled separator when dir already ends in one.
std::string MusicPath(const std::string& dir, const char* file);
// Track for the level: fixed gives level; otherwise 1-7 from random() (0-32767), never lastTrack.
int    PickLevelTrack(bool fixed, int level, int lastTrack, int (*random)());
int    RandomTrackDraw();                            // the standard generator reduced to 0-32767
