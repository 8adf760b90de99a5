/*
 * Opens a media file from a path or from memory, finds its audio stream and turns it into PCM.
 * Open and OpenMemory both end in FindAudio and leave a filled Media, from which Decode passes
 * packets through the decoder, frames through the resampler and samples into the caller's vector.
 * The Media sits on the stack of the public function, and its destructor frees whatever was made,
 * so a step can return early. Its deadline is polled by the I/O callbacks and the decoding loops.
 */
#include "platform/music/MediaFile.h"

#include "platform/system/System.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace music {

namespace {

using Clock = std::chrono::steady_clock;

// A file held in memory, read through a custom AVIO context.
struct MemoryFile {
    const uint8_t* data;
    size_t         size;
    // Next byte to read. It stays within 0..size, which the subtraction in ReadMemory relies on.
    size_t         at;
};

// Owns what an open file needs and frees it in one place on every path.
struct Media {
    AVFormatContext* format  = nullptr;
    AVIOContext*     io      = nullptr;              // only for a file in memory
    AVCodecContext*  codec   = nullptr;
    SwrContext*      swr     = nullptr;
    AVPacket*        packet  = nullptr;
    AVFrame*         frame   = nullptr;
    int              stream  = -1;
    MemoryFile       memory  = {};
    // The maximum means no bound, and Expired then never reads the clock.
    Clock::time_point deadline = Clock::time_point::max();

    bool Expired() const { return deadline != Clock::time_point::max() && Clock::now() >= deadline; }

    ~Media()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&swr);
        avcodec_free_context(&codec);
        avformat_close_input(&format);               // leaves a custom context alone
        // The buffer is freed through the context because libavformat may have replaced the one
        // first allocated, and avio_context_free does not free it. This comes after the format is
        // closed, as the demuxer may still use the context until then.
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

void QuietLogs()
{
    static bool done = false;
    // The level is global to the FFmpeg libraries in the process, not tied to one file.
    if (!done) av_log_set_level(AV_LOG_FATAL);           // failures come back as results
    done = true;
}

int Interrupted(void* opaque)
{
    // A nonzero return makes libavformat abandon a blocking operation.
    return static_cast<const Media*>(opaque)->Expired() ? 1 : 0;
}

int ReadMemory(void* opaque, uint8_t* buffer, int want)
{
    auto* m = static_cast<Media*>(opaque);
    if (m->Expired()) return AVERROR_EXIT;
    MemoryFile& f = m->memory;
    // The last read is short: with size 10000, position 8192 and want 4096, 1808 bytes are copied.
    const size_t n = want > 0 ? std::min(size_t(want), f.size - f.at) : 0;
    // The end is reported as an error code because AVIO read callbacks must not return 0 for it.
    if (n == 0) return AVERROR_EOF;
    std::memcpy(buffer, f.data + f.at, n);
    f.at += n;
    return int(n);
}

int64_t SeekMemory(void* opaque, int64_t offset, int whence)
{
    MemoryFile& f = static_cast<Media*>(opaque)->memory;
    const int64_t size = int64_t(f.size);
    // This is a query for the size and must not move the position.
    if (whence & AVSEEK_SIZE) return size;
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = int64_t(f.at); break;
    case SEEK_END: base = size; break;
    default: return AVERROR(EINVAL);
    }
    // Checked without adding first, so an extreme offset cannot overflow. With size 1000 and a
    // current position of 400, offsets -400 to 600 pass; landing exactly on the size is allowed
    // and the next read gives end of file.
    if (offset < -base || offset > size - base) return AVERROR(EINVAL);
    f.at = size_t(base + offset);
    return base + offset;
}

// Finds the first audio stream and its decoder in an opened format context.
Result FindAudio(Media* m, const AVCodec** decoder)
{
    if (avformat_find_stream_info(m->format, nullptr) < 0) return Result::UnknownFileType;
    // FFmpeg ranks the audio streams itself, so with several of them the choice need not be the
    // first in the file.
    m->stream = av_find_best_stream(m->format, AVMEDIA_TYPE_AUDIO, -1, -1, decoder, 0);
    if (m->stream < 0 || !*decoder) return Result::UnsupportedStream;
    return Result::Ok;
}

Result Open(const std::string& path, Media* m, const AVCodec** decoder)
{
    QuietLogs();
    struct stat st;
    // Checked before FFmpeg sees the path, so a missing file or a directory gives NotFound rather
    // than UnknownFileType.
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Result::NotFound;
    if (avformat_open_input(&m->format, path.c_str(), nullptr, nullptr) < 0) return Result::UnknownFileType;
    return FindAudio(m, decoder);
}

