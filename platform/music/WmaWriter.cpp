/*
 * Turns interleaved 16-bit samples into a finished WMA file through FFmpeg. WriteWma checks the
 * arguments and calls Encode, which sets up muxer and codec, writes the header, sends fixed-size
 * blocks through Encoder::Send, flushes and writes the trailer. Encoder owns the FFmpeg objects,
 * so each early return frees whatever exists by then. A failure once the output was opened makes
 * WriteWma delete the file.
 */
#include "platform/music/WmaWriter.h"

#include <cstdio>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace music {

namespace {

struct Encoder {
    AVFormatContext* format = nullptr;
    AVCodecContext*  codec  = nullptr;
    AVFrame*         frame  = nullptr;
    AVPacket*        packet = nullptr;
    AVStream*        stream = nullptr;
    bool             opened = false;                     // the output file exists

    ~Encoder()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format) {
            // avformat_free_context does not close pb, so it is closed here while format still
            // exists.
            if (opened) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Sends one frame, or null to begin the flush, then writes out each packet the codec has
    // ready. EAGAIN means it wants more input and EOF that the flush is done, so both are success.
    bool Send(const AVFrame* f)
    {
        if (avcodec_send_frame(codec, f) < 0) return false;
        for (;;) {
            const int r = avcodec_receive_packet(codec, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return false;
            // The codec stamps packets in units of 1/rate, but writing the header may have changed
            // the stream's time base, so the times are converted before muxing.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0) return false;
        }
    }
};

bool Encode(const char* path, const int16_t* samples, size_t frames, int channels, int rate, bool* created)
{
    Encoder e;
    const AVCodec* wma = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    if (!wma || avformat_alloc_output_context2(&e.format, nullptr, "asf", path) < 0 || !e.format) return false;
    e.stream = avformat_new_stream(e.format, nullptr);
    e.codec  = avcodec_alloc_context3(wma);
    if (!e.stream || !e.codec) return false;

    av_channel_layout_default(&e.codec->ch_layout, channels);
    e.codec->sample_rate = rate;
    e.codec->sample_fmt  = AV_SAMPLE_FMT_FLTP;
    e.codec->bit_rate    = channels == 2 ? 128000 : 64000;
    e.codec->time_base   = AVRational{1, rate};
    if (e.format->oformat->flags & AVFMT_GLOBALHEADER) e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(e.codec, wma, nullptr) < 0) return false;
    if (avcodec_parameters_from_context(e.stream->codecpar, e.codec) < 0) return false;
    e.stream->time_base = e.codec->time_base;

    if (avio_open(&e.format->pb, path, AVIO_FLAG_WRITE) < 0) return false;
    e.opened = true;
    *created = true;
    if (avformat_write_header(e.format, nullptr) < 0) return false;

    e.frame  = av_frame_alloc();
    e.packet = av_packet_alloc();
    if (!e.frame || !e.packet) return false;
    const int block = e.codec->frame_size > 0 ? e.codec->frame_size : 2048;
    e.frame->nb_samples = block;
    e.frame->format     = e.codec->sample_fmt;
    e.frame->sample_rate = rate;
    if (av_channel_layout_copy(&e.frame->ch_layout, &e.codec->ch_layout) < 0) return false;
    if (av_frame_get_buffer(e.frame, 0) < 0) return false;

    // One block more than the samples fill: the codec's delay keeps the last block back otherwise.
    const size_t total = (frames + block - 1) / block * block + block;
    // With 3000 frames and a block of 2048, total is 4096 + 2048 = 6144: three blocks, zeros from
    // frame 3000 on. With no frames, one silent block is sent.
    for (size_t at = 0; at < total; at += static_cast<size_t>(block)) {
        // The codec may still hold a reference to the samples of the last send; this gives the
        // frame its own copy in that case.
        if (av_frame_make_writable(e.frame) < 0) return false;
        for (int c = 0; c < channels; ++c) {
            float* out = reinterpret_cast<float*>(e.frame->data[c]);
            for (int i = 0; i < block; ++i) {
                const size_t f = at + static_cast<size_t>(i);
                // Interleaved input goes to one float plane per channel, and -32768 becomes -1.0.
                out[i] = f < frames ? samples[f * channels + c] / 32768.0f : 0.0f;
            }
        }
        e.frame->pts = static_cast<int64_t>(at);
        if (!e.Send(e.frame)) return false;
    }
    if (!e.Send(nullptr)) return false;
    return av_write_trailer(e.format) >= 0;
}

} // namespace

bool WriteWma(const char* path, const int16_t* samples, size_t frames, int channels, int rate)
{
    if (!path || (!samples && frames) || (channels != 1 && channels != 2) || rate < 8000 || rate > 48000)
        return false;
    bool created = false;
    const bool ok = Encode(path, samples, frames, channels, rate, &created);
    // Encode has returned, so its Encoder has closed the file. When created is false, the path was
    // never opened, and a file already there is left alone.
    if (!ok && created) std::remove(path);
    return ok;
}

} // namespace music
