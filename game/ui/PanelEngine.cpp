/*
 * Keeps panel records in an array and mirrors them as four vertices per panel in panelBuffer, so a
 * geometry change rewrites the buffer while a draw just sets device states and picks four vertices
 * by id. Text takes the other path: DrawText lays a string out from the font panel's glyph tables,
 * fills textBuffer and draws at once. The calls share device state: the bound stream, stage
 * settings, filters and world transform stay as the last call left them, so the Begin, Draw and
 * End or Reset order matters. Losing the device costs the two buffers, and the vertices are then
 * rebuilt from the array.
 */
#include "game/ui/PanelEngine.h"

#include <cstring>

#include "game/core/Log.h"
#include "game/core/Pak.h"
#include "game/core/Reader.h"
#include "game/core/Settings.h"
#include "platform/gfx/Math.h"
#include "platform/image/Image.h"

namespace {

constexpr uint32_t PanelBufferBytes = MaxPanels * 4 * PanelVertexBytes;        // 3,840
// Six vertices per character, because a string is drawn as a triangle list of separate quads.
constexpr uint32_t TextBufferBytes  = MaxTextGlyphs * 6 * PanelVertexBytes;    // 28,800

using gfx::RenderState;
using gfx::TextureStageState;

uint32_t B(gfx::Blend b) { return static_cast<uint32_t>(b); }
uint32_t Op(gfx::TextureOp o) { return static_cast<uint32_t>(o); }
uint32_t Filter(gfx::TextureFilter f) { return static_cast<uint32_t>(f); }

void SetFilters(gfx::Device* device, gfx::TextureFilter f)
{
    device->SetTextureStageState(0, TextureStageState::MagFilter, Filter(f));
    device->SetTextureStageState(0, TextureStageState::MinFilter, Filter(f));
}

// The upper bound is 256, not 255, because a right edge may lie just past the last texel. The
// counter is added to, never reset here.
int32_t Clamp256(int32_t v, int* clamped)
{
    if (v < 0) { ++*clamped; return 0; }
    if (v > 256) { ++*clamped; return 256; }
    return v;
}

} // namespace

bool ReadGlyphTables(const uint8_t* data, uint32_t size, Panel* font, int* clamped)
{
    *clamped = 0;
    // 3076 is 4 bytes of height plus 256 codes x 3 values x 4 bytes. A longer input is accepted
    // and the rest ignored.
    if (size < GlyphFileBytes) return false;
    Reader r(data, size);
    int32_t height = 0;
    r.Read(&height);
    // Everything is read into locals first, so a failed read leaves the font's old tables whole.
    int32_t left[256], right[256], top[256];
    for (int ch = 0; ch < 256; ++ch) {
        r.Read(&left[ch]);
        r.Read(&right[ch]);
        r.Read(&top[ch]);
    }
    if (r.Failed()) return false;
    // A stored 17 gives 16. A stored 0 or a negative height becomes -1, which is clamped to 0 and
    // counted.
    font->glyphHeight = Clamp256(height > 0 ? height - 1 : -1, clamped);   // INT32_MIN - 1 would overflow
    for (int ch = 0; ch < 256; ++ch) {
        font->left[ch] = Clamp256(left[ch], clamped);
        font->right[ch] = Clamp256(right[ch], clamped);
        font->top[ch] = Clamp256(top[ch], clamped);
        // Compared after clamping: left 40 with right 30 becomes a cell of width 0 at 40. DrawText
        // can therefore rely on widths that are never negative.
        if (font->right[ch] < font->left[ch]) {      // a cell never runs backwards
            font->right[ch] = font->left[ch];
            ++*clamped;
        }
    }
    return true;
}