Result OpenMemory(const uint8_t* data, size_t size, Media* m, const AVCodec** decoder)
{
    QuietLogs();
    if (!data || size == 0) return Result::NotFound;
    m->memory = MemoryFile{data, size, 0};
    constexpr int BufferBytes = 4096;
    auto* buffer = static_cast<uint8_t*>(av_malloc(BufferBytes));
    if (!buffer) return Result::OutOfMemory;
    // The callbacks get the Media itself, so it must stay at the same address while the context
    // lives. Until this succeeds the buffer has no other owner, hence the explicit free below;
    // afterwards the destructor reaches it through io.
    m->io = avio_alloc_context(buffer, BufferBytes, 0, m, ReadMemory, nullptr, SeekMemory);
    if (!m->io) {
        av_free(buffer);
        return Result::OutOfMemory;
    }
    m->format = avformat_alloc_context();
    if (!m->format) return Result::OutOfMemory;
    m->format->pb = m->io;
    // Keeps avformat_close_input from closing the context, which the Media destructor frees
    // itself.
    m->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    m->format->interrupt_callback = AVIOInterruptCB{Interrupted, m};
    if (avformat_open_input(&m->format, nullptr, nullptr, nullptr) < 0) return Result::UnknownFileType;   // frees format
    return FindAudio(m, decoder);
}

// Decodes the opened file's audio stream into 16-bit stereo at rate, at most maxSeconds of it.
Result Decode(Media& m, const AVCodec* decoder, int rate, std::vector<int16_t>* pcm, int maxSeconds)
{
    m.codec = avcodec_alloc_context3(decoder);
    if (!m.codec) return Result::OutOfMemory;
    if (avcodec_parameters_to_context(m.codec, m.format->streams[m.stream]->codecpar) < 0 ||
        avcodec_open2(m.codec, decoder, nullptr) < 0)
        return Result::UnsupportedStream;
    // A resampler for a rate far outside audio builds filters for minutes and claims gigabytes.
    if (m.codec->sample_rate < MinSourceRate || m.codec->sample_rate > MaxSourceRate)
        return Result::UnsupportedStream;
    // Some files give only a channel count. The resampler needs a real layout, so the default for
    // that count is used, such as stereo for 2.
    if (m.codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&m.codec->ch_layout, m.codec->ch_layout.nb_channels);

    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&m.swr, &stereo, AV_SAMPLE_FMT_S16, rate, &m.codec->ch_layout,
                            m.codec->sample_fmt, m.codec->sample_rate, 0, nullptr) < 0)
        return Result::UnsupportedStream;
    // A mono track goes to both channels at its own level (the default mix puts it 3 dB down).
    static const double monoToBoth[2] = {1.0, 1.0};
    // The matrix must be set before swr_init, which builds the mixing from it.
    if (m.codec->ch_layout.nb_channels == 1 && swr_set_matrix(m.swr, monoToBoth, 1) < 0)
        return Result::UnsupportedStream;
    if (swr_init(m.swr) < 0)
        return Result::UnsupportedStream;

    m.packet = av_packet_alloc();
    m.frame  = av_frame_alloc();
    if (!m.packet || !m.frame) return Result::OutOfMemory;

    pcm->clear();
    // Counted in samples, not frames: 1200 seconds at 48000 Hz is 115,200,000 samples, about 230
    // MB. A maxSeconds of 0 or less counts as 1.
    const size_t limit = static_cast<size_t>(rate) * static_cast<size_t>(maxSeconds > 0 ? maxSeconds : 1) * 2;
    // A claimed duration is used for reserving only when it is below the cap, so a false header
    // cannot ask for more than that. The duration is in microseconds; 10 seconds at 48000 Hz
    // reserves 480000 frames plus one spare second, 1,056,000 samples.
    if (m.format->duration > 0 && m.format->duration < int64_t(maxSeconds) * AV_TIME_BASE)
        pcm->reserve(static_cast<size_t>(m.format->duration * rate / AV_TIME_BASE + rate) * 2);
    // A damaged stream may change its layout midway; the resampler reads what it was made for.
    const int inFormat = m.codec->sample_fmt, inChannels = m.codec->ch_layout.nb_channels;
    // Takes out every frame the decoder has ready, until it wants more input. It runs after each
    // packet because a decoder with waiting output may refuse the next one.
    auto drain = [&]() {
        while (pcm->size() < limit && !m.Expired() && avcodec_receive_frame(m.codec, m.frame) >= 0) {
            if (m.frame->format != inFormat || m.frame->ch_layout.nb_channels != inChannels) {
                av_frame_unref(m.frame);
                continue;
            }
            const int room = swr_get_out_samples(m.swr, m.frame->nb_samples);
            if (room <= 0) continue;
            const size_t at = pcm->size();
            // The vector grows to the resampler's upper bound and is then cut to what was written:
            // room for 1100 frames and 1024 converted leaves 2048 new samples. The output pointer
            // is taken after the resize, which may move the storage.
            pcm->resize(at + static_cast<size_t>(room) * 2);
            uint8_t* out = reinterpret_cast<uint8_t*>(pcm->data() + at);
            const int got = swr_convert(m.swr, &out, room, const_cast<const uint8_t**>(m.frame->extended_data),
                                        m.frame->nb_samples);
            pcm->resize(at + static_cast<size_t>(got > 0 ? got : 0) * 2);
            av_frame_unref(m.frame);
        }
    };
    while (pcm->size() < limit && !m.Expired() && av_read_frame(m.format, m.packet) >= 0) {
        // A damaged packet is skipped; whatever decodes is kept.
        if (m.packet->stream_index == m.stream) avcodec_send_packet(m.codec, m.packet);
        av_packet_unref(m.packet);
        drain();
    }
    // A null packet marks the end of input, so the decoder releases the frames it was holding
    // back.
    avcodec_send_packet(m.codec, nullptr);
    drain();
    // What the resampler still holds.
    while (pcm->size() < limit) {
        const size_t at = pcm->size();
        pcm->resize(at + 4096 * 2);
        uint8_t* out = reinterpret_cast<uint8_t*>(pcm->data() + at);
        // Null input asks for the delayed tail, up to 4096 frames a turn, until nothing comes.
        const int got = swr_convert(m.swr, &out, 4096, nullptr, 0);
        pcm->resize(at + static_cast<size_t>(got > 0 ? got : 0) * 2);
        if (got <= 0) break;
    }
    // The last block can overshoot the limit. The limit is even, so the cut never splits a stereo
    // frame.
    if (pcm->size() > limit) pcm->resize(limit);
    return pcm->empty() ? Result::InvalidFileFormat : Result::Ok;
}

} // namespace

