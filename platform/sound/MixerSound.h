// The sound backend over SDL_mixer. The device opens the shared audio output at 22050 Hz,
// 16-bit stereo; each secondary buffer is converted to that format at Unlock and plays on its
// own SDL_mixer channel, with volume and pan applied sample by sample through VolumeToGain and
// PanToGains. The primary buffer's SetFormat reopens the output at the new rate while no buffer
// and no music use it (otherwise it only records the format); the mix stays 16-bit stereo.
#pragma once
#include "platform/sound/Sound.h"

namespace sound {

Api* CreateMixerApi();            // caller deletes; CreateDevice gives NoDriver, with a message on stderr,
                                  // when no audio device opens

} // namespace sound