PanelEngine::PanelEngine(gfx::Device* d, int32_t width, int32_t height) : device(d)
{
    LogInfo("Inicializace 2D panel enginu...");
    (void)width;                                     // the settings hold the size every draw uses
    (void)height;
    // One picture buffer serves all SetPanelTexture calls; its contents matter only until the
    // texture has been created from them.
    imageBuffer = new uint8_t[PanelImageBytes];
    // A failure is logged and the engine lives on with null buffers, which the draw calls and
    // RebuildPanelVertices test for.
    if (!CreatePanelBuffers()) LogError("Nepodarilo se vytvorit vertex buffer panelu.");
    LogInfo("&nbsp;&nbsp;&nbsp;&nbsp;Panel engine byl spusten.");
}

PanelEngine::~PanelEngine()
{
    // Must run while count still covers the created panels, since the release loop stops at count.
    ReleasePanelTextures();
    if (panelBuffer) panelBuffer->Release();
    if (textBuffer) textBuffer->Release();
    panelBuffer = nullptr;
    textBuffer = nullptr;
    delete[] imageBuffer;
    imageBuffer = nullptr;
    LogInfo("Panel byl znicen.");
}

// An id is the panel's index in the array and also fixes its place in the vertex buffer. Ids are
// handed out upwards from 0 and start over after ReleasePanelTextures. The id is returned even
// when the vertex rebuild fails.
uint8_t PanelEngine::CreatePanel(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour)
{
    LogInfo("Novy panel (%d x %d), id=%d", width, height, count);
    if (count >= MaxPanels) {
        LogError("Pocet panelu prekrocil 40.");
        return NoPanel;
    }
    Panel& p = panels[count];
    // Clears what an earlier panel left in this slot, glyph tables included. The old texture
    // pointer can be overwritten because ReleasePanelTextures has released it before count went
    // back to 0.
    p = Panel{};
    p.x = x;
    p.y = y;
    p.width = width;
    p.height = height;
    p.colour = colour;
    uint8_t id = static_cast<uint8_t>(count++);
    RebuildPanelVertices();
    return id;
}

// Position is replaced on each call, while size and colour have keep values. Those values are
// reserved: 9999 cannot be set as a colour here.
bool PanelEngine::UpdatePanel(uint8_t id, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour)
{
    LogInfo("Update panelu %d", id);
    if (!Valid(id)) {
        LogError("Chyba update panelu - spatne id.");
        return false;
    }
    Panel& p = panels[id];
    p.x = x;
    p.y = y;
    if (width != KeepSize) p.width = width;
    if (height != KeepSize) p.height = height;
    if (colour != NoColourChange) p.colour = colour;
    RebuildPanelVertices();
    return true;
}

