/*
 * Loads WAV samples from the sound archive into device buffers and plays them. InitSound builds
 * the device and its running primary buffer, LoadSounds fills slots in AudioState, and PlayIfOn
 * starts a sound if the setting allows. WireAudio has to supply the api and window pointers before
 * InitSound uses them. A setting of 255 shuts the subsystem out, whereas 0 skips loading and new
 * starts through PlayIfOn but still lets a sound be stopped.
 */
#include "game/audio/Audio.h"

#include <cstring>

#include "game/core/Log.h"
#include "game/core/Pak.h"
#include "game/core/Settings.h"

namespace {

uint8_t SoundSetting() { return gSettings.sound; }

// Reads bytes from the archive into a locked region; what the stream lacks stays silent.
void ReadRegion(FILE* pak, void* region, uint32_t bytes, uint8_t silence)
{
    if (!region || bytes == 0) return;
    size_t got = std::fread(region, 1, bytes, pak);
    if (got < bytes) std::memset(static_cast<uint8_t*>(region) + got, silence, bytes - got);
}

} // namespace

Sound::~Sound()
{
    if (!buffer) return;
    if (SoundSetting() != 255) {
        LogDetail("&nbsp;&nbsp;&nbsp;&nbsp;Zastavuju zvuk.");
        StopSound();
        LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Mazu zvuk.");
    }
    delete buffer;
    buffer = nullptr;
    if (SoundSetting() != 255) LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Zvuk byl uvolnen.");
}

// Opens the archive for this one sound. LoadSoundFrom takes an archive already open, at whatever
// position, because PakFind does its own seeking.
bool Sound::LoadSound(const char* name, sound::Device* device)
{
    if (SoundSetting() == 255) return true;
    FILE* pak = PakOpen("data\\sounds.pak");
    if (!pak) return false;
    bool ok = LoadSoundFrom(pak, name, device);
    PakClose(pak);
    return ok;
}

bool Sound::LoadSoundFrom(FILE* pak, const char* name, sound::Device* device)
{
    if (SoundSetting() == 255) return true;
    // The old buffer goes before anything can fail, so a failed load leaves the object silent
    // instead of holding the previous sound.
    delete buffer;
    buffer = nullptr;

    // The result is the entry's size, and on success the stream now stands at the entry's first
    // byte.
    uint32_t entry = PakFind(pak, name);
    LogInfo("Otviram zvukovy soubor %s...", name);
    LogDetail("&nbsp;&nbsp;&nbsp;&nbsp;Vytvarim sekundarni soundbuffer...");
    if (entry == 0) {
        // Reading on would take whatever lies at the stream's position.
        LogError("Nenalezen zvukovy soubor %s", name);
        return false;
    }

    uint8_t head[WavHeaderSize];
    WavHeader wav{};
    // The size is tested before the subtraction, which is unsigned and would wrap for an entry
    // under 44 bytes. An entry of 1044 bytes may declare up to 1000 bytes of samples; more would
    // run past its end in the archive.
    if (entry < WavHeaderSize || std::fread(head, 1, WavHeaderSize, pak) != WavHeaderSize ||
        !ReadWavHeader(head, WavHeaderSize, &wav) || wav.dataSize > entry - WavHeaderSize) {
        LogError("Soubor neni ve WAV formatu.");
        return false;
    }

    sound::WaveFormat format = WavBufferFormat(wav);
    sound::BufferDesc desc{36,
                           sound::BufferFlag::CtrlFrequency | sound::BufferFlag::CtrlPan |
                               sound::BufferFlag::CtrlVolume | sound::BufferFlag::CtrlPositionNotify,
                           wav.dataSize, &format};
    sound::Buffer* created = nullptr;
    if (!device || device->CreateSoundBuffer(desc, &created) != sound::Result::Ok ||
        !created) {
        delete created;
        LogError("Nepodarilo se vytvorit sound buffer.");
        return false;
    }
    buffer = created;

    LogDetail("&nbsp;&nbsp;&nbsp;&nbsp;Nahravam zvuk do sekundarniho soundbufferu...");
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    // A lock can come back as two regions. They are filled in order, since the second read goes on
    // where the first ended, and ReadRegion passes over an empty one.
    if (buffer->Lock(0, wav.dataSize, &p1, &n1, &p2, &n2, 0) == sound::Result::Ok) {
        // 8-bit PCM is unsigned with its midpoint at 0x80, while 16-bit PCM is signed around 0.
        uint8_t silence = wav.bitsPerSample == 8 ? 0x80 : 0x00;
        ReadRegion(pak, p1, n1, silence);
        ReadRegion(pak, p2, n2, silence);
        buffer->Unlock(p1, n1, p2, n2);
    }
    LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Zvuk nahrany OK...");
    return true;
}

