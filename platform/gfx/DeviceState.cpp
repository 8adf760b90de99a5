/*
 * Supplies the fixed-function state a device starts from and the checks and counts that go with
 * it. SetDefaults fills the state and stage tables by asking the two default functions for each
 * enum value in turn, then resets the matrices and the viewport. The table index is the enum value
 * itself, so the range checks have to pass before a caller's value is used as an index.
 */
#include "platform/gfx/DeviceState.h"
#include "platform/gfx/Math.h"

namespace gfx {

bool ValidImageSurface(uint32_t w, uint32_t h, Format f)
{
    // A format for which FormatBytesPerPixel gives 0 is refused, as no row size could be worked
    // out for it.
    return w != 0 && h != 0 && FormatBytesPerPixel(f) != 0;
}

bool FitsFrontBuffer(const SurfaceDesc& d, const PresentParams& p)
{
    return d.format == Format::A8R8G8B8 && d.width == p.backBufferWidth && d.height == p.backBufferHeight;
}

uint32_t DefaultRenderState(RenderState s, bool depthBuffer)
{
    switch (s) {
    case RenderState::ZEnable:              return depthBuffer ? 1u : 0u;
    case RenderState::ZWriteEnable:         return 1;
    case RenderState::ZFunc:                return static_cast<uint32_t>(Cmp::LessEqual);
    case RenderState::FillMode:             return static_cast<uint32_t>(FillMode::Solid);
    case RenderState::CullMode:             return static_cast<uint32_t>(Cull::Ccw);
    case RenderState::AlphaBlendEnable:     return 0;
    // One and Zero replace the target colour, so switching blending on alone changes nothing until
    // the factors are set.
    case RenderState::SrcBlend:             return static_cast<uint32_t>(Blend::One);
    case RenderState::DestBlend:            return static_cast<uint32_t>(Blend::Zero);
    case RenderState::AlphaTestEnable:      return 0;
    case RenderState::AlphaRef:             return 0;
    case RenderState::AlphaFunc:            return static_cast<uint32_t>(Cmp::Always);
    case RenderState::Lighting:             return 1;
    case RenderState::TextureFactor:        return 0xFFFFFFFFu;
    case RenderState::MultisampleAntialias: return 1;
    case RenderState::FogEnable:            return 0;
    case RenderState::DitherEnable:         return 0;
    case RenderState::ShadeMode:            return 2;      // Gouraud
    case RenderState::Count:                break;
    }
    return 0;
}

uint32_t DefaultStageState(uint32_t stage, TextureStageState s)
{
    switch (s) {
    case TextureStageState::ColorOp:
        return static_cast<uint32_t>(stage == 0 ? TextureOp::Modulate : TextureOp::Disable);
    case TextureStageState::AlphaOp:
        return static_cast<uint32_t>(stage == 0 ? TextureOp::SelectArg1 : TextureOp::Disable);
    case TextureStageState::ColorArg1:
    case TextureStageState::AlphaArg1:     return TextureArg::Texture;
    case TextureStageState::ColorArg2:
    case TextureStageState::AlphaArg2:     return TextureArg::Current;
    // Stage 1 therefore reads the second coordinate set unless told otherwise, and stage 0 the
    // first.
    case TextureStageState::TexCoordIndex: return stage;
    case TextureStageState::AddressU:
    case TextureStageState::AddressV:      return static_cast<uint32_t>(TextureAddress::Wrap);
    case TextureStageState::MagFilter:
    case TextureStageState::MinFilter:     return static_cast<uint32_t>(TextureFilter::Point);
    case TextureStageState::MipFilter:     return static_cast<uint32_t>(TextureFilter::None);
    case TextureStageState::Count:         break;
    }
    return 0;
}

uint32_t PrimitiveVertexCount(PrimitiveType type, uint32_t count)
{
    // Has to come before the switch, or an empty strip or fan would count 2 vertices and an empty
    // line strip 1. Ten triangles take 30 vertices as a list but 12 as a strip, since each one
    // after the first adds a single vertex.
    if (count == 0) return 0;
    switch (type) {
    case PrimitiveType::PointList:     return count;
    case PrimitiveType::LineList:      return count * 2;
    case PrimitiveType::LineStrip:     return count + 1;
    case PrimitiveType::TriangleList:  return count * 3;
    case PrimitiveType::TriangleStrip:
    case PrimitiveType::TriangleFan:   return count + 2;
    }
    return 0;
}

bool ValidRenderState(RenderState s)
{
    // The unsigned cast also rejects negative values, which become huge numbers.
    return static_cast<uint32_t>(s) < static_cast<uint32_t>(RenderState::Count);
}

bool ValidStageState(uint32_t stage, TextureStageState s)
{
    return stage < MaxTextureStages && static_cast<uint32_t>(s) < static_cast<uint32_t>(TextureStageState::Count);
}

void DeviceState::SetDefaults(bool depthBuffer, uint32_t width, uint32_t height)
{
    // Goes through the whole enum range, so a new state without a case in DefaultRenderState
    // starts at 0.
    for (int i = 0; i < RenderStateCount; ++i)
        renderStates[i] = DefaultRenderState(static_cast<RenderState>(i), depthBuffer);
    for (uint32_t stage = 0; stage < MaxTextureStages; ++stage)
        for (int i = 0; i < StageStateCount; ++i)
            stageStates[stage][i] = DefaultStageState(stage, static_cast<TextureStageState>(i));
    world = view = projection = MatrixIdentity();
    viewport = Viewport{0, 0, width, height, 0.0f, 1.0f};
}

const Matrix* DeviceState::TransformOf(TransformType t) const
{
    switch (t) {
    case TransformType::World:      return &world;
    case TransformType::View:       return &view;
    case TransformType::Projection: return &projection;
    }
    // Reached only by a value cast from outside the enum.
    return nullptr;
}

Matrix* DeviceState::TransformOf(TransformType t)
{
    // Reuses the const lookup. Dropping const is sound because this overload runs only on a
    // non-const object.
    return const_cast<Matrix*>(static_cast<const DeviceState*>(this)->TransformOf(t));
}

} // namespace gfx