// The old texture goes first, so a failure after that leaves the panel untextured and DrawPanel
// falls back to its plain colour. Trouble with the glyph file is logged at most: the picture
// stays, the former tables stay, and the result is still true.
bool PanelEngine::SetPanelTexture(uint8_t id, const char* name, uint32_t colourKey, const char* glyphFile, bool reduce)
{
    if (!Valid(id) || !name) {
        LogError("Chyba nastaveni textury panelu - spatne id %d.", id);
        return false;
    }
    Panel& p = panels[id];
    if (p.texture) p.texture->Release();
    p.texture = nullptr;

    FILE* pak = PakOpen("data\\objects.pak");
    // The read below continues from the file position PakFind leaves, so nothing may move the
    // handle in between.
    uint32_t size = pak ? PakFind(pak, name) : 0;
    if (size == 0) {
        PakClose(pak);
        LogError("Nenalezena textura %s", name);
        return false;
    }
    // Guards the fixed size of imageBuffer; an entry of exactly 1,048,576 bytes still fits.
    if (size > PanelImageBytes) {
        PakClose(pak);
        LogError("Textura %s je prilis velka (%u bajtu, nejvic %u).", name, size, PanelImageBytes);
        return false;
    }
    bool whole = std::fread(imageBuffer, 1, size, pak) == size;
    PakClose(pak);
    image::ImageInfo info = {};
    // The short-read test comes first, so a partly filled buffer, with bytes of an earlier picture
    // behind it, is not parsed.
    if (!whole || gfx::Failed(image::GetImageInfoFromMemory(imageBuffer, size, &info))) {
        LogError("Chyba pri zjistovani informaci o texture %s", name);
        return false;
    }

    uint32_t w = info.width, h = info.height;
    // A font picture may be shrunk too: its glyph cells are divided by 256 into texture
    // coordinates, which do not depend on the real texture size.
    if (reduce) ReduceTextureSize(gSettings.textures, &w, &h);
    gfx::Texture* texture = nullptr;
    // The texture is in the managed pool, unlike the two vertex buffers, so the device-lost and
    // restore calls handle buffers and leave textures alone.
    if (gfx::Failed(image::CreateTextureFromMemory(device, imageBuffer, size, w, h, 1, 0, gfx::Format::Unknown,
                                                   gfx::Pool::Managed, image::Default, image::Default, colourKey,
                                                   nullptr, &texture)) ||
        !texture) {
        LogError("Chyba pri nastavovani textury %s", name);
        return false;
    }
    p.texture = texture;
    LogInfo("Nastavena textura '%s' pro panel %d", name, id);

    if (glyphFile) {
        FILE* data = PakOpen("data\\data.pak");
        uint32_t glyphSize = data ? PakFind(data, glyphFile) : 0;
        if (glyphSize > 0) {
            uint8_t glyphs[GlyphFileBytes];
            // Caps the read at the stack buffer's size. A shorter entry is read whole and then
            // refused by ReadGlyphTables.
            uint32_t take = glyphSize < GlyphFileBytes ? glyphSize : GlyphFileBytes;
            int clamped = 0;
            if (std::fread(glyphs, 1, take, data) != take || !ReadGlyphTables(glyphs, take, &p, &clamped)) {
                LogError("Soubor %s je prilis kratky (%u bajtu, ocekavano %u).", glyphFile, glyphSize, GlyphFileBytes);
            } else {
                int32_t height = 0;
                // Logs the raw height from the file, not the reduced and clamped one kept in the
                // panel.
                std::memcpy(&height, glyphs, 4);
                LogDetail("height %d", height);
                if (clamped)
                    LogWarning("Soubor %s: %d hodnot mimo obrazek 256 x 256 bylo oriznuto.", glyphFile, clamped);
            }
        }
        PakClose(data);
    }
    return true;
}

// Rewrites all created panels from the array, so one changed panel costs a full pass, at most 160
// vertices. With no panels there is nothing to lock, and the result just tells whether the buffer
// exists.
bool PanelEngine::RebuildPanelVertices()
{
    if (!panelBuffer || count == 0) return panelBuffer != nullptr;
    void* data = nullptr;
    // Locks just the used part: 3 panels take 3 x 4 x 24 = 288 bytes.
    if (gfx::Failed(panelBuffer->Lock(0, static_cast<uint32_t>(count) * 4 * PanelVertexBytes, &data, 0)) || !data) {
        LogError("Chyba pri lockovani vertex bufferu.");
        return false;
    }
    // Half the screen moves the origin to the centre. At 1024 x 768 a panel at 0, 0 of full size
    // spans x -512..512 and y 384 down to -384; with y = -100 its top lies at 284.
    const int32_t hw = gSettings.width / 2, hh = gSettings.height / 2;
    PanelVertex* v = static_cast<PanelVertex*>(data);
    for (int i = 0; i < count; ++i, v += 4) {
        const Panel& p = panels[i];
        float x0 = static_cast<float>(p.x - hw), x1 = static_cast<float>(p.x + p.width - hw);
        float yTop = static_cast<float>(hh + p.y), yBottom = static_cast<float>(hh + p.y - p.height);
        // Bottom-left, top-left, bottom-right, top-right: the order a two-triangle strip needs.
        // The picture's first row is at the top, so the top corners get the small v.
        v[0] = {x0, yBottom, 1.0f, p.colour, 0.001f, 0.999f};
        v[1] = {x0, yTop, 1.0f, p.colour, 0.001f, 0.001f};
        v[2] = {x1, yBottom, 1.0f, p.colour, 0.999f, 0.999f};
        v[3] = {x1, yTop, 1.0f, p.colour, 0.999f, 0.001f};
    }
    panelBuffer->Unlock();
    return true;
}

