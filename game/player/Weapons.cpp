// Weapons: zbrane.txt with the bonus list, weapon choice, fire timer, recoil and firing.
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/audio/Audio.h"
#include "game/core/Log.h"
#include "game/core/Pak.h"
#include "game/core/Settings.h"
#include "game/core/TextReader.h"
#include "game/input/Input.h"
#include "game/shell/Game.h"

// The index is the weapon number used throughout: SelectWeapon shows entry i for the weapon that
// weapons[i] describes. The order must therefore follow the "zbran" blocks of zbrane.txt, the run
// of actions from Weapon1 and WeaponShopItem.
const char* const WeaponHudNames[MaxWeapons] = {"Pistol", "Flamethrower", "Shotgun", "Uzi", "Bazooka"};
const char* const WeaponMissingMessages[MaxWeapons] = {"", "You have no flamethrower.", "You have no shotgun.",
                                                       "You have no Uzi.", "You have no bazooka."};

namespace {

constexpr int MaxEffectNumber = 39;                  // the effect table holds 40 definitions
constexpr int TokenBytes = TextReader::TokenBytes;

// Taking dst as an array reference lets sizeof give the true field size and refuses a field of
// another length. A 25-character name is logged, its first 19 characters are copied and the NUL
// goes to dst[19].
void CopyName(char (&dst)[WeaponNameBytes], const char* src, const char* what)
{
    size_t n = std::strlen(src);
    if (n >= sizeof dst) {
        LogWarning("&nbsp;&nbsp;&nbsp;&nbsp;Jmeno %s \"%s\" je delsi nez 19 znaku, zkracuji.", what, src);
        n = sizeof dst - 1;
    }
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

// Past this every life gives the same result; within it the shot's damage, with the headshot and
// the doubling, stays inside 32 bits.
constexpr int32_t MaxWeaponDamage = 1000000;

// Negative damage is kept as well, down to the same limit: 5000000 becomes 1000000 and -5000000
// becomes -1000000. The sign is tested without negating v, which would overflow for the lowest
// int32_t.
int32_t WeaponDamage(int32_t v, int weapon)
{
    if (v >= -MaxWeaponDamage && v <= MaxWeaponDamage) return v;
    const int32_t mended = v < 0 ? -MaxWeaponDamage : MaxWeaponDamage;
    LogWarning("&nbsp;&nbsp;&nbsp;&nbsp;Zbran %d: damage %d mimo +-%d, pouzivam %d.", weapon, int(v), MaxWeaponDamage,
               int(mended));
    return mended;
}

// The result is -1 or 0 to 39, so UpdateWeapon can test for >= 0 and narrow the number to uint8_t
// without losing bits. A negative number quietly means no effect; 40 or more is logged first.
int16_t EffectNumber(int32_t v, const char* key, int weapon)
{
    if (v < 0) return -1;
    if (v > MaxEffectNumber) {
        LogWarning("&nbsp;&nbsp;&nbsp;&nbsp;Zbran %d: %s %d neexistuje, zbran bude bez efektu.", weapon, key, int(v));
        return -1;
    }
    return int16_t(v);
}

// One weapon after its keyword; false when the text ended before its "end".
bool ReadWeapon(TextReader& in, WeaponDef* w, int index)
{
    char tok[TokenBytes];
    if (!in.Word(tok)) return false;
    CopyName(w->name, tok, "zbrane");
    for (;;) {
        // The name itself is looked at as a keyword first. Inside a weapon "endoffile" is just
        // another unknown word; only "end" or the end of the entry stops it.
        if (std::strcmp(tok, "end") == 0) return true;
        // A field is written only when its number was read, so a missing or unreadable value
        // leaves the default from WeaponDef.
        int32_t v = 0, v2 = 0;
        if (std::strcmp(tok, "kadence") == 0) {
            if (in.Number(&v)) w->kadence = uint32_t(v);
        } else if (std::strcmp(tok, "plynula") == 0) {
            if (in.Number(&v)) w->plynula = v != 0;
        } else if (std::strcmp(tok, "damage") == 0) {
            if (in.Number(&v)) w->damage = WeaponDamage(v, index);
        } else if (std::strcmp(tok, "dosah") == 0) {
            if (in.Number(&v)) w->dosah = v;
        } else if (std::strcmp(tok, "tolerance") == 0) {
            if (in.Number(&v)) w->tolerance = v;
        } else if (std::strcmp(tok, "efekthrac") == 0) {
            if (in.Number(&v)) w->efekthrac = EffectNumber(v, "efekthrac", index);
        } else if (std::strcmp(tok, "efektstopa") == 0) {
            if (in.Number(&v)) w->efektstopa = EffectNumber(v, "efektstopa", index);
        } else if (std::strcmp(tok, "kickback") == 0) {
            // The second number of "kickback" is optional: without it the kick still counts and
            // push keeps its default.
            if (in.Number(&v)) {
                w->kick = uint8_t(v);
                if (in.Number(&v2)) w->push = uint8_t(v2);
            }
        }
        // Unknown words match no branch and are passed over here, so an extra keyword does not
        // stop the weapon from loading.
        if (!in.Word(tok)) return false;
    }
}

// The twelve entries after "bonusy"; returns how many were whole.
int ReadBonuses(TextReader& in, int difficulty, ShopItem* items)
{
    // An entry is three prices, a name of one or two words, and "end". In "100 150 200 Big gun
    // end" the second word is not "end", so the name is "Big gun" and one more word is taken as
    // the closing one. Returning i on a failed read counts just the entries already stored.
    for (int i = 0; i < ShopItemCount; ++i) {
        int32_t price[3];
        char first[TokenBytes], second[TokenBytes], closing[TokenBytes];
        if (!in.Number(&price[0]) || !in.Number(&price[1]) || !in.Number(&price[2]) || !in.Word(first) ||
            !in.Word(second))
            return i;
        char joined[2 * TokenBytes];
        if (std::strcmp(second, "end") == 0) {
            std::snprintf(joined, sizeof joined, "%s", first);
        } else {
            std::snprintf(joined, sizeof joined, "%s %s", first, second);
            if (!in.Word(closing)) return i;
        }
        CopyName(items[i].name, joined, "bonusu");
        // The index relies on ParseWeapons having limited difficulty to 0-2. All three prices are
        // read whatever the difficulty, which keeps the reader in step with the text.
        items[i].price = uint16_t(price[difficulty]);
        items[i].bought = 0;
    }
    return ShopItemCount;
}

}  // namespace

void ParseWeapons(const char* text, size_t size, int difficulty, WeaponList* out)
{
    *out = WeaponList{};
    if (difficulty < 0 || difficulty > 2) difficulty = difficulty < 0 ? 0 : 2;
    TextReader in(text, size);
    char tok[TokenBytes];
    while (in.Word(tok)) {
        if (std::strcmp(tok, "endoffile") == 0) return;
        if (std::strcmp(tok, "zbran") == 0) {
            // A weapon beyond the fifth is still parsed to its "end", into a throwaway record.
            // Otherwise the words inside it would be read as top-level keywords.
            WeaponDef spare;
            const bool room = out->weaponCount < MaxWeapons;
            WeaponDef* w = room ? &out->weapons[out->weaponCount] : &spare;
            // ReadWeapon fills the slot directly, so a block cut off by the end of the text leaves
            // it half written. The slot is put back to defaults and weaponCount does not move;
            // earlier weapons stay valid.
            if (!ReadWeapon(in, w, out->weaponCount)) {
                LogWarning("&nbsp;&nbsp;&nbsp;&nbsp;Zbran %d nema end, ctu jen predchozi zbrane.", out->weaponCount);
                *w = WeaponDef{};
                return;
            }
            if (!room) {
                LogWarning("&nbsp;&nbsp;&nbsp;&nbsp;Vic nez %d zbrani, zbran %s preskocena.", MaxWeapons, spare.name);
                continue;
            }
            LogDetail("&nbsp;&nbsp;&nbsp;&nbsp;Zbran %d nahrana.", out->weaponCount);
            ++out->weaponCount;
        } else if (std::strcmp(tok, "bonusy") == 0) {
            out->itemCount = uint8_t(ReadBonuses(in, difficulty, out->items));
            // The entries before the break stay in items and itemCount covers just those. Parsing
            // ends here, so weapons placed after a broken list are not read.
            if (out->itemCount < ShopItemCount) {
                LogWarning("&nbsp;&nbsp;&nbsp;&nbsp;Seznam bonusu je neuplny (%d z %d).", out->itemCount, ShopItemCount);
                return;
            }
            LogDetail("&nbsp;&nbsp;&nbsp;&nbsp;Bonusy nahrany.");
        }
    }
}

// The parse goes into a local list that starts with defaults. When the file is missing, too large
// or cut short, the game therefore gets five default weapons and a weaponCount of 0, while the
// shop keeps its names and prices because itemCount is 0.
void Game::LoadWeapons()
{
    LogInfo("Nahravam zbrane...");
    FILE* pak = PakOpen("data\\data.pak");
    const uint32_t size = pak ? PakFind(pak, "zbrane.txt") : 0;
    // All slots are emptied here because LoadWeaponSounds visits only the first weaponCount of
    // them; a shorter list would otherwise leave old sounds behind.
    for (int i = 0; i < MaxWeapons; ++i) {
        delete audio.weapon[i];
        audio.weapon[i] = nullptr;
    }
    weaponCount = 0;

    WeaponList list;
    if (size == 0) {
        LogError("Chyba - neexistuje soubor zbrane.txt.");
    } else if (size > MaxWeaponsText) {
        LogError("Chyba - soubor zbrane.txt je prilis velky.");
    } else {
        std::vector<char> text(size);
        // The read continues from where PakFind left the file, so nothing else may move pak in
        // between. The buffer has no NUL at its end; the parser depends on size.
        if (std::fread(text.data(), 1, size, pak) != size) LogError("Chyba - nelze precist soubor zbrane.txt.");
        else ParseWeapons(text.data(), size, difficulty, &list);
    }
    PakClose(pak);

    for (int i = 0; i < MaxWeapons; ++i) weapons[i] = list.weapons[i];
    weaponCount = list.weaponCount;
    // Names and prices are copied but bought is not, so reloading the list, say for another
    // difficulty, does not take away what the player owns.
    for (int i = 0; i < list.itemCount; ++i) {
        std::memcpy(menu.shop[i].name, list.items[i].name, sizeof menu.shop[i].name);
        menu.shop[i].price = list.items[i].price;
    }
    if (currentWeapon >= MaxWeapons) currentWeapon = 0;
    LoadWeaponSounds();
}

// This runs from LoadWeapons and again from StartSoundLate, so it deletes the earlier Sound before
// replacing it. File numbers start at one: weapon 0 uses zbran1.wav.
void Game::LoadWeaponSounds()
{
    for (int i = 0; i < weaponCount; ++i) {
        delete audio.weapon[i];
        audio.weapon[i] = new Sound;
        char name[16];
        std::snprintf(name, sizeof name, "zbran%d.wav", i + 1);
        // Without a sound device the weapon stays silent until one comes up (StartSoundLate).
        if (audio.device || gSettings.sound == 255) audio.weapon[i]->LoadSound(name, audio.device);
    }
}

void Game::StartSoundLate()
{
    // Once initTried is set, no further start is attempted, and a device that is already up is
    // left alone. The sounds are reloaded because those made without a device may hold no data.
    if (!SoundOn() || audio.device || audio.initTried) return;
    if (InitSound(audio)) LoadWeaponSounds();
}

Sound* Game::WeaponSound(int weapon) const
{
    // Null stands for a number out of range or a slot with no sound, so callers must check before
    // using the result.
    return weapon >= 0 && weapon < MaxWeapons ? audio.weapon[weapon] : nullptr;
}

void Game::ShowHudMessage(const char* text, bool hidden)
{
    std::snprintf(hudMessage, sizeof hudMessage, "%s", text);
    hudMessageTimer = hidden ? 2400 : 0;
}

void Game::SelectWeapon(int weapon)
{
    if (weapon < 0 || weapon >= MaxWeapons) return;
    const int item = WeaponShopItem(weapon);
    // The pistol has item -1, and testing item first keeps it from indexing menu.shop. Weapon 4
    // needs item 5. The allweapons setting lifts the need to own the item.
    if (item >= 0 && !menu.shop[item].bought && !gSettings.allweapons) {
        ShowHudMessage(WeaponMissingMessages[weapon], false);
        return;
    }
    // The old sound must stop before currentWeapon changes: UpdateWeapon watches only the current
    // weapon, so a loop left running would miss its stop on release.
    Sound* playing = WeaponSound(currentWeapon);
    if (SoundOn() && playing && playing->IsSoundPlaying()) playing->StopSound();
    currentWeapon = uint8_t(weapon);
    ShowHudMessage(WeaponHudNames[weapon], false);
}

void Game::WeaponKeys()
{
    if (!input || consoleOpen) return;
    // The actions from Weapon1 on must have consecutive values. If several keys are pressed in one
    // pass, the highest-numbered weapon that can be selected wins.
    for (int i = 0; i < MaxWeapons; ++i)
        if (ActionPressed(*input, config.bindings, static_cast<Action>(int(Action::Weapon1) + i), false))
            SelectWeapon(i);
}

void Game::AdvanceFireTimer(int32_t frameTime)
{
    // Zero means ready and stays zero; a shot sets 1, which starts the count. Counting ends once
    // the timer passes 29999, so it cannot run on to an overflow during a long pause.
    if (fireTimer >= 1 && fireTimer <= 29999) fireTimer += frameTime;
}

// The offset rises with the square of the time to its peak at 90 ms, then falls in a straight line
// to zero at 800 ms. The divisors are 90 squared and 800 - 90, so the parts meet without a jump.
// With kick 5 it is 0.0125 at 45 ms, 0.05 at 90 and 0.025 at 445.
double RecoilOffset(int32_t t, uint8_t kick)
{
    const double k = kick * 0.01;
    if (t < 90) return k * double(t) * double(t) / 8100.0;
    if (t < 800) return k - double(t - 90) * k / 710.0;
    return 0;
}

void Game::AimShot()
{
    // A shot flies where the player looks, recoil included: the camera's view direction.
    for (int k = 0; k < 3; ++k) combat.shotDirection[k] = viewDirection[k];
}

// The first block fires on the press, the second repeats while the key is held, and the last ends
// the loop. Unlike WeaponKeys, this needs input to be set.
void Game::UpdateWeapon()
{
    const WeaponDef& w = weapons[currentWeapon < MaxWeapons ? currentWeapon : 0];
    Sound* sound = WeaponSound(currentWeapon);
    // Recoil is taken from the timer before any shot below resets it, so a new shot's kick begins
    // on a later pass.
    recoil = RecoilOffset(fireTimer, w.kick);

    const Bindings& keys = config.bindings;
    // Comparing as int64_t avoids turning the signed timer into an unsigned value. With kadence
    // 200 a fresh press waits for 201, while holding the key repeats at 200.
    if (ActionPressed(*input, keys, Action::Fire, consoleOpen) && (fireTimer == 0 || fireTimer > int64_t(w.kadence))) {
        PlayIfOn(sound, w.plynula);
        if (w.efekthrac >= 0) FireEffect(uint8_t(w.efekthrac));
        AimShot();
        ShootObjects();
        fireTimer = 1;
        forwardSpeed -= w.push * 0.1;
        ++shotsFired;
    }
    if (w.plynula && ActionDown(*input, keys, Action::Fire, consoleOpen) && fireTimer >= int64_t(w.kadence)) {
        if (SoundOn() && sound && !sound->IsSoundPlaying()) sound->PlaySound(true, 100, 50);
        // For repeated fire efekthrac only switches the effect on; which effect plays is fixed.
        // This branch also leaves forwardSpeed alone, so push acts on the first shot of a burst.
        if (w.efekthrac >= 0) FireEffect(ContinuousFireEffect);
        AimShot();
        ShootObjects();
        fireTimer = 1;
        ++shotsFired;
    }
    if (w.plynula && ActionReleased(*input, keys, Action::Fire, consoleOpen) && sound) sound->StopSound();
}
