// Weapons: zbrane.txt with its bonus list, weapon choice, the fire timer and kadence, continuous
// fire and its looping sound, knock-back and recoil.
#include <cstring>

#include "game/core/Log.h"
#include "game/core/Timing.h"
#include "platform/system/ManualClock.h"
#include "tests/core/TestDir.h"
#include "tests/player/PlayerFixture.h"

using namespace playertest;
namespace Key = input::Key;

namespace {

// Gives the rows from the first one equal to `first` up to the end, so what Start and Game::Init
// logged before it stays out of the comparison. If the row is missing the result is empty, and a
// comparison with a non-empty list then fails.
std::vector<std::string> From(const std::vector<std::string>& rows, const std::string& first)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == first) return std::vector<std::string>(rows.begin() + long(i), rows.end());
    return {};
}

// Four non-breaking spaces, the indent of the log's detail rows. In a warning it follows the
// "Warning: " prefix, so the expected rows are put together from both.
const std::string N = "&nbsp;&nbsp;&nbsp;&nbsp;";

TEST(WeaponText, BonusNamesOfOneAndTwoWordsAndThePricesOfTheDifficulty)
{
    // Vesta, Velka lekarna and Posledni kus have three different prices, so a wrong column would
    // show. The other nine entries fill the list up to twelve. The weapon after endoffile must not
    // be counted, which is why two weapons are expected and not three.
    const std::string text =
        "# comment words are skipped\n"
        "zbran pistole kadence 300 plynula 0 damage 40 dosah 900 tolerance 7 efekthrac 2 efektstopa 5 kickback 6 4 end\n"
        "zbran plamen plynula 2 neznamy 9 end\n"
        "bonusy\n"
        " 1 2 3 Vesta end\n 4 5 6 Velka lekarna end\n 7 8 9 a end\n 1 1 1 b end\n 1 1 1 c end\n 1 1 1 d end\n"
        " 1 1 1 e end\n 1 1 1 f end\n 1 1 1 g end\n 1 1 1 h end\n 1 1 1 i end\n 10 20 30 Posledni kus end\n"
        "endoffile\nzbran zaendem end\n";
    // The difficulty picks the price column: for "1 2 3 Vesta" difficulty 0 gives 1 and difficulty
    // 2 gives 3.
    for (int difficulty : {0, 2}) {
        WeaponList list;
        ParseWeapons(text.data(), text.size(), difficulty, &list);
        ASSERT_EQ(list.weaponCount, 2);
        const WeaponDef& p = list.weapons[0];
        EXPECT_STREQ(p.name, "pistole");
        EXPECT_EQ(p.kadence, 300u);
        EXPECT_FALSE(p.plynula);
        EXPECT_EQ(p.damage, 40);
        EXPECT_EQ(p.dosah, 900);
        EXPECT_EQ(p.tolerance, 7);
        EXPECT_EQ(p.efekthrac, 2);
        EXPECT_EQ(p.efektstopa, 5);
        EXPECT_EQ(p.kick, 6);
        EXPECT_EQ(p.push, 4);
        const WeaponDef& f = list.weapons[1];          // the defaults, and any non-zero is continuous
        EXPECT_STREQ(f.name, "plamen");
        EXPECT_TRUE(f.plynula);
        EXPECT_EQ(f.kadence, 200u);
        EXPECT_EQ(f.damage, 100);
        EXPECT_EQ(f.dosah, 5000);
        EXPECT_EQ(f.efekthrac, -1);
        EXPECT_EQ(f.efektstopa, -1);
        ASSERT_EQ(list.itemCount, ShopItems);
        EXPECT_STREQ(list.items[0].name, "Vesta");
        EXPECT_STREQ(list.items[1].name, "Velka lekarna");
        EXPECT_STREQ(list.items[2].name, "a");
        EXPECT_STREQ(list.items[11].name, "Posledni kus");
        EXPECT_EQ(list.items[0].price, difficulty == 0 ? 1 : 3);
        EXPECT_EQ(list.items[1].price, difficulty == 0 ? 4 : 6);
        EXPECT_EQ(list.items[11].price, difficulty == 0 ? 10 : 30);
    }
}