// Needed before DrawPanel, which sets textures and blending but binds no vertices.
void PanelEngine::BeginPanels()
{
    device->SetStreamSource(0, panelBuffer, PanelVertexBytes);
    device->SetVertexShader(PanelFvf);
}

// Blend 0 is ordinary alpha blending and 1 is additive in all cases. Value 2 depends on the panel:
// a plain untextured one treats any nonzero value as additive.
void PanelEngine::SetBlend(uint8_t blend, bool textured, bool transformed)
{
    gfx::Blend src = gfx::Blend::SrcAlpha, dst = gfx::Blend::InvSrcAlpha;
    if (textured || transformed) {
        if (blend == 1) dst = gfx::Blend::One;
        else if (blend == 2) {
            // With Zero and InvSrcColor the screen is multiplied by one minus the texture colour:
            // white turns it black, black leaves it alone. An untextured transformed panel adds
            // its own colour on top, weighted by alpha.
            src = textured ? gfx::Blend::Zero : gfx::Blend::SrcAlpha;
            dst = gfx::Blend::InvSrcColor;
        }
    } else if (blend != 0) {
        dst = gfx::Blend::One;
    }
    device->SetRenderState(RenderState::SrcBlend, B(src));
    device->SetRenderState(RenderState::DestBlend, B(dst));
}

void PanelEngine::DrawPanel(uint8_t id, uint8_t blend, uint32_t factor, bool smooth)
{
    if (!Valid(id) || !panelBuffer) return;
    const Panel& p = panels[id];
    // Linear filtering is the standing state; point filtering is set for this one draw and taken
    // back at the end.
    if (!smooth) SetFilters(device, gfx::TextureFilter::Point);
    if (p.texture) {
        // On a textured panel a nonzero factor replaces the vertex colour, for both colour and
        // alpha.
        uint32_t arg2 = factor ? gfx::TextureArg::TFactor : gfx::TextureArg::Diffuse;
        if (factor) device->SetRenderState(RenderState::TextureFactor, factor);
        device->SetTextureStageState(0, TextureStageState::ColorArg2, arg2);
        device->SetTextureStageState(0, TextureStageState::AlphaArg2, arg2);
        device->SetTexture(0, p.texture);
        device->SetTextureStageState(0, TextureStageState::ColorArg1, gfx::TextureArg::Texture);
        device->SetTextureStageState(0, TextureStageState::ColorOp, Op(gfx::TextureOp::Modulate));
        device->SetTextureStageState(0, TextureStageState::AlphaArg1, gfx::TextureArg::Texture);
        device->SetTextureStageState(0, TextureStageState::AlphaOp, Op(gfx::TextureOp::Modulate));
        SetBlend(blend, true, false);
    } else {
        device->SetTexture(0, nullptr);
        device->SetTextureStageState(0, TextureStageState::ColorArg1, gfx::TextureArg::Diffuse);
        device->SetTextureStageState(0, TextureStageState::AlphaArg1, gfx::TextureArg::Diffuse);
        // Without a texture the factor multiplies the panel's own colour instead of replacing it:
        // a white opaque panel with factor 0x80FFFFFF comes out about half transparent.
        if (factor) {
            device->SetRenderState(RenderState::TextureFactor, factor);
            device->SetTextureStageState(0, TextureStageState::ColorArg2, gfx::TextureArg::TFactor);
            device->SetTextureStageState(0, TextureStageState::ColorOp, Op(gfx::TextureOp::Modulate));
            device->SetTextureStageState(0, TextureStageState::AlphaArg2, gfx::TextureArg::TFactor);
            device->SetTextureStageState(0, TextureStageState::AlphaOp, Op(gfx::TextureOp::Modulate));
        } else {
            device->SetTextureStageState(0, TextureStageState::ColorOp, Op(gfx::TextureOp::SelectArg1));
            device->SetTextureStageState(0, TextureStageState::AlphaOp, Op(gfx::TextureOp::SelectArg1));
        }
        SetBlend(blend, false, false);
    }
    // The strip starts at four times the id, so panel 3 uses vertices 12 to 15.
    gfx::Result r = device->DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 4u * id, 2);
    if (gfx::Failed(r)) {
        LogError("Chyba pri renderovani panelu %d", id);
        LogError("%s", gfx::ResultName(r));
    }
    if (!smooth) SetFilters(device, gfx::TextureFilter::Linear);
}

