// Fixtures of the player tests: a Game on the harness with input and sound, and small stages
// whose BSP trees come from the stage compiler (axis-aligned rooms) or are written by hand (a wall
// at an angle, open space). Only the tree matters to movement, so the map is an empty LevelMap
// holding the tree.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/Settings.h"
#include "game/input/Input.h"
#include "game/shell/Game.h"
#include "game/world/LevelMap.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/core/LogRows.h"
#include "tests/harness/Harness.h"
#include "tools/formats/Pak.h"
#include "tools/formats/Stage.h"
#include "tools/formats/Texts.h"
#include "tools/map/MapCompiler.h"

namespace playertest {

inline fmt::BspNode Node(float a, float b, float c, float d, int32_t front, bool leaf)
{
    fmt::BspNode n;
    n.frontIsLeaf = leaf;
    n.front = front;
    n.back = -1;
    n.plane[0] = a; n.plane[1] = b; n.plane[2] = c; n.plane[3] = d;
    return n;
}

// One convex leaf bounded by the given planes (each facing into the leaf).
inline fmt::BspFile ConvexRoom(const std::vector<std::array<float, 4>>& planes, const float (&lo)[3], const float (&hi)[3])
{
    fmt::BspFile f;
    for (size_t i = 0; i < planes.size(); ++i) {
        const bool last = i + 1 == planes.size();
        f.nodes.push_back(Node(planes[i][0], planes[i][1], planes[i][2], planes[i][3], last ? 0 : int32_t(i + 1), last));
    }
    fmt::BspLeaf leaf = {{lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}, {0, 0, 0}};
    f.leaves.push_back(leaf);
    return f;
}

// The axis-aligned box [lo, hi] as one leaf.
inline fmt::BspFile BoxRoom(const float (&lo)[3], const float (&hi)[3])
{
    return ConvexRoom({{1, 0, 0, -lo[0]}, {-1, 0, 0, hi[0]}, {0, 1, 0, -lo[1]}, {0, -1, 0, hi[1]},
                       {0, 0, 1, -lo[2]}, {0, 0, -1, hi[2]}},
                      lo, hi);
}

// A stage source through the stage compiler; only its tree is kept.
inline fmt::BspFile CompiledTree(const std::string& source)
{
    mapc::StageSource src;
    std::string error;
    if (!mapc::ParseStageSource(source, &src, &error)) ADD_FAILURE() << error;
    mapc::CompiledStage out;
    if (!mapc::CompileStage(src, &out, &error)) ADD_FAILURE() << error;
    return out.bsp;
}

inline fmt::WeaponText Weapon(const char* name, int kadence, bool plynula, int kick = 0, int push = 0)
{
    fmt::WeaponText w;
    w.name = name;
    w.kadence = kadence;
    w.plynula = plynula ? 1 : 0;
    w.kick = kick;
    w.push = push;
    return w;
}

inline std::vector<fmt::BonusText> TwelveBonuses()
{
    const char* names[ShopItems] = {"Vesta", "Lekarna", "Plamenomet", "Brokovnice", "Samopal", "Bazuka",
                                    "Velka lekarna", "Zdravi", "Boty", "Pancir", "Munice", "Nic"};
    std::vector<fmt::BonusText> list;
    for (int i = 0; i < ShopItems; ++i) {
        fmt::BonusText b;
        b.name = names[i];
        b.price[0] = 100 * i;
        b.price[1] = 100 * i + 10;
        b.price[2] = 100 * i + 20;
        list.push_back(b);
    }
    return list;
}

// A Game with input and (unless sound is 255) a sound device, the archives of the test written
// first: data.pak with zbrane.txt and sounds.pak with the player's and the weapons' sounds.
class PlayerGame : public ::testing::Test {
protected:
    void Start(uint8_t sound = 80, uint8_t logging = 0,
               const std::vector<fmt::WeaponText>& list = {Weapon("pistole", 200, false, 5, 3),
                                                           Weapon("plamen", 100, true)})
    {
        ReleaseGame();                               // a test that starts again drops the Game before
        std::string text, error;
        ASSERT_TRUE(fmt::WriteWeaponsText(list, TwelveBonuses(), &text, &error)) << error;
        WriteArchive("data/data.pak", {{"zbrane.txt", fmt::Bytes(text.begin(), text.end())}});
        std::vector<fmt::PakEntry> sounds;
        for (const char* n : {"jump.wav", "fall.wav", "smrt.wav", "teleport.wav", "zasah1.wav", "zasah2.wav",
                              "zasah3.wav", "step1.wav", "step2.wav", "step3.wav", "zbran1.wav", "zbran2.wav",
                              "zbran3.wav", "zbran4.wav", "zbran5.wav"}) {
            audiotest::Bytes wav = audiotest::MakeWav(1, 22050, 16, audiotest::Pcm16({1, 2, 3, 4}));
            sounds.push_back({n, fmt::Bytes(wav.begin(), wav.end())});
        }
        WriteArchive("data/sounds.pak", sounds);

        Settings s = SettingsDefaults();
        s.logging = logging;
        s.sound = sound;
        s.music = 255;
        ASSERT_TRUE(h.WriteFile("setup.dat", std::string(reinterpret_cast<const char*>(&s), sizeof s) + std::string(4, '\0')));
        game = new Game(h.platform);
        gGame = game;
        ASSERT_TRUE(game->Init(h.window.get()));
        ASSERT_NE(game->input, nullptr);
        if (sound != 0 && sound != 255) LoadSounds(game->audio);
        game->mode = 0;
        game->nextMode = 0;
    }
    void TearDown() override
    {
        ReleaseGame();
        gSettings.logging = 0;
    }
    void ReleaseGame()
    {
        delete game;
        game = nullptr;
        gGame = nullptr;
    }

