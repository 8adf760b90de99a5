/*
 * Turns a stage's light records into a table of coronas and draws them as screen sprites that
 * brighten and dim. Loading looks up each light's BSP leaf once, so the level map has to be in
 * place before LoadLights runs; DrawFlares reuses that leaf for its visibility test. It also
 * relies on the table being grouped by flare type, and keeps each light's brightness there from
 * frame to frame.
 */
#include "game/world/Lights.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "game/core/Log.h"
#include "game/core/Reader.h"
#include "game/core/Settings.h"
#include "game/shell/Game.h"
#include "game/world/LevelMap.h"
#include "game/world/StageFile.h"

uint16_t ReadLights(const uint8_t* data, size_t size, const BspTree* tree, LightTable* table, size_t* partialBytes)
{
    table->count = 0;
    size_t records = size / LightRecordBytes;
    if (partialBytes) *partialBytes = size % LightRecordBytes;

    // Ordered by flare type, then by file order.
    for (uint8_t type = 1; type <= MaxFlareTypes; ++type) {
        Reader in(data, records * LightRecordBytes);
        // Types are taken in ascending order, so the limit cuts the highest first: of 60 lights of
        // type 1 and 50 of type 2, 39 of type 2 are kept.
        for (size_t r = 0; r < records && table->count < MaxCoronaLights; ++r) {
            uint8_t flareType = 0;
            double  position[3] = {};
            // 26 skipped bytes, 1 type byte and 24 position bytes make up the 51 of a record, so
            // the reader stands at the next one even when this type is passed over.
            if (!in.Skip(26) || !in.Read(&flareType) || !in.Take(position, sizeof position)) break;
            if (flareType != type) continue;
            LightDef& light = table->lights[table->count++];
            light.x = static_cast<float>(position[0]);
            light.y = static_cast<float>(position[1]);
            light.z = static_cast<float>(position[2]);
            light.flareType = flareType;
            light.brightness = 0;
            light.leaf = tree ? tree->LocateLeaf(light.x, light.y, light.z) : -1;
        }
    }
    return table->count;
}

size_t CoronaRecords(const uint8_t* data, size_t size)
{
    size_t n = 0;
    for (size_t r = 0; r < size / LightRecordBytes; ++r) {
        const uint8_t type = data[r * LightRecordBytes + 26];
        n += type >= 1 && type <= MaxFlareTypes;
    }
    return n;
}

void FadeLight(LightDef* light, int32_t frameTime, bool seen)
{
    int32_t b = static_cast<int32_t>(light->brightness) - frameTime;
    // Clamping before the gain matters for dark lights: from 10 with frameTime 20, a seen light
    // reaches 60, not 50.
    if (b < 0) b = 0;
    if (seen) {
        b += 3 * frameTime;
        if (b > FullBrightness) b = FullBrightness;
    }
    light->brightness = static_cast<uint16_t>(b);
}

void Game::LoadLights()
{
    LogInfo("Inicializace svetel...");
    lights.count = 0;
    // Set before the read, so a missing or refused file also counts as loaded, with an empty
    // table.
    lights.loaded = true;

    char name[32];
    std::snprintf(name, sizeof name, "maps\\%d%dlights.dat", level, stage);
    std::vector<uint8_t> bytes;
    world::FileRead read = world::ReadWholeFile(name, MaxLightsFile, &bytes);
    if (read == world::FileRead::Missing) {
        LogWarning("&nbsp;&nbsp;&nbsp;&nbsp;Soubor %s chybi, stage nema zadna svetla.", name);
    } else if (read != world::FileRead::Ok) {
        LogError("&nbsp;&nbsp;&nbsp;&nbsp;Soubor %s nelze precist (nejvic %u bajtu), stage nema zadna svetla.", name,
                 static_cast<unsigned>(MaxLightsFile));
    } else {
        size_t partial = 0;
        const BspTree* tree = levelMap ? levelMap->bsp : nullptr;
        ReadLights(bytes.data(), bytes.size(), tree, &lights, &partial);
        if (partial)
            LogWarning("&nbsp;&nbsp;&nbsp;&nbsp;Soubor %s: neuplny posledni zaznam (%u bajtu), preskakuji.", name,
                       static_cast<unsigned>(partial));
        // Both counts accept the same types, so they differ only when the limit stopped
        // ReadLights.
        if (CoronaRecords(bytes.data(), bytes.size()) > lights.count)
            LogDetail("&nbsp;&nbsp;&nbsp;&nbsp;Dosazen limit %d svetel s koronou.", MaxCoronaLights);
    }
    LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Pocet svetel s koronou: %d", lights.count);
}

void Game::DrawFlares()
{
    if (!gSettings.flares || !levelMap || levelMap->currentLeaf == -1 || lights.count == 0 || !menu.panels) return;
    PanelEngine& pe = *menu.panels;
    BspTree& tree = *levelMap->bsp;
    const int32_t ft = frameClock.frameTime;
    const float eye[3] = {static_cast<float>(position[0]), static_cast<float>(position[1]),
                          static_cast<float>(position[2])};
    int drawnType = 0;
    for (uint16_t i = 0; i < lights.count; ++i) {
        LightDef& light = lights.lights[i];
        const float at[3] = {light.x, light.y, light.z};
        bool seen = light.leaf != -1 && tree.Pvs(static_cast<uint32_t>(levelMap->currentLeaf),
                                                 static_cast<uint32_t>(light.leaf)) &&
                    MoveClear(at, eye, -1, false);
        // Fading precedes the frustum and sprite tests, so brightness stays current for lights
        // that are not drawn this frame.
        FadeLight(&light, ft, seen);
        if (light.brightness == 0 || !tree.PointInFrustum(light.x, light.y, light.z)) continue;
        if (light.flareType > menu.flareCount) continue;       // no sprite for this type
        const uint8_t sprite = menu.flare[light.flareType - 1];
        // Works because equal types are adjacent; 0 matches no stored type, so the first light
        // drawn begins its panel.
        if (light.flareType != drawnType) {
            pe.BeginTransformedPanel(sprite, 1);
            drawnType = light.flareType;
        }
        float sx = 0, sy = 0;
        ProjectToScreen(light.x, light.y, light.z, &sx, &sy);
        // The product copies brightness into the three low bytes: 128 gives 0xFF808080. A value
        // above 255 would carry into the neighbouring bytes, hence the cap in FadeLight.
        pe.DrawTransformedPanel(sprite, static_cast<int32_t>(sx), -static_cast<int32_t>(sy),
                                0xFF000000u | light.brightness * 0x010101u);
    }
}