// Sets the states once for a run of DrawTransformedPanel calls with the same panel. It binds no
// stream, so the panel buffer must already be bound by BeginPanels or EndText.
void PanelEngine::BeginTransformedPanel(uint8_t id, uint8_t blend)
{
    if (!Valid(id)) return;
    const Panel& p = panels[id];
    if (p.texture) {
        device->SetTexture(0, p.texture);
        device->SetTextureStageState(0, TextureStageState::ColorArg1, gfx::TextureArg::Texture);
        device->SetTextureStageState(0, TextureStageState::ColorArg2, gfx::TextureArg::TFactor);
        // White leaves the texture colour unchanged until a draw passes a factor of its own.
        device->SetRenderState(RenderState::TextureFactor, 0xFFFFFFFF);
        device->SetTextureStageState(0, TextureStageState::ColorOp, Op(gfx::TextureOp::Modulate));
        device->SetTextureStageState(0, TextureStageState::AlphaArg1, gfx::TextureArg::Texture);
        // Alpha comes from the texture and the panel's own colour, so the factor's alpha does not
        // fade a textured panel here.
        device->SetTextureStageState(0, TextureStageState::AlphaArg2, gfx::TextureArg::Diffuse);
        device->SetTextureStageState(0, TextureStageState::AlphaOp, Op(gfx::TextureOp::Modulate));
        SetBlend(blend, true, true);
    } else {
        device->SetTexture(0, nullptr);
        device->SetTextureStageState(0, TextureStageState::ColorArg2, gfx::TextureArg::TFactor);
        device->SetRenderState(RenderState::TextureFactor, 0xFFFFFFFF);
        device->SetTextureStageState(0, TextureStageState::ColorOp, Op(gfx::TextureOp::SelectArg1));
        device->SetTextureStageState(0, TextureStageState::AlphaOp, Op(gfx::TextureOp::SelectArg1));
        SetBlend(blend, false, true);
    }
}

// Shifts the stored vertices by a world translation, with no buffer rewrite. The offset adds to
// the panel's own position, and positive y moves up. The transform stays set, so later panels and
// text would be shifted too until ResetPanelTransform.
void PanelEngine::DrawTransformedPanel(uint8_t id, int32_t x, int32_t y, uint32_t factor)
{
    if (!Valid(id) || !panelBuffer) return;
    device->SetTransform(gfx::TransformType::World,
                         gfx::MatrixTranslation(static_cast<float>(x), static_cast<float>(y), 0.0f));
    // Factor 0 keeps the previous one, so a tint carries over to the following draws.
    if (factor) device->SetRenderState(RenderState::TextureFactor, factor);
    gfx::Result r = device->DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 4u * id, 2);
    if (gfx::Failed(r)) {
        LogError("Chyba pri renderovani transformovaneho panelu %d", id);
        LogError("%s", gfx::ResultName(r));
    }
}

void PanelEngine::ResetPanelTransform() { device->SetTransform(gfx::TransformType::World, gfx::MatrixIdentity()); }

