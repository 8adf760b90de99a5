// Sounds and music of the demo campaign, synthesised from fixed seeds.
#include <algorithm>
#include <cmath>

#include "tools/demo/Demo.h"

namespace demo {

namespace {

// Turns times in seconds into sample positions throughout, and is also written to the WAV data.
// Music entries carry no rate of their own, so whoever takes them has to use the same value.
constexpr int kRate = 22050;
constexpr float kTau = 6.2831853f;

// A mono buffer of fixed length that starts silent. Tone and Noise add into it, so layers can be
// stacked in one voice, and sums beyond 1 are allowed until Pcm scales them.
struct Voice {
    std::vector<float> s;
    explicit Voice(float seconds) : s(size_t(seconds * kRate), 0.0f) {}
};

// A tone gliding from f0 to f1 with an attack/decay envelope; shape 0 sine, 1 square, 2 saw.
void Tone(Voice* v, float start, float len, float f0, float f1, float amp, int shape, float decay) {
    size_t a = size_t(start * kRate), n = size_t(len * kRate);
    float phase = 0;
    // The second test cuts a tone off at the end of the voice instead of growing the buffer.
    for (size_t i = 0; i < n && a + i < v->s.size(); ++i) {
        float t = float(i) / float(n);
        // The glide is even in pitch rather than in hertz: from 220 to 880 the middle is 440. Both
        // frequencies must be above zero.
        float f = f0 * std::pow(f1 / f0, t);
        // Phase is accumulated sample by sample, so the wave stays continuous while the frequency
        // changes. Keeping it within 0..1 also preserves float precision.
        phase += f / kRate;
        phase -= std::floor(phase);
        float w = shape == 0 ? std::sin(kTau * phase) : shape == 1 ? (phase < 0.5f ? 1.0f : -1.0f) : 2 * phase - 1;
        // A rise of 4 ms avoids a click at the start. The decay runs over the tone's own length,
        // not over seconds: with 3 it ends at about 5 percent, however long the tone is.
        float env = std::min(1.0f, float(i) / (0.004f * kRate)) * std::exp(-decay * t);
        v->s[a + i] += w * amp * env;
    }
}

// Filtered noise; cutoff 0..1 picks how dark it is.
void Noise(Voice* v, Rng* rng, float start, float len, float amp, float cutoff, float decay) {
    size_t a = size_t(start * kRate), n = size_t(len * kRate);
    float lp = 0;
    for (size_t i = 0; i < n && a + i < v->s.size(); ++i) {
        float t = float(i) / float(n);
        // A one-pole low-pass: the output moves by the cutoff fraction towards each new random
        // value. At 1 the noise passes unchanged; small values make it darker and also quieter.
        lp += (rng->Range(-1, 1) - lp) * cutoff;
        float env = std::min(1.0f, float(i) / (0.002f * kRate)) * std::exp(-decay * t);
        v->s[a + i] += lp * amp * env;
    }
}

// Scales loud voices down to a peak of 0.9 but never raises quiet ones: a peak of 1.8 is halved,
// while 0.45 stays. The tiny starting peak prevents a division by zero for a silent voice.
std::vector<int16_t> Pcm(const Voice& v) {
    float peak = 0.0001f;
    for (float x : v.s) peak = std::max(peak, std::fabs(x));
    float gain = std::min(1.0f, 0.9f / peak) * 32767.0f;
    std::vector<int16_t> out(v.s.size());
    for (size_t i = 0; i < v.s.size(); ++i) out[i] = int16_t(std::lround(v.s[i] * gain));
    return out;
}

void Add(Output* out, const std::string& name, const Voice& v) {
    fmt::Bytes b;
    fmt::WriteWav(Pcm(v), 1, kRate, &b);
    out->sounds.push_back({name, std::move(b)});
}

} // namespace

// One generator runs through all the sounds, and Noise draws a number for each sample it writes.
// Adding, moving or lengthening a Noise call therefore changes the noise in the sounds after it;
// Tone calls draw nothing.
void MakeSounds(Output* out) {
    Rng rng(2024);
    { Voice v(0.25f); Tone(&v, 0, 0.25f, 220, 520, 0.6f, 0, 3); Noise(&v, &rng, 0, 0.05f, 0.3f, 0.3f, 5); Add(out, "jump.wav", v); }
    { Voice v(0.3f); Noise(&v, &rng, 0, 0.3f, 1.0f, 0.05f, 8); Tone(&v, 0, 0.2f, 90, 50, 0.8f, 0, 6); Add(out, "fall.wav", v); }
    { Voice v(1.0f); Tone(&v, 0, 1.0f, 300, 80, 0.7f, 2, 2); Tone(&v, 0.05f, 0.9f, 310, 75, 0.4f, 2, 2); Add(out, "smrt.wav", v); }
    {
        Voice v(1.2f);
        // Six rising notes start 0.15 s apart and overlap. The last begins at 0.75 s, so its final
        // 0.05 s is cut off by the end of the voice.
        for (int k = 0; k < 6; ++k) Tone(&v, float(k) * 0.15f, 0.5f, 300.0f + float(k) * 150, 900.0f + float(k) * 200, 0.3f, 0, 3);
        Add(out, "teleport.wav", v);
    }
    for (int k = 1; k <= 3; ++k) {
        Voice v(0.25f);
        Noise(&v, &rng, 0, 0.2f, 0.6f, 0.15f, 6);
        // The variants differ in pitch: the first glides from 220 to 130, the third from 300 to
        // 170.
        Tone(&v, 0, 0.22f, 180.0f + 40.0f * float(k), 110.0f + 20.0f * float(k), 0.6f, 2, 5);
        Add(out, "zasah" + std::to_string(k) + ".wav", v);
    }
    for (int k = 1; k <= 3; ++k) {
        Voice v(0.09f);
        Noise(&v, &rng, 0, 0.08f, 0.8f, 0.08f + 0.03f * float(k), 12);
        Tone(&v, 0, 0.05f, 120.0f + 15.0f * float(k), 70, 0.4f, 0, 10);
        Add(out, "step" + std::to_string(k) + ".wav", v);
    }
    // Effect sounds 1-6: enemy gun, enemy gun 2, ricochet, explosion, pickup, fireball.
    { Voice v(0.35f); Noise(&v, &rng, 0, 0.3f, 1.0f, 0.5f, 10); Tone(&v, 0, 0.1f, 160, 60, 0.6f, 1, 8); Add(out, "ef1.wav", v); }
    { Voice v(0.35f); Noise(&v, &rng, 0, 0.3f, 1.0f, 0.35f, 9); Tone(&v, 0, 0.12f, 140, 50, 0.6f, 1, 8); Add(out, "ef2.wav", v); }
    { Voice v(0.4f); Tone(&v, 0, 0.4f, 2400, 900, 0.4f, 0, 4); Noise(&v, &rng, 0, 0.05f, 0.5f, 0.6f, 10); Add(out, "ef3.wav", v); }
    { Voice v(1.6f); Noise(&v, &rng, 0, 1.6f, 1.0f, 0.04f, 3); Tone(&v, 0, 0.8f, 70, 30, 0.9f, 0, 3); Add(out, "ef4.wav", v); }
    { Voice v(0.5f); Tone(&v, 0, 0.15f, 880, 880, 0.4f, 0, 2); Tone(&v, 0.12f, 0.35f, 1320, 1320, 0.4f, 0, 3); Add(out, "ef5.wav", v); }
    { Voice v(0.9f); Noise(&v, &rng, 0, 0.9f, 0.8f, 0.1f, 2); Tone(&v, 0, 0.9f, 200, 90, 0.3f, 2, 1); Add(out, "ef6.wav", v); }
    // Weapons 1-5; the flamethrower's sound loops while the button is held.
    { Voice v(0.4f); Noise(&v, &rng, 0, 0.35f, 1.0f, 0.45f, 9); Tone(&v, 0, 0.08f, 300, 90, 0.7f, 1, 6); Add(out, "zbran1.wav", v); }
    {
        Voice v(1.0f);
        // With no decay and the full length, the level holds until the last sample, as a looping
        // sound needs.
        Noise(&v, &rng, 0, 1.0f, 0.8f, 0.12f, 0);
        Tone(&v, 0, 1.0f, 75, 75, 0.2f, 2, 0);
        Add(out, "zbran2.wav", v);
    }
    { Voice v(0.8f); Noise(&v, &rng, 0, 0.7f, 1.0f, 0.25f, 5); Tone(&v, 0, 0.2f, 120, 40, 0.9f, 1, 5); Add(out, "zbran3.wav", v); }
    { Voice v(0.15f); Noise(&v, &rng, 0, 0.12f, 1.0f, 0.55f, 12); Tone(&v, 0, 0.05f, 400, 150, 0.5f, 1, 10); Add(out, "zbran4.wav", v); }
    {
        Voice v(1.4f);
        Noise(&v, &rng, 0, 0.3f, 0.8f, 0.3f, 4);
        Tone(&v, 0, 1.3f, 90, 40, 0.6f, 2, 2);
        Noise(&v, &rng, 0.1f, 1.3f, 0.6f, 0.05f, 3);
        Add(out, "zbran5.wav", v);
    }
}

// Adds each track as interleaved 16-bit stereo samples, not as an encoded file, whatever the
// name's extension suggests. In the table, root is a MIDI note and tempo is beats per minute.
void MakeMusic(Output* out) {
    // Eleven short loops: a pad on a four-chord progression, a bass line and a beat.
    struct Track { const char* name; int root; int tempo; uint64_t seed; bool minor; };
    const Track tracks[] = {{"menumusic.wma", 57, 84, 1, true},   {"credits.wma", 60, 92, 2, false},
                            {"outromusic.wma", 55, 70, 3, false}, {"music1.wma", 52, 112, 4, true},
                            {"music2.wma", 54, 120, 5, true},     {"music3.wma", 50, 104, 6, true},
                            {"music4.wma", 49, 96, 7, true},      {"music5.wma", 53, 126, 8, true},
                            {"music6.wma", 56, 108, 9, false},    {"music7.wma", 48, 132, 10, true},
                            {"Music.wma", 57, 100, 11, true}};
    for (const Track& t : tracks) {
        // Each track has its own generator, so changing one tune leaves the others alone.
        Rng rng(t.seed * 7919);
        const float seconds = 16.0f;
        const size_t frames = size_t(seconds * kRate);
        std::vector<float> left(frames, 0), right(frames, 0);
        // Chord notes are semitone offsets from the root, one chord per bar.
        const int major[4][3] = {{0, 4, 7}, {5, 9, 12}, {7, 11, 14}, {-3, 0, 4}};
        const int minor[4][3] = {{0, 3, 7}, {-4, 0, 3}, {-2, 2, 5}, {-5, -1, 2}};
        float beat = 60.0f / float(t.tempo);
        // Note 69 is 440 Hz and 12 semitones double the frequency, so 57 gives 220 Hz.
        auto freq = [](int midi) { return 440.0f * std::pow(2.0f, float(midi - 69) / 12.0f); };
        // Only whole bars are played and the rest of the 16 seconds stays silent. At tempo 120
        // eight bars fill it; at 84 there are five.
        int bars = int(seconds / (beat * 4));
        for (int bar = 0; bar < bars; ++bar) {
            const int* chord = t.minor ? minor[bar % 4] : major[bar % 4];
            float b0 = float(bar) * beat * 4;
            for (int n = 0; n < 3; ++n) {
                float f = freq(t.root + 12 + chord[n]);
                size_t a = size_t(b0 * kRate), len = size_t(beat * 4 * kRate);
                for (size_t i = 0; i < len && a + i < frames; ++i) {
                    float tt = float(i) / kRate;
                    // A quarter-second fade at both ends of the bar lets chords change without a
                    // click.
                    float env = std::min(1.0f, tt * 4) * std::min(1.0f, (beat * 4 - tt) * 4);
                    float s = (std::sin(kTau * f * tt) + 0.3f * std::sin(kTau * f * 2.003f * tt)) * 0.08f * env;
                    // The first chord note leans left, the last leans right and the middle one is
                    // equal on both sides.
                    left[a + i] += s * (n == 0 ? 1.0f : 0.6f);
                    right[a + i] += s * (n == 2 ? 1.0f : 0.6f);
                }
            }
            for (int q = 0; q < 8; ++q) {
                // Picks one of the three chord notes at random, so the bass always fits the pad,
                // two octaves above it.
                int step = int(rng.Next() % 3);
                float f = freq(t.root - 12 + chord[step]);
                size_t a = size_t((b0 + float(q) * beat / 2) * kRate), len = size_t(beat / 2 * kRate);
                for (size_t i = 0; i < len && a + i < frames; ++i) {
                    float tt = float(i) / kRate;
                    float ph = f * tt - std::floor(f * tt);
                    float s = (2 * ph - 1) * 0.12f * std::exp(-tt * 6);
                    left[a + i] += s;
                    right[a + i] += s;
                }
            }
            for (int q = 0; q < 4; ++q) {
                size_t a = size_t((b0 + float(q) * beat) * kRate);
                size_t len = size_t(0.18f * kRate);
                for (size_t i = 0; i < len && a + i < frames; ++i) {
                    float tt = float(i) / kRate;
                    // The pitch drops quickly towards 60 Hz, which gives the thump of a drum.
                    float kick = std::sin(kTau * (60 + 90 * std::exp(-tt * 30)) * tt) * std::exp(-tt * 14) * 0.35f;
                    // The hat sounds on the second and fourth beat. It draws from the same
                    // generator as the bass, so changing its length would also alter later bass
                    // notes.
                    float hat = (q % 2 ? rng.Range(-1, 1) * std::exp(-tt * 60) * 0.08f : 0);
                    left[a + i] += kick + hat;
                    right[a + i] += kick + hat;
                }
            }
        }
        std::vector<int16_t> pcm(frames * 2);
        for (size_t i = 0; i < frames; ++i) {
            // The layers are summed without a limit, so the clamp must come before the conversion
            // to 16 bits.
            pcm[i * 2] = int16_t(std::lround(std::clamp(left[i], -1.0f, 1.0f) * 30000));
            pcm[i * 2 + 1] = int16_t(std::lround(std::clamp(right[i], -1.0f, 1.0f) * 30000));
        }
        out->music.push_back({t.name, std::move(pcm)});
    }
}

} // namespace demo
