#include "platform/music/MediaFile.h"

#include "platform/system/System.h"

#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace music {

namespace {

// Owns what an open file needs and frees it in one place on every path.
struct Media {
    AVFormatContext* format  = nullptr;
    AVCodecContext*  codec   = nullptr;
    SwrContext*      swr     = nullptr;
    AVPacket*        packet  = nullptr;
    AVFrame*         frame   = nullptr;
    int              stream  = -1;

    ~Media()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&swr);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

void QuietLogs()
{
    static bool done = false;
    if (!done) av_log_set_level(AV_LOG_FATAL);           // failures come back as results
    done = true;
}

Result Open(const std::string& path, Media* m, const AVCodec** decoder)
{
    QuietLogs();
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Result::NotFound;
    if (avformat_open_input(&m->format, path.c_str(), nullptr, nullptr) < 0) return Result::UnknownFileType;
    if (avformat_find_stream_info(m->format, nullptr) < 0) return Result::UnknownFileType;
    m->stream = av_find_best_stream(m->format, AVMEDIA_TYPE_AUDIO, -1, -1, decoder, 0);
    if (m->stream < 0 || !*decoder) return Result::UnsupportedStream;
    return Result::Ok;
}

} // namespace

std::string MusicFilePath(const char* path)
{
    return path && *path ? sys::ResolvePath(path) : std::string();
}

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
    Result r = Open(path, &m, &decoder);
    if (r != Result::Ok) return r;

    m.codec = avcodec_alloc_context3(decoder);
    if (!m.codec) return Result::OutOfMemory;
    if (avcodec_parameters_to_context(m.codec, m.format->streams[m.stream]->codecpar) < 0 ||
        avcodec_open2(m.codec, decoder, nullptr) < 0)
        return Result::UnsupportedStream;
    if (m.codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&m.codec->ch_layout, m.codec->ch_layout.nb_channels);

    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&m.swr, &stereo, AV_SAMPLE_FMT_S16, rate, &m.codec->ch_layout,
                            m.codec->sample_fmt, m.codec->sample_rate, 0, nullptr) < 0)
        return Result::UnsupportedStream;
    // A mono track goes to both channels at its own level (the default mix puts it 3 dB down).
    static const double monoToBoth[2] = {1.0, 1.0};
    if (m.codec->ch_layout.nb_channels == 1 && swr_set_matrix(m.swr, monoToBoth, 1) < 0)
        return Result::UnsupportedStream;
    if (swr_init(m.swr) < 0)
        return Result::UnsupportedStream;

    m.packet = av_packet_alloc();
    m.frame  = av_frame_alloc();
    if (!m.packet || !m.frame) return Result::OutOfMemory;

    pcm->clear();
    const size_t limit = static_cast<size_t>(rate) * static_cast<size_t>(maxSeconds > 0 ? maxSeconds : 1) * 2;
    if (m.format->duration > 0 && m.format->duration < int64_t(maxSeconds) * AV_TIME_BASE)
        pcm->reserve(static_cast<size_t>(m.format->duration * rate / AV_TIME_BASE + rate) * 2);
    auto drain = [&]() {
        while (pcm->size() < limit && avcodec_receive_frame(m.codec, m.frame) >= 0) {
            const int room = swr_get_out_samples(m.swr, m.frame->nb_samples);
            if (room <= 0) continue;
            const size_t at = pcm->size();
            pcm->resize(at + static_cast<size_t>(room) * 2);
            uint8_t* out = reinterpret_cast<uint8_t*>(pcm->data() + at);
            const int got = swr_convert(m.swr, &out, room, const_cast<const uint8_t**>(m.frame->extended_data),
                                        m.frame->nb_samples);
            pcm->resize(at + static_cast<size_t>(got > 0 ? got : 0) * 2);
            av_frame_unref(m.frame);
        }
    };
    while (pcm->size() < limit && av_read_frame(m.format, m.packet) >= 0) {
        // A damaged packet is skipped; whatever decodes is kept.
        if (m.packet->stream_index == m.stream) avcodec_send_packet(m.codec, m.packet);
        av_packet_unref(m.packet);
        drain();
    }
    avcodec_send_packet(m.codec, nullptr);
    drain();
    // What the resampler still holds.
    while (pcm->size() < limit) {
        const size_t at = pcm->size();
        pcm->resize(at + 4096 * 2);
        uint8_t* out = reinterpret_cast<uint8_t*>(pcm->data() + at);
        const int got = swr_convert(m.swr, &out, 4096, nullptr, 0);
        pcm->resize(at + static_cast<size_t>(got > 0 ? got : 0) * 2);
        if (got <= 0) break;
    }
    if (pcm->size() > limit) pcm->resize(limit);
    return pcm->empty() ? Result::InvalidFileFormat : Result::Ok;
}

} // namespace music