TEST(WeaponText, TheNameIsLookedAtAsAKeywordAndOtherWordsInAWeaponAreSkipped)
{
    // What the weapon should hold after parsing. A value the text does not set is listed with its
    // default: kadence 200, damage 100, kick and push 0, not continuous.
    struct Case { std::string text; const char* name; uint32_t kadence; int damage, kick, push; bool plynula; };
    // The word after zbran becomes the name and is then handled as a keyword too. In "zbran end
    // kadence 300 end" the name closes the weapon, so the 300 falls outside it and kadence stays
    // 200. In "kadence x 40" no number follows, so 200 stays, x and 40 are passed over as unknown
    // words and damage 5 is still read.
    const Case cases[] = {
        {"zbran kadence 300 end endoffile", "kadence", 300, 100, 0, 0, false},     // the name reads a value
        {"zbran end kadence 300 end endoffile", "end", 200, 100, 0, 0, false},     // ends at once
        {"zbran a endoffile kadence 50 end endoffile", "a", 50, 100, 0, 0, false},  // only "end" ends it
        {"zbran a kickback 7 end endoffile", "a", 200, 100, 7, 0, false},          // one value: the kick
        {"zbran a kadence x 40 damage 5 end endoffile", "a", 200, 5, 0, 0, false},  // no number: skipped
        {"zbran a plynula -3 end endoffile", "a", 200, 100, 0, 0, true},
    };
    for (const Case& c : cases) {
        // The parser gets a pointer and a size. Unlike the string, this copy has no zero after its
        // last character, so the parser has to stop by the size alone.
        std::vector<char> bytes(c.text.begin(), c.text.end());
        WeaponList list;
        ParseWeapons(bytes.data(), bytes.size(), 0, &list);
        ASSERT_EQ(list.weaponCount, 1) << c.text;
        const WeaponDef& w = list.weapons[0];
        EXPECT_STREQ(w.name, c.name) << c.text;
        EXPECT_EQ(w.kadence, c.kadence) << c.text;
        EXPECT_EQ(w.damage, c.damage) << c.text;
        EXPECT_EQ(w.kick, c.kick) << c.text;
        EXPECT_EQ(w.push, c.push) << c.text;
        EXPECT_EQ(w.plynula, c.plynula) << c.text;
    }
}

TEST(WeaponText, BadDataIsCutAndLoggedNeverReadPastTheEnd)
{
    TestDir dir;
    sys::ManualClock clock{0};
    // The global clock now refers to a local of this test, so it has to be set back to null before
    // the test returns.
    SetTimeClock(&clock);
    gSettings.logging = 2;
    LogStart();
    // The rows are the whole log of one case in order, so an extra row fails the test just as a
    // missing one does.
    struct Case { std::string text; int weapons, items; std::vector<std::string> rows; };
    // The 26-letter name is cut to 19 characters, a to s. Effect 40 is refused and becomes -1
    // while 39 is kept, which marks the upper limit. A sixth weapon is skipped with a warning and
    // the first five stay. A weapon without its end is dropped, and a bonus list that stops after
    // two names keeps those two.
    const Case cases[] = {
        {"zbran abcdefghijklmnopqrstuvwxyz efekthrac 40 efektstopa 39 end endoffile", 1, 0,
         {"Warning: " + N + "Jmeno zbrane \"abcdefghijklmnopqrstuvwxyz\" je delsi nez 19 znaku, zkracuji.",
          "Warning: " + N + "Zbran 0: efekthrac 40 neexistuje, zbran bude bez efektu.", N + "Zbran 0 nahrana."}},
        {"zbran a end zbran b end zbran c end zbran d end zbran e end zbran f end endoffile", 5, 0,
         {N + "Zbran 0 nahrana.", N + "Zbran 1 nahrana.", N + "Zbran 2 nahrana.", N + "Zbran 3 nahrana.",
          N + "Zbran 4 nahrana.", "Warning: " + N + "Vic nez 5 zbrani, zbran f preskocena."}},
        {"zbran a kadence", 0, 0, {"Warning: " + N + "Zbran 0 nema end, ctu jen predchozi zbrane."}},
        {"bonusy 1 2 3 jedna end 4 5 6 dve slova end 7 8", 0, 2,
         {"Warning: " + N + "Seznam bonusu je neuplny (2 z 12)."}},
    };
    for (const Case& c : cases) {
        // The log of the case before is deleted first, so LogRows returns the rows of this case
        // alone.
        std::remove("gamelog.html");
        LogStart();
        // The text is copied into a buffer of exactly its size, so a read past it would be seen.
        std::vector<char> bytes(c.text.begin(), c.text.end());
        WeaponList list;
        ParseWeapons(bytes.data(), bytes.size(), 1, &list);
        EXPECT_EQ(list.weaponCount, c.weapons) << c.text;
        EXPECT_EQ(list.itemCount, c.items) << c.text;
        EXPECT_EQ(LogRows(), c.rows) << c.text;
        // One case expects a single weapon, the one with the long name, so the count is enough to
        // pick it out. The item count of 2 below picks out the short bonus list in the same way.
        if (c.weapons == 1) {
            EXPECT_STREQ(list.weapons[0].name, "abcdefghijklmnopqrs");
            EXPECT_EQ(list.weapons[0].efekthrac, -1);
            EXPECT_EQ(list.weapons[0].efektstopa, 39);
        }
        if (c.items == 2) {
            EXPECT_STREQ(list.items[1].name, "dve slova");
        }
    }
    // gSettings is global and this test has no fixture to reset it. Logging is switched off and
    // the log started again under that setting, while the clock still exists.
    gSettings.logging = 0;
    LogStart();
    SetTimeClock(nullptr);
}

