// The 2D drawing service: up to 40 textured, coloured screen rectangles (panels) in one static
// vertex buffer, and text drawn from bitmap fonts (a font is a panel whose texture is the glyph
// image and whose glyph tables come from a glyph file) through one dynamic vertex buffer.
//
// Panel coordinates: x from the left edge, y upward from the top edge (0 at the top, negative
// below). Text coordinates: x from the left, y downward from the top. Both are mapped into a
// centred space of the settings' screen width x height, read afresh at every rebuild and draw.
//
// Calling order within a frame: BeginPanels, DrawPanel...; BeginText, DrawText..., EndText (which
// binds the panel buffer again); BeginTransformedPanel, DrawTransformedPanel..., ResetPanelTransform.
#pragma once
#include <cstdint>

#include "game/core/Base.h"
#include "game/device/DeviceResources.h"
#include "platform/gfx/Device.h"

constexpr int      MaxPanels        = 40;
constexpr uint8_t  NoPanel          = 255;          // what CreatePanel answers on a full engine
constexpr uint32_t PanelVertexBytes = 24;           // x y z, ARGB, u v
constexpr uint32_t PanelFvf         = 0x002 | 0x040 | 0x100;
constexpr int      MaxTextGlyphs    = 200;          // characters of one DrawText; longer text is cut
constexpr uint32_t PanelImageBytes  = 1u << 20;     // largest picture entry SetPanelTexture reads
constexpr uint32_t GlyphFileBytes   = 3076;         // height, then left/right/top for 256 codes
constexpr uint32_t NoColourChange   = 9999;         // UpdatePanel: keep the colour
constexpr int      KeepSize         = -1;           // UpdatePanel: keep the width or height

struct PanelVertex {
    float    x, y, z;
    uint32_t colour;
    float    u, v;
};
static_assert(sizeof(PanelVertex) == PanelVertexBytes);

struct Panel {
    uint32_t      colour = 0xFFFFFFFF;
    int32_t       x = 0, y = 0, width = 0, height = 0;
    gfx::Texture* texture = nullptr;                 // owned
    int32_t       left[256] = {}, right[256] = {}, top[256] = {};  // glyph cells, texels of 256 x 256
    int32_t       glyphHeight = 0;                   // the file's height minus 1
};

// A glyph file read into a panel's tables: false (tables untouched) when data is shorter than
// GlyphFileBytes; values outside 0..256 are clamped and counted in *clamped. Writes no row.
bool ReadGlyphTables(const uint8_t* data, uint32_t size, Panel* font, int* clamped);

class PanelEngine : public Base, public DeviceResources {
public:
    PanelEngine(gfx::Device* device, int32_t width, int32_t height);  // buffers, no panels; logged
    ~PanelEngine() override;                                          // textures and buffers released

    uint8_t CreatePanel(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour);  // id, 255 when full
    bool    UpdatePanel(uint8_t id, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour);
                                                     // -1 keeps a size, 9999 the colour; false on a bad id
    // Picture from data\objects.pak (reduced by the texture detail when reduce), colour key 0 = none;
    // with a glyph file name also the glyph tables from data\data.pak. False when the picture failed.
    bool    SetPanelTexture(uint8_t id, const char* image, uint32_t colourKey, const char* glyphFile, bool reduce);
    bool    RebuildPanelVertices();                  // every panel's corners; false when the lock failed

    void    BeginPanels();                           // stream 0 = the panel buffer
    void    DrawPanel(uint8_t id, uint8_t blend, uint32_t factor, bool smooth);  // factor 0 = own colour
    void    BeginTransformedPanel(uint8_t id, uint8_t blend);
    void    DrawTransformedPanel(uint8_t id, int32_t x, int32_t y, uint32_t factor);  // moved by (x, y)
    void    ResetPanelTransform();                   // world transform back to identity

    void    BeginText(uint8_t font, uint8_t blend, bool smooth);   // no-op for a font without texture
    void    DrawText(const char* text, uint8_t font, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b,
                     float scaleX, float scaleY, bool centred);    // top-left (or top-centre) at x, y
    void    EndText(bool smooth);                    // linear filtering, panel buffer bound again

    bool    CreatePanelBuffers();                    // both buffers; false when one failed
    void    ReleasePanelBuffers();                   // device lost
    void    RestorePanelBuffers();                   // device reset: buffers again, vertices rebuilt
    void    ReleasePanelTextures();                  // every panel's texture; count 0

    void    ReleaseBuffers() override { ReleasePanelBuffers(); }
    void    RestoreBuffers() override { RestorePanelBuffers(); }

    bool         Valid(uint8_t id) const { return id < count; }   // a created panel
    const Panel& At(uint8_t id) const { return panels[id]; }      // id must be Valid
    int          Count() const { return count; }
    gfx::VertexBuffer* PanelBuffer() const { return panelBuffer; }
    gfx::VertexBuffer* TextBuffer() const { return textBuffer; }

private:
    void SetBlend(uint8_t blend, bool textured, bool transformed);

    gfx::Device*       device;
    gfx::VertexBuffer* panelBuffer = nullptr;        // 160 vertices
    gfx::VertexBuffer* textBuffer  = nullptr;        // 1,200 vertices, dynamic
    Panel              panels[MaxPanels];
    int                count = 0;
    uint8_t*           imageBuffer = nullptr;        // PanelImageBytes, made once
    int8_t             textFont = -1;                // font of the open BeginText, -1 when it did nothing
};
