// What every backend keeps of the fixed-function state, with the values a freshly created or
// reset device starts from, and the small counting rules shared by the backends.
#pragma once
#include "platform/gfx/Types.h"

namespace gfx {

constexpr int RenderStateCount = static_cast<int>(RenderState::Count);
constexpr int StageStateCount  = static_cast<int>(TextureStageState::Count);

uint32_t DefaultRenderState(RenderState s, bool depthBuffer);        // ZEnable is on only with a depth buffer
uint32_t DefaultStageState(uint32_t stage, TextureStageState s);     // stage 0 modulates, others are disabled
uint32_t PrimitiveVertexCount(PrimitiveType type, uint32_t count);   // vertices a draw reads; 0 for a bad type
bool     ValidRenderState(RenderState s);                            // inside the enum's range
bool     ValidStageState(uint32_t stage, TextureStageState s);       // stage and state inside their ranges
bool     ValidImageSurface(uint32_t w, uint32_t h, Format f);       // non-empty, a colour format
bool     FitsFrontBuffer(const SurfaceDesc& d, const PresentParams& p);  // A8R8G8B8 of the back buffer's size

struct DeviceState {
    uint32_t renderStates[RenderStateCount];
    uint32_t stageStates[MaxTextureStages][StageStateCount];
    Matrix   world, view, projection;
    Viewport viewport;

    void SetDefaults(bool depthBuffer, uint32_t width, uint32_t height);  // everything as after Reset
    const Matrix* TransformOf(TransformType t) const;                     // null for an unknown type
    Matrix*       TransformOf(TransformType t);
};

} // namespace gfx