void PanelEngine::BeginText(uint8_t font, uint8_t blend, bool smooth)
{
    // Cleared before the checks, so a refused font turns the following DrawText calls into no-ops.
    textFont = -1;
    if (!Valid(font) || !panels[font].texture || !textBuffer) return;
    textFont = static_cast<int8_t>(font);
    device->SetTexture(0, panels[font].texture);
    device->SetTextureStageState(0, TextureStageState::ColorArg1, gfx::TextureArg::Diffuse);
    device->SetTextureStageState(0, TextureStageState::ColorArg2, gfx::TextureArg::Texture);
    device->SetTextureStageState(0, TextureStageState::ColorOp, Op(gfx::TextureOp::Modulate));
    if (!smooth) SetFilters(device, gfx::TextureFilter::Point);
    // The default blend uses the glyph's own brightness as coverage: black texels leave the screen
    // as it is, white ones replace it with the text colour.
    gfx::Blend src = gfx::Blend::SrcColor, dst = gfx::Blend::InvSrcColor;
    if (blend == 1) { src = gfx::Blend::SrcAlpha; dst = gfx::Blend::One; }
    else if (blend == 2) { src = gfx::Blend::Zero; dst = gfx::Blend::InvSrcColor; }
    device->SetRenderState(RenderState::SrcBlend, B(src));
    device->SetRenderState(RenderState::DestBlend, B(dst));
    device->SetVertexShader(PanelFvf);
    device->SetStreamSource(0, textBuffer, PanelVertexBytes);
}

// Each call refills the text buffer from its start and draws before returning, so strings do not
// accumulate. It must come between BeginText and EndText for the same font.
void PanelEngine::DrawText(const char* text, uint8_t font, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b,
                           float sx, float sy, bool centred)
{
    // A font whose BeginText did nothing would draw from the panel buffer.
    if (!text || textFont < 0 || textFont != static_cast<int8_t>(font) || !Valid(font)) return;
    size_t n = std::strlen(text);
    if (n == 0) return;
    if (n > MaxTextGlyphs) n = MaxTextGlyphs;
    const Panel& f = panels[font];
    // Unsigned bytes keep codes 128 to 255 as valid table indexes; a signed char would make them
    // negative.
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
    // A space advances by its own cell plus the width of an 'r'. Centring and layout must both add
    // it, or centred text would shift.
    const int32_t rWidth = f.right['r'] - f.left['r'];

    float p = static_cast<float>(x);
    // Takes off half of the total width. With 'r' 10 wide, an empty space cell and scale 1, "r r"
    // is 30 wide, so x = 100 starts at 85.
    if (centred) {
        for (size_t i = 0; i < n; ++i) {
            p -= static_cast<float>(f.right[s[i]] - f.left[s[i]]) * sx * 0.5f;
            if (s[i] == ' ') p -= static_cast<float>(rWidth) * sx * 0.5f;
        }
    }
    // The pen is cut to a whole pixel here and after each advance: 10 + 7 x 1.5 = 20.5 continues
    // at 20.
    p = static_cast<float>(static_cast<int32_t>(p));

    void* data = nullptr;
    // Discard gives up the previous string's vertices, whose draw call has already been issued.
    if (gfx::Failed(textBuffer->Lock(0, static_cast<uint32_t>(n) * 6 * PanelVertexBytes, &data, gfx::Lock::Discard)) ||
        !data) {
        LogError("Vertexbuffer nicht locked");
        return;
    }
    // Text is always opaque in its vertex colour: 255, 128, 0 packs to 0xFFFF8000.
    const uint32_t colour = 0xFF000000u + r * 65536u + g * 256u + b;
    const int32_t hw = gSettings.width / 2, hh = gSettings.height / 2;
    const float H = static_cast<float>(f.glyphHeight);
    PanelVertex* v = static_cast<PanelVertex*>(data);
    for (size_t i = 0; i < n; ++i, v += 6) {
        const uint8_t ch = s[i];
        const float W = static_cast<float>(f.right[ch] - f.left[ch]);
        const float x0 = p - hw, x1 = p + W * sx - hw;
        // Here y counts downwards, hence the minus where panels add: on a 768 high screen y = 20
        // puts the top at 364.
        const float yTop = static_cast<float>(hh - y), yBottom = static_cast<float>(hh - y) - H * sy;
        const float u0 = f.left[ch] / 256.0f, u1 = f.right[ch] / 256.0f;
        const float v0 = f.top[ch] / 256.0f, v1 = (f.top[ch] + H) / 256.0f;
        v[0] = {x0, yBottom, 1.0f, colour, u0, v1};
        v[1] = {x0, yTop, 1.0f, colour, u0, v0};
        v[2] = {x1, yBottom, 1.0f, colour, u1, v1};
        v[3] = {x1, yBottom, 1.0f, colour, u1, v1};
        v[4] = {x0, yTop, 1.0f, colour, u0, v0};
        v[5] = {x1, yTop, 1.0f, colour, u1, v0};
        p = static_cast<float>(static_cast<int32_t>(p + W * sx));
        if (ch == ' ') p = static_cast<float>(static_cast<int32_t>(p + static_cast<float>(rWidth) * sx));
    }
    textBuffer->Unlock();
    // Two triangles per character, spaces included, since they fill six vertices as well.
    gfx::Result res = device->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, static_cast<uint32_t>(2 * n));
    if (gfx::Failed(res)) {
        LogError("Chyba pri renderovani fontu %d (%s)", font, text);
        LogError("%s", gfx::ResultName(res));
    }
}

