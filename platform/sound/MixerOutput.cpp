/*
 * Shares one SDL_mixer device among its users through the count in users. Acquire opens it for the
 * first user and Release closes it after the last; in between, channels are handed out by
 * AllocateChannel and streams are mixed by MixStreams. The audio thread reads only the stream
 * table, under streamLock; the other state has no lock and belongs to the calling thread.
 */
#include "platform/sound/MixerOutput.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <mutex>

namespace sound::output {

namespace {

constexpr int ChunkFrames = 512;                   // about 23 ms at 22050 Hz

struct Stream { void* user; StreamFn fn; };

int        users = 0;
int        rate  = DefaultRate;
int        allocated = 0;                          // SDL_mixer channels allocated
bool       channelUsed[MaxChannels] = {};
int        channelsInUse = 0;
char       lastError[256] = "";
std::mutex streamLock;                             // guards streams against the audio thread
Stream     streams[MaxStreams] = {};
int        streamCount = 0;

// Holds streamLock while the callbacks run, so a StreamFn must not call AddStream or RemoveStream:
// the mutex is not recursive. A frame is 4 bytes, so len 2048 means 512 frames.
void SDLCALL MixStreams(void*, Uint8* stream, int len)
{
    // SDL_mixer hands over a silent block; the music streams add into it.
    std::lock_guard<std::mutex> hold(streamLock);
    for (int i = 0; i < streamCount; ++i)
        streams[i].fn(streams[i].user, reinterpret_cast<int16_t*>(stream), len / 4);
}

bool Open(int wanted)
{
    // The last argument allows no format changes, so SDL converts for the hardware and the mix
    // really runs at the wanted rate.
    if (Mix_OpenAudioDevice(wanted, AUDIO_S16SYS, 2, ChunkFrames, nullptr, 0) != 0) {
        std::snprintf(lastError, sizeof lastError, "%s", Mix_GetError());
        std::fprintf(stderr, "sound: cannot open the audio device: %s\n", lastError);
        return false;
    }
    rate = wanted;
    // A first open asks for 8 channels; Reopen keeps the earlier count.
    allocated = Mix_AllocateChannels(allocated > 0 ? allocated : 8);
    Mix_HookMusic(MixStreams, nullptr);
    return true;
}

} // namespace

bool Acquire()
{
    if (users > 0) {
        ++users;
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::snprintf(lastError, sizeof lastError, "%s", SDL_GetError());
        std::fprintf(stderr, "sound: no audio driver: %s\n", lastError);
        return false;
    }
    if (!Open(rate)) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    users = 1;
    return true;
}

void Release()
{
    if (users <= 0 || --users > 0) return;
    Mix_HookMusic(nullptr, nullptr);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // The channels went with the device, while rate stays for the next Acquire.
    allocated = 0;
}

int Rate() { return rate; }

const char* LastError() { return lastError; }

bool Reopen(int wanted)
{
    if (users <= 0) {
        rate = wanted;                             // the next Acquire opens at this rate
        return true;
    }
    if (wanted == rate) return true;
    if (channelsInUse > 0 || streamCount > 0) return false;
    Mix_HookMusic(nullptr, nullptr);
    Mix_CloseAudio();
    if (Open(wanted)) return true;
    // Open stores rate only on success, so it still holds the old value here.
    if (Open(rate)) return false;                  // keep the old format when the new one fails
    // Nothing opens any more: leave the subsystem up so Release stays balanced.
    return false;
}

int AllocateChannel()
{
    for (int c = 0; c < MaxChannels; ++c) {
        if (channelUsed[c]) continue;
        if (c >= allocated) {
            // Doubles the channels as needed: with 8 allocated and all taken, c is 8 and 16 are
            // requested, up to MaxChannels.
            const int want = allocated * 2 > c + 1 ? allocated * 2 : c + 1;
            allocated = Mix_AllocateChannels(want < MaxChannels ? want : MaxChannels);
            if (c >= allocated) return -1;
        }
        channelUsed[c] = true;
        ++channelsInUse;
        return c;
    }
    return -1;
}

void FreeChannel(int channel)
{
    if (channel < 0 || channel >= MaxChannels || !channelUsed[channel]) return;
    Mix_HaltChannel(channel);
    channelUsed[channel] = false;
    --channelsInUse;
}

bool AddStream(void* user, StreamFn fn)
{
    std::lock_guard<std::mutex> hold(streamLock);
    if (streamCount >= MaxStreams) return false;
    streams[streamCount++] = {user, fn};
    return true;
}

void RemoveStream(void* user)
{
    std::lock_guard<std::mutex> hold(streamLock);
    for (int i = 0; i < streamCount; ++i) {
        if (streams[i].user != user) continue;
        // The last entry fills the gap, so the order of streams may change. Taking the lock waited
        // for any running MixStreams to end.
        streams[i] = streams[--streamCount];
        return;
    }
}

} // namespace sound::output