TEST(WeaponText, ADamageBeyondAMillionIsClampedWithARowNamingTheWeapon)
{
    TestDir dir;
    sys::ManualClock clock{0};
    SetTimeClock(&clock);
    gSettings.logging = 2;
    // `kept` is the damage stored after clamping. The limits are inclusive: 1000000 and -1000000
    // pass without a row, while 1000001 becomes 1000000 and -2147483648 becomes -1000000, each
    // with a warning.
    struct Case { const char* damage; int32_t kept; std::vector<std::string> rows; };
    const Case cases[] = {
        {"1000000", 1000000, {}},
        {"-1000000", -1000000, {}},
        {"1000001", 1000000, {"Warning: " + N + "Zbran 1: damage 1000001 mimo +-1000000, pouzivam 1000000."}},
        {"2147483647", 1000000, {"Warning: " + N + "Zbran 1: damage 2147483647 mimo +-1000000, pouzivam 1000000."}},
        {"-2147483648", -1000000,
         {"Warning: " + N + "Zbran 1: damage -2147483648 mimo +-1000000, pouzivam -1000000."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        std::remove("gamelog.html");
        LogStart();
        // The damage belongs to the second weapon, so the warning has to say "Zbran 1". A number
        // fixed at 0 would be noticed.
        const std::string text = std::string("zbran a end zbran b damage ") + c.damage + " end endoffile";
        std::vector<char> bytes(text.begin(), text.end());
        WeaponList list;
        ParseWeapons(bytes.data(), bytes.size(), 0, &list);
        ASSERT_EQ(list.weaponCount, 2);
        EXPECT_EQ(list.weapons[1].damage, c.kept);
        // The order matters: the warning is written while weapon 1 is being read, so it stands
        // between the "nahrana" rows of weapon 0 and weapon 1.
        std::vector<std::string> rows = {N + "Zbran 0 nahrana."};
        rows.insert(rows.end(), c.rows.begin(), c.rows.end());
        rows.push_back(N + "Zbran 1 nahrana.");
        EXPECT_EQ(LogRows(), rows);
    }
    gSettings.logging = 0;
    LogStart();
    SetTimeClock(nullptr);
}

// PlayerGame with a stage and loaded weapons. Tests of the loading itself call Start directly,
// because they need their own logging or sound setting.
class Weapons : public PlayerGame {
protected:
    void StartArmed(uint8_t sound = 80)
    {
        // Start has to come first: it creates the Game that the next calls write to, and the
        // data.pak that LoadWeapons reads.
        Start(sound);
        const float lo[3] = {0, 0, 0}, hi[3] = {1000, 300, 1000};
        UseTree(BoxRoom(lo, hi));
        // The middle of a room 1000 wide and deep, 500 from each side wall, so the few short
        // frames of a test do not bring the player to a wall.
        Place(500, 90, 500);
        Look(1, 0, 0);
        game->LoadWeapons();
    }
};

TEST_F(Weapons, LoadingLogsEachWeaponAndTheBonusesThenLoadsTheWeaponSounds)
{
    Start(80, 2);
    // The price column is chosen while the list is read, so the difficulty is set before loading.
    // Item 6 costs 100 * 6 + 10 = 610 at difficulty 1 and 620 at difficulty 2.
    game->difficulty = 1;
    game->LoadWeapons();
    auto rows = From(LogRows(), "Nahravam zbrane...");
    const std::vector<std::string> expected = {
        "Nahravam zbrane...", N + "Zbran 0 nahrana.", N + "Zbran 1 nahrana.", N + "Bonusy nahrany.",
        "Otviram zvukovy soubor zbran1.wav...", N + "Vytvarim sekundarni soundbuffer...",
        N + "Nahravam zvuk do sekundarniho soundbufferu...", N + "Zvuk nahrany OK...",
        "Otviram zvukovy soubor zbran2.wav...", N + "Vytvarim sekundarni soundbuffer...",
        N + "Nahravam zvuk do sekundarniho soundbufferu...", N + "Zvuk nahrany OK..."};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(game->weaponCount, 2);
    EXPECT_STREQ(game->menu.shop[6].name, "Velka lekarna");
    EXPECT_EQ(game->menu.shop[6].price, 610);
    ASSERT_NE(game->audio.weapon[1], nullptr);
    // sounds.pak holds five zbran sounds, but the list has two weapons, so the slot of a third
    // weapon stays empty.
    EXPECT_EQ(game->audio.weapon[2], nullptr);

    // Loading again (a new difficulty) replaces the sounds and the prices, keeping what was bought.
    game->menu.shop[6].bought = 1;
    game->difficulty = 2;
    game->LoadWeapons();
    EXPECT_EQ(game->menu.shop[6].price, 620);
    EXPECT_EQ(game->menu.shop[6].bought, 1);
}

TEST_F(Weapons, WithoutTheEntryTheListIsEmptyWithAnErrorRowAndWithSoundOffTheWeaponsAreSilent)
{
    // With sound 0 the log has no sound rows, yet each loaded weapon still gets a Sound object,
    // one without a buffer. Code that plays a weapon's sound has to allow for both a null Sound
    // and a null buffer.
    Start(0, 2);
    game->LoadWeapons();
    EXPECT_EQ(From(LogRows(), "Nahravam zbrane..."),
              (std::vector<std::string>{"Nahravam zbrane...", N + "Zbran 0 nahrana.", N + "Zbran 1 nahrana.",
                                        N + "Bonusy nahrany."}));
    ASSERT_NE(game->audio.weapon[0], nullptr);
    EXPECT_EQ(game->audio.weapon[0]->buffer, nullptr);

    // Replaces data.pak with an archive that lacks zbrane.txt. The next load empties the weapon
    // list and drops the weapon sounds, but leaves the shop list alone.
    WriteArchive("data/data.pak", {{"jine.txt", fmt::Bytes{'x'}}});
    game->LoadWeapons();
    auto rows = LogRows();
    // From would stop at the first load's "Nahravam zbrane..." row, so the last two rows are taken
    // instead.
    EXPECT_EQ(std::vector<std::string>(rows.end() - 2, rows.end()),
              (std::vector<std::string>{"Nahravam zbrane...", "Error: Chyba - neexistuje soubor zbrane.txt."}));
    EXPECT_EQ(game->weaponCount, 0);
    EXPECT_EQ(game->audio.weapon[0], nullptr);
    EXPECT_STREQ(game->menu.shop[0].name, "Vesta");   // the list read before stays
}

TEST_F(Weapons, AMissingShopItemKeepsTheWeaponWithItsMessage)
{
    StartArmed();
    // Frame polls the keys but does not act on the number keys. WeaponKeys does that afterwards
    // from the polled state, with key 3 standing for weapon 2.
    Frame({Key::D3});
    game->WeaponKeys();
    EXPECT_STREQ(game->hudMessage, "You have no shotgun.");
    EXPECT_EQ(game->hudMessageTimer, 0);
    EXPECT_EQ(game->currentWeapon, 0);
    struct Case { int weapon; const char* message; };
    for (const Case& c : {Case{1, "You have no flamethrower."}, Case{3, "You have no Uzi."},
                          Case{4, "You have no bazooka."}}) {
        game->SelectWeapon(c.weapon);
        EXPECT_STREQ(game->hudMessage, c.message);
        EXPECT_EQ(game->currentWeapon, 0);
    }
    game->menu.shop[3].bought = 1;                   // shop item 3 is the shotgun
    // The choice depends on the shop flag and not on weaponCount: two weapons are loaded here, and
    // still weapon 2 and later weapon 4 can be selected.
    game->SelectWeapon(2);
    EXPECT_STREQ(game->hudMessage, "Shotgun");
    EXPECT_EQ(game->currentWeapon, 2);
    gSettings.allweapons = 1;
    game->SelectWeapon(4);
    EXPECT_STREQ(game->hudMessage, "Bazooka");
    EXPECT_EQ(game->currentWeapon, 4);
    // allweapons lives in the global settings and TearDown resets just the logging, so the test
    // puts it back itself. The pistol can then be chosen without any bought item.
    gSettings.allweapons = 0;
    game->SelectWeapon(0);
    EXPECT_STREQ(game->hudMessage, "Pistol");
    // The console keeps the number keys.
    game->consoleOpen = true;
    game->menu.shop[2].bought = 1;
    // The flamethrower has just been bought, so the open console is the one thing that can hold
    // the weapon back.
    Frame({Key::D2});
    game->WeaponKeys();
    EXPECT_EQ(game->currentWeapon, 0);
    game->consoleOpen = false;
    // A hidden message is over at once.
    game->ShowHudMessage("Skryto", true);
    EXPECT_EQ(game->hudMessageTimer, 2400);
    // The line holds 71 characters.
    game->ShowHudMessage(std::string(100, 'x').c_str(), false);
    EXPECT_EQ(std::string(game->hudMessage), std::string(71, 'x'));
    EXPECT_EQ(game->hudMessageTimer, 0);
}

TEST_F(Weapons, TheFirstShotFiresAtOnceAndSingleShotsWaitPastTheKadence)
{
    StartArmed();
    sound::SilentBuffer* shot = Buffer(game->audio.weapon[0]);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(game->fireTimer, 0);
    // Frame advances the timer before the player step. A timer of 0 is at rest and stays 0, the
    // shot goes off at once and sets it to 1, which starts the count to the next shot.
    Frame({}, 17, true);
    EXPECT_EQ(game->shotsFired, 1u);
    EXPECT_EQ(game->fireTimer, 1);
    EXPECT_EQ(shot->PlayCount(), 1u);
    EXPECT_FALSE(shot->IsLooping());

    // Held down: no second single shot. Clicked again at 200 ms: kadence 200 is not yet past.
    for (int i = 0; i < 10; ++i) Frame({}, 17, true);
    EXPECT_EQ(game->shotsFired, 1u);
    // A single-shot weapon needs a new press, so a frame with the button up comes before each
    // further click.
    Frame({}, 17, false);
    game->fireTimer = 199;                           // the next frame brings it to exactly 200
    // The timer is exactly 200 here and the shot is refused: a single shot needs more than the
    // kadence. Continuous fire differs, as it goes off when the timer reaches the kadence.
    Frame({}, 1, true);
    EXPECT_EQ(game->shotsFired, 1u);
    Frame({}, 1, false);
    Frame({}, 1, true);                              // 202
    EXPECT_EQ(game->shotsFired, 2u);
    EXPECT_EQ(shot->PlayCount(), 2u);
}

TEST_F(Weapons, TheFireTimerRunsOnlyBetween1And29999)
{
    StartArmed();
    struct Case { int32_t before, frame, after; };
    // The limits are tested before the frame is added, so 29999 + 17 gives 30016, past the limit,
    // and the timer then stands still there. At 0 it does not run until a shot sets it to 1.
    for (const Case& c : {Case{0, 17, 0}, Case{1, 17, 18}, Case{29999, 17, 30016}, Case{30000, 17, 30000},
                          Case{30016, 5, 30016}}) {
        game->fireTimer = c.before;
        game->AdvanceFireTimer(c.frame);
        EXPECT_EQ(game->fireTimer, c.after) << c.before;
    }
}

TEST_F(Weapons, KnockBackAndRecoilFollowTheShot)
{
    StartArmed();
    game->forwardSpeed = 0.9;
    Frame({}, 10, true);
    // The push of 3 tenths, then the step's friction of 10/150.
    EXPECT_DOUBLE_EQ(game->forwardSpeed, 0.9 - 0.3 - 10 / 150.0);
    EXPECT_EQ(game->recoil, 0.0);                    // fire timer 0 before the shot
    Frame({}, 44);                                   // timer 45
    // 45 is half of the 90 ms rise, and the rise is quadratic, so the recoil is a quarter of its
    // peak: 0.05 * 2025 / 8100 = 0.0125.
    EXPECT_DOUBLE_EQ(game->recoil, 0.05 * 45 * 45 / 8100.0);
    struct Case { int32_t t; double expected; };
    // For kick 5 the offset climbs to its peak of 0.05 at 90 ms, then falls in a straight line
    // over 710 ms. At 445 half of the fall is done, which leaves 0.025, and from 800 on it is 0.
    for (const Case& c : {Case{0, 0.0}, Case{89, 0.05 * 89 * 89 / 8100.0}, Case{90, 0.05},
                          Case{445, 0.05 - 355 * 0.05 / 710.0}, Case{799, 0.05 - 709 * 0.05 / 710.0}, Case{800, 0.0}})
        EXPECT_DOUBLE_EQ(RecoilOffset(c.t, 5), c.expected) << c.t;
}

TEST_F(Weapons, ContinuousFireLoopsItsSoundAtTheKadenceAndReleaseStopsIt)
{
    StartArmed();
    game->menu.shop[2].bought = 1;
    game->SelectWeapon(1);                           // the flame: kadence 100, continuous
    ASSERT_EQ(game->currentWeapon, 1);
    // Taken after StartArmed, because loading the weapons is what creates their sounds.
    sound::SilentBuffer* flame = Buffer(game->audio.weapon[1]);
    ASSERT_NE(flame, nullptr);

    Frame({}, 17, true);                             // first press fires at once
    EXPECT_EQ(game->shotsFired, 1u);
    EXPECT_TRUE(flame->IsPlaying());
    EXPECT_TRUE(flame->IsLooping());
    // Held: one shot as soon as the timer reaches 100, the sound not restarted.
    for (int i = 0; i < 8; ++i) Frame({}, 11, true);
    EXPECT_EQ(game->shotsFired, 1u);                 // 1 + 8 × 11 = 89: not yet
    Frame({}, 11, true);                             // 100: fires
    EXPECT_EQ(game->shotsFired, 2u);
    EXPECT_EQ(game->fireTimer, 1);
    // The loop goes on through the second shot. Starting it again with each shot would raise this
    // count to 2.
    EXPECT_EQ(flame->PlayCount(), 1u);
    EXPECT_TRUE(flame->IsPlaying());

    Frame({}, 17, false);                            // released
    EXPECT_FALSE(flame->IsPlaying());

    // Switching away while it plays stops it too.
    game->fireTimer = 0;
    // The timer was put back to 0, so this press fires at once like the first one and starts the
    // loop again.
    Frame({}, 17, true);
    ASSERT_TRUE(flame->IsPlaying());
    // The sound has to stop within SelectWeapon itself, as no further frame is run before the
    // check.
    game->SelectWeapon(0);
    EXPECT_FALSE(flame->IsPlaying());
}

}  // namespace
