// The one SDL audio device that sound and music share, opened through SDL_mixer as
// interleaved signed 16-bit stereo. Reference counted: the first user opens it, the last closes it.
// Sound buffers each hold one SDL_mixer channel; music streams are mixed in the music hook.
// Everything here is for the game thread, except that StreamFn runs on the audio thread.
#pragma once
#include <cstdint>

namespace sound::output {

constexpr int DefaultRate = 22050;
constexpr int MaxChannels = 512;
constexpr int MaxStreams  = 8;

// Called on the audio thread with the device lock held: add frames stereo frames into mix.
using StreamFn = void (*)(void* user, int16_t* mix, int frames);

bool Acquire();                                   // false with a message on stderr when no device opens
const char* LastError();                          // why the last Acquire failed, "" before any failure
void Release();
int  Rate();                                      // frames a second of the open device
bool Reopen(int rate);                            // only while no channel and no stream is in use
int  AllocateChannel();                           // -1 when all MaxChannels are taken
void FreeChannel(int channel);                    // halts it first
bool AddStream(void* user, StreamFn fn);          // false when all MaxStreams are taken
void RemoveStream(void* user);                    // on return fn is not running and will not run

} // namespace sound::output
