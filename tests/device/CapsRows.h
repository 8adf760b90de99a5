// The capability report as the log must show it, for a given capability record.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gfx/Types.h"

// Builds the rows in the order the log must have them, since the tests compare whole lists:
// heading, adapter name, driver row, flags, numbers. With high set that is 3 + 38 + 9 = 50 rows;
// without it the detail rows drop out and 3 + 17 + 8 = 28 remain. A row added to or moved in the
// report has to be added or moved here too.
inline std::vector<std::string> CapsReportRows(const gfx::AdapterIdentifier& id, const gfx::Caps& c, bool high)
{
    // The log is an HTML page, where ordinary leading spaces would collapse, so the indent is made
    // of non-breaking ones. The heading is the one row without it.
    const std::string n = "&nbsp;&nbsp;&nbsp;&nbsp;";
    std::vector<std::string> rows = {"Informace o vasi graficke karte:", n + id.description,
                                     n + (id.whqlLevel ? "Driver ma autorizaci Windows Hardware Quality Lab (WHQL)."
                                                       : "Driver nema autorizaci Windows Hardware Quality Lab (WHQL).")};
    // A row with detail set appears in the high report alone. The text carries its own colon and
    // space, as the value is appended directly.
    struct F { const char* text; bool value; bool detail; };
    const F flags[] = {
        {"Manage resources: ", c.canManageResource, true},
        {"No 2D during 3D: ", c.no2DDuring3DScene, true},
        {"Immediate swap interval: ", c.presentImmediate, true},
        {"Textury z RAM do nonlocal video: ", c.canBltSysToNonLocal, true},
        {"HW rasterizace: ", c.hwRasterization, true},
        {"HW T&L: ", c.hwTransformAndLight, false},
        {"Pure Device: ", c.pureDevice, false},
        {"nonlocal video textury: ", c.textureNonLocalVidMem, true},
        {"system memory textury: ", c.textureSystemMemory, true},
        {"video memory textury: ", c.textureVideoMemory, true},
        {"T&L vertexy v RAM: ", c.tlVertexSystemMemory, true},
        {"T&L vertexy ve video: ", c.tlVertexVideoMemory, true},
        {"Clip scaled points: ", c.clipPlaneScaledPoints, true},
        {"Clip T&L Vertices: ", c.clipTlVerts, true},
        {"SRC Src Alpha blend: ", c.srcBlendSrcAlpha, false},
        {"SRC InvSrc Alpha blend: ", c.srcBlendInvSrcAlpha, false},
        {"SRC One blend: ", c.srcBlendOne, false},
        {"DEST Src Alpha blend: ", c.destBlendSrcAlpha, false},
        {"DEST InvSrc Alpha blend: ", c.destBlendInvSrcAlpha, false},
        {"DEST One blend: ", c.destBlendOne, false},
        {"Alpha Gouraud blend: ", c.alphaGouraudBlend, true},
        {"Gouraud Shading: ", c.colorGouraudRgb, true},
        {"Alpha u textur: ", c.textureAlpha, false},
        {"Mipmapy u textur: ", c.textureMipmap, false},
        {"Rozmery jen mocniny dvou: ", c.texturePow2, true},
        {"Volume Mipmap u textur: ", c.textureMipVolumeMap, true},
        {"Projected textury: ", c.textureProjected, true},
        {"Jen ctvercove textury: ", c.textureSquareOnly, false},
        {"Zvetseni - linearni filtr: ", c.filterMagLinear, false},
        {"Zmenseni - linearni filtr: ", c.filterMinLinear, false},
        {"Mipmapy - linearni filtr: ", c.filterMipLinear, false},
        {"texture op ADD: ", c.opAdd, false},
        {"texture op ADD SIGNED: ", c.opAddSigned, false},
        {"texture op ADD SIGNED 2X: ", c.opAddSigned2x, false},
        {"texture op Multiply 2X: ", c.opModulate2x, true},
        {"texture op Multiply Add: ", c.opMultiplyAdd, true},
        {"texture op SELECTARG1: ", c.opSelectArg1, true},
        {"Vertex Tweening: ", c.vertexTweening, true},
    };
    // Flags are written as a bare 1 or 0 without padding, unlike the numbers below.
    for (const F& f : flags)
        if (high || !f.detail) rows.push_back(n + f.text + (f.value ? "1" : "0"));
    struct N { const char* text; uint32_t value; bool detail; };
    const N numbers[] = {
        {"Max. sirka textur: ", c.maxTextureWidth, false},
        {"Max. vyska textur: ", c.maxTextureHeight, false},
        {"Max. opakovani textur: ", c.maxTextureRepeat, false},
        {"Max. pomer vel. textur: ", c.maxTextureAspectRatio, true},
        {"Max. blend stages: ", c.maxTextureBlendStages, false},
        {"Max. textur zaroven: ", c.maxSimultaneousTextures, false},
        {"Max. clip planes: ", c.maxUserClipPlanes, false},
        {"Max. primitiv: ", c.maxPrimitiveCount, false},
        {"Max. indexu: ", c.maxVertexIndex, false},
    };
    for (const N& x : numbers) {
        if (!high && x.detail) continue;
        char value[16];
        // Right-aligned in eight characters: 8 gets seven spaces in front, while 16777215 fills
        // the field exactly. The width is a minimum, so longer values are not cut, and 16 bytes
        // hold any 32-bit int with its sign and the closing zero.
        std::snprintf(value, sizeof value, "%8d", static_cast<int>(x.value));
        rows.push_back(n + x.text + value);
    }
    return rows;
}
