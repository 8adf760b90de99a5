// Fixtures of the effect tests: a Game on the harness (recording device) whose archives hold the
// test's particles.txt and effects.txt, a small particle atlas, and the sounds the effects play;
// a stage made only of a box-shaped tree for the moving emitters.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/Random.h"
#include "game/core/Settings.h"
#include "game/shell/Game.h"
#include "game/world/BspTree.h"
#include "game/world/LevelMap.h"
#include "platform/sound/SilentSound.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/core/LogRows.h"
#include "tests/harness/Harness.h"
#include "tests/player/PlayerFixture.h"
#include "tools/formats/Media.h"
#include "tools/formats/Pak.h"

namespace effectstest {

using Rows = std::vector<std::string>;
inline const std::string N = "&nbsp;&nbsp;&nbsp;&nbsp;";

// A definition block of particles.txt from its keyword lines.
inline std::string ParticleBlock(const std::string& body = "") { return "particle\n" + body + "\nend\n"; }
inline std::string EffectBlock(const std::string& body = "") { return "effect\n" + body + "\nend\n"; }

struct Options {
    uint8_t effects = 2;
    uint8_t logging = 2;
    uint8_t sound = 255;
    bool    atlas = true;
};

// On the player tests' fixture: its archives, its stage of a tree and its placing of the player.
class EffectsGame : public playertest::PlayerGame {
protected:
    void Start(const std::string& particles, const std::string& effectsText, const Options& o = Options())
    {
        ReleaseGame();
        WriteArchive("data/data.pak", {{"particles.txt", fmt::Bytes(particles.begin(), particles.end())},
                                       {"effects.txt", fmt::Bytes(effectsText.begin(), effectsText.end())}});
        std::vector<fmt::PakEntry> objects;
        if (o.atlas) {
            fmt::Image img(16, 16);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) img.Set(x, y, 255, 255, 255, 255);
            fmt::Bytes tga;
            fmt::WriteTga(img, &tga);
            objects.push_back({"particles.tga", tga});
        } else {
            objects.push_back({"other.tga", fmt::Bytes(4, 0)});
        }
        WriteArchive("data/objects.pak", objects);
        std::vector<fmt::PakEntry> sounds;
        for (const char* n : {"jump.wav", "fall.wav", "smrt.wav", "teleport.wav", "zasah1.wav", "zasah2.wav",
                              "zasah3.wav", "step1.wav", "step2.wav", "step3.wav", "ef1.wav", "ef2.wav"}) {
            audiotest::Bytes wav = audiotest::MakeWav(1, 22050, 16, audiotest::Pcm16({1, 2, 3, 4}));
            sounds.push_back({n, fmt::Bytes(wav.begin(), wav.end())});
        }
        WriteArchive("data/sounds.pak", sounds);

        Settings s = SettingsDefaults();
        s.logging = o.logging;
        s.sound = o.sound;
        s.music = 255;
        s.effects = o.effects;
        ASSERT_TRUE(h.WriteFile("setup.dat", std::string(reinterpret_cast<const char*>(&s), sizeof s) + std::string(4, '\0')));
        game = new Game(h.platform);
        gGame = game;
        ASSERT_TRUE(game->Init(h.window.get()));
        if (o.sound != 0 && o.sound != 255) LoadSounds(game->audio);
        game->mode = game->nextMode = 0;
        SeedRandom(1);
        Mark();
    }

    void Mark() { mark = LogRows().size(); }
    Rows NewRows()
    {
        Rows all = LogRows();
        Rows out(all.begin() + long(std::min(mark, all.size())), all.end());
        mark = all.size();
        return out;
    }

    // The stage: the box [lo, hi] as one leaf; by default a wall at x = 1000.
    void UseBox(const float (&lo)[3] = {-5000, -5000, -5000}, const float (&hi)[3] = {1000, 5000, 5000})
    {
        UseTree(playertest::BoxRoom(lo, hi));
    }
    void PlacePlayer(double x, double y, double z) { Place(x, y, z); }

    int LiveParticles(int layer) const
    {
        int n = 0;
        const EffectSystem& fx = game->effects;
        for (const Particle& p : fx.particles[layer])
            if (p.age < fx.particleDefs[fx.emitters[p.owner].particleDef].particleLife) ++n;
        return n;
    }
    gfx::RecordingDevice* Device() { return h.recorder->LastDevice(); }

    size_t mark = 0;
};

} // namespace effectstest