bool Sound::PlaySound(bool loop, uint8_t volume, uint8_t pan)
{
    if (SoundSetting() == 255 || !buffer) return true;
    // With setting 50 and volume 80 the scaled value is (25 + 50) * 80 * 0.01 = 60, hence 100 * 60
    // - 10000 = -4000.
    int32_t hundredthsDb = SoundBufferVolume(SoundSetting(), volume);
    // A Sound has a single buffer, so a second start cuts off the first and begins again from
    // position 0.
    if (IsSoundPlaying()) StopSound();
    // Volume and pan before the start, so no block is mixed at the previous volume.
    buffer->SetVolume(hundredthsDb);
    buffer->SetPan(SoundBufferPan(pan));
    buffer->Play(loop);
    return true;
}

bool Sound::StopSound()
{
    // Also with the setting at 0: a loop started before the switch must not play on.
    if (SoundSetting() == 255 || !buffer) return true;
    buffer->Stop();
    // Stop leaves the play position where it was; without the rewind the next start would resume
    // in mid-sound.
    buffer->SetCurrentPosition(0);
    return true;
}

bool Sound::IsSoundPlaying()
{
    if (SoundSetting() == 255) return true;
    if (!buffer) return false;
    uint32_t status = 0;
    if (buffer->GetStatus(&status) != sound::Result::Ok) return false;
    return (status & sound::Status::Playing) != 0;
}

bool SoundOn() { return SoundSetting() != 0 && SoundSetting() != 255; }

bool InitSound(AudioState& audio)
{
    if (SoundSetting() == 255) return true;
    // Set before the attempt but not for 255, so LoadSounds does not repeat a failed start, yet
    // can still make the device if sound was shut out earlier.
    audio.initTried = true;
    LogInfo("Inicializace DirectSound...");
    delete audio.primary;
    delete audio.device;
    audio.primary = nullptr;
    audio.device = nullptr;

    // A failure leaves no device behind, so every later load fails the same way.
    auto fail = [&audio] {
        delete audio.primary;
        delete audio.device;
        audio.primary = nullptr;
        audio.device = nullptr;
        return false;
    };
    LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Vytvareni DirectSound...");
    if (!audio.soundApi || audio.soundApi->CreateDevice(&audio.device) != sound::Result::Ok || !audio.device) {
        // The sound and music rows that follow each blame their own file; this row gives the cause.
        const char* why = audio.soundApi ? audio.soundApi->FailureReason() : "";
        LogWarning("Zvukove zarizeni nelze otevrit (%s) - hra pobezi bez zvuku.", why && *why ? why : "neznamy duvod");
        return fail();
    }
    LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Nastavit cooperative level...");
    // DirectSound lets the primary buffer's format be changed only from the priority level up, so
    // this has to precede SetFormat.
    if (audio.device->SetCooperativeLevel(audio.window, sound::Coop::Priority) != sound::Result::Ok)
        return fail();
    LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Vytvorit primarni sound buffer...");
    sound::BufferDesc desc{36, sound::BufferFlag::PrimaryBuffer, 0, nullptr};
    if (audio.device->CreateSoundBuffer(desc, &audio.primary) != sound::Result::Ok || !audio.primary)
        return fail();
    LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Nastavit format primarniho sound bufferu...");
    // PCM, stereo, 16-bit at 22050 Hz: 2 * 16 / 8 = 4 bytes a block and 22050 * 4 = 88200 bytes a
    // second.
    sound::WaveFormat format{1, 2, 22050, 88200, 4, 16, 0};
    if (audio.primary->SetFormat(format) != sound::Result::Ok) return fail();
    LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Spustit primarni soundbuffer...");
    // Looping the primary buffer keeps the mixer running between sounds.
    if (audio.primary->Play(true) != sound::Result::Ok) return fail();
    LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Inicializace DirectSound OK");
    return true;
}