    void WriteArchive(const char* name, const std::vector<fmt::PakEntry>& entries)
    {
        fmt::Bytes b;
        std::string error;
        ASSERT_TRUE(fmt::WritePak(entries, &b, &error)) << error;
        ASSERT_TRUE(h.WriteFile(name, b.data(), b.size()));
    }

    // The stage: a map holding only the tree, with its start and goal points.
    void UseTree(const fmt::BspFile& tree, const int (&start)[3] = {0, 0, 0}, const int (&goal)[3] = {100000, 0, 0})
    {
        fmt::Bytes bytes;
        std::string error;
        ASSERT_TRUE(fmt::WriteBsp(tree, &bytes, &error)) << error;
        game->DeleteLevelMap();
        game->levelMap = new LevelMap(nullptr);
        ASSERT_TRUE(game->levelMap->bsp->ReadBsp(bytes.data(), bytes.size(), "test"));
        game->levelMap->bsp->SetAllVisible();
        for (int i = 0; i < 3; ++i) {
            game->levelMap->start[i] = start[i];
            game->levelMap->goal[i] = goal[i];
        }
        game->levelMap->ready = true;                // as a whole load leaves it
    }

    void Place(double x, double y, double z)
    {
        game->position[0] = game->previousPosition[0] = x;
        game->position[1] = game->previousPosition[1] = y;
        game->position[2] = game->previousPosition[2] = z;
    }
    void Look(float x, float y, float z)
    {
        game->viewDirection[0] = x;
        game->viewDirection[1] = y;
        game->viewDirection[2] = z;
    }

    // One frame of the main loop's share: input polled, previous position kept, the step run.
    void Frame(std::initializer_list<uint8_t> keys, int dt = 17, bool leftButton = false, bool rightButton = false)
    {
        h.input.ReleaseAllKeys();
        for (uint8_t k : keys) h.input.SetKey(k, true);
        h.input.SetButton(0, leftButton);
        h.input.SetButton(1, rightButton);
        game->input->Poll();
        for (int i = 0; i < 3; ++i) game->previousPosition[i] = game->position[i];
        game->AdvanceFireTimer(dt);
        game->UpdatePlayer(dt);
    }

    sound::SilentBuffer* Buffer(Sound* s) { return s ? static_cast<sound::SilentBuffer*>(s->buffer) : nullptr; }

    harness::Harness h;
    Game* game = nullptr;
};

}  // namespace playertest
