// The music backend over FFmpeg. RenderFile resolves the path, decodes the whole file into
// 16-bit stereo at the shared audio output's rate and registers it with the output; Run and
// Stop only flip a flag, so they cost nothing. Position and duration count decoded frames, so
// a track that has played out reports exactly its duration.
#pragma once
#include "platform/music/Music.h"

namespace music {

Api* CreateFfmpegApi();           // caller deletes; RenderFile gives CannotRender when no audio device opens

} // namespace music