void LoadSounds(AudioState& audio)
{
    if (!SoundOn() || audio.soundsLoaded) return;
    // Sound was off at start-up and has been switched on since: the device comes now.
    if (!audio.device && !audio.initTried) InitSound(audio);

    struct Named { Sound** slot; const char* file; };
    const Named named[] = {
        {&audio.jump, "jump.wav"},       {&audio.fall, "fall.wav"},       {&audio.death, "smrt.wav"},
        {&audio.teleport, "teleport.wav"}, {&audio.hit[0], "zasah1.wav"}, {&audio.hit[1], "zasah2.wav"},
        {&audio.hit[2], "zasah3.wav"},   {&audio.step[0], "step1.wav"},   {&audio.step[1], "step2.wav"},
        {&audio.step[2], "step3.wav"},
    };
    for (const Named& n : named) {
        // The slot keeps its object even when the load fails; without a buffer PlaySound simply
        // does nothing.
        if (!*n.slot) *n.slot = new Sound();
        (*n.slot)->LoadSound(n.file, audio.device);
    }

    FILE* pak = PakOpen("data\\sounds.pak");
    if (pak) {
        char name[16];
        for (int k = 1; k <= MaxEffectSounds; ++k) {
            std::snprintf(name, sizeof name, "ef%d.wav", k);
            // Effects must be numbered without gaps: with ef1, ef2 and ef4 in the archive, loading
            // ends after ef2.
            if (PakFind(pak, name) == 0) break;
            if (!audio.effect[k - 1]) audio.effect[k - 1] = new Sound();
            audio.effect[k - 1]->LoadSound(name, audio.device);
        }
        PakClose(pak);
    }
    // Set whatever the loads returned, so failed sounds are not tried again until FreeSounds
    // clears it.
    audio.soundsLoaded = true;
}

void FreeSounds(AudioState& audio)
{
    Sound** const order[] = {&audio.jump,    &audio.fall,     &audio.hit[0],  &audio.hit[1],
                             &audio.hit[2],  &audio.death,    &audio.teleport, &audio.step[0],
                             &audio.step[1], &audio.step[2]};
    for (Sound** s : order) {
        delete *s;
        *s = nullptr;
    }
    for (Sound*& s : audio.effect) {
        delete s;
        s = nullptr;
    }
    // LoadSounds does not fill these slots, but their buffers too have to go before the device.
    for (Sound*& s : audio.weapon) {
        delete s;
        s = nullptr;
    }
    // initTried stays as it was: once it is set, InitSound has to be called explicitly before
    // sounds are loaded again.
    audio.soundsLoaded = false;

    bool on = SoundOn();
    if (on) LogInfo("Mazu primarni soundbuffer");
    delete audio.primary;
    audio.primary = nullptr;
    if (on) LogInfo("Mazu Directsound");
    delete audio.device;
    audio.device = nullptr;
}

Sound* EffectSound(const AudioState& audio, int id)
{
    if (id == 0) return audio.fall;
    if (id < 1 || id > MaxEffectSounds) return nullptr;
    // Null when no effect was loaded under that number, which PlayIfOn accepts.
    return audio.effect[id - 1];
}

void PlayIfOn(Sound* sound, bool loop, uint8_t volume, uint8_t pan)
{
    if (sound && SoundOn()) sound->PlaySound(loop, volume, pan);
}

void WireAudio(AudioState& audio, const Platform& platform, window::Window* window)
{
    audio.soundApi = platform.sound;
    audio.musicApi = platform.music;
    audio.system = platform.system;
    audio.window = window;
}