std::string MusicFilePath(const char* path)
{
    // A null or empty path becomes an empty string, which Open turns into NotFound.
    return path && *path ? sys::ResolvePath(path) : std::string();
}

// Opens the file without decoding it, so a file can pass here and still fail in Decode. The
// container's duration is preferred; otherwise the stream's is converted from its own units, for
// example 441000 ticks of 1/44100 give 10 seconds. On failure seconds is left as it was.
Result ProbeMedia(const std::string& path, double* seconds)
{
    Media m;
    const AVCodec* decoder = nullptr;
    const Result r = Open(path, &m, &decoder);
    if (r != Result::Ok) return r;
    const AVStream* s = m.format->streams[m.stream];
    double d = 0.0;
    if (m.format->duration != AV_NOPTS_VALUE && m.format->duration > 0)
        d = static_cast<double>(m.format->duration) / AV_TIME_BASE;
    else if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
        d = static_cast<double>(s->duration) * av_q2d(s->time_base);
    if (seconds) *seconds = d;
    return Result::Ok;
}

Result DecodeMedia(const std::string& path, int rate, std::vector<int16_t>* pcm, int maxSeconds)
{
    Media m;
    const AVCodec* decoder = nullptr;
    const Result r = Open(path, &m, &decoder);
    // When opening fails pcm keeps its old contents, since Decode is what clears it.
    return r == Result::Ok ? Decode(m, decoder, rate, pcm, maxSeconds) : r;
}

Result DecodeMediaBytes(const uint8_t* data, size_t size, int rate, std::vector<int16_t>* pcm, int maxSeconds,
                        uint32_t maxMilliseconds)
{
    Media m;
    // The time starts before the file is opened, so probing counts against it as well as decoding.
    if (maxMilliseconds) m.deadline = Clock::now() + std::chrono::milliseconds(maxMilliseconds);
    const AVCodec* decoder = nullptr;
    const Result r = OpenMemory(data, size, &m, &decoder);
    return r == Result::Ok ? Decode(m, decoder, rate, pcm, maxSeconds) : r;
}

} // namespace music