// Pass the same smooth value as to BeginText, otherwise point filtering stays on. The vertex
// format needs no reset because text and panels share it.
void PanelEngine::EndText(bool smooth)
{
    if (!smooth) SetFilters(device, gfx::TextureFilter::Linear);
    device->SetStreamSource(0, panelBuffer, PanelVertexBytes);
    textFont = -1;
}

// Overwrites both pointers, so earlier buffers must have been released. The panel buffer comes
// first: if it fails the text buffer is not tried, and if just the text buffer fails panels still
// draw while BeginText refuses.
bool PanelEngine::CreatePanelBuffers()
{
    // Asks the resource manager to give up memory before the two Default pool buffers are
    // allocated.
    device->ResourceManagerDiscardBytes(0);
    if (gfx::Failed(device->CreateVertexBuffer(PanelBufferBytes, gfx::Usage::WriteOnly, PanelFvf, gfx::Pool::Default,
                                               &panelBuffer))) {
        panelBuffer = nullptr;
        return false;
    }
    if (gfx::Failed(device->CreateVertexBuffer(TextBufferBytes, gfx::Usage::Dynamic | gfx::Usage::WriteOnly, PanelFvf,
                                               gfx::Pool::Default, &textBuffer))) {
        textBuffer = nullptr;
        return false;
    }
    return true;
}

// Panel records and textures survive, so panels can still be created or updated meanwhile. The
// pointers are nulled so that draws return early and a second call is harmless.
void PanelEngine::ReleasePanelBuffers()
{
    LogDetail("Uvolnuju buffery panelu...");
    if (panelBuffer) panelBuffer->Release();
    if (textBuffer) textBuffer->Release();
    panelBuffer = nullptr;
    textBuffer = nullptr;
}

// New buffers hold no vertices, so all corners are written again, which also picks up a changed
// screen size.
void PanelEngine::RestorePanelBuffers()
{
    if (!CreatePanelBuffers()) LogError("Nepodarilo se obnovit vertex buffer panelu.");
    RebuildPanelVertices();
}

// Forgets the panels as well as their textures: all ids handed out so far become invalid and the
// panels must be created anew.
void PanelEngine::ReleasePanelTextures()
{
    for (int i = 0; i < count; ++i) {
        if (panels[i].texture) panels[i].texture->Release();
        panels[i].texture = nullptr;
    }
    LogInfo("Textury panelu odstraneny.");
    count = 0;
}
