// Model slots: object%d textures from data\objects.pak, object%d.mdl geometry and the script from
// data\data.pak, the per-phase extents, and the two dynamic buffers every object and the sky box share.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/core/Log.h"
#include "game/core/Pak.h"
#include "game/core/Reader.h"
#include "game/core/Settings.h"
#include "game/core/TextReader.h"
#include "game/shell/Game.h"
#include "platform/image/Image.h"

namespace {

// A position and one texture coordinate pair, five floats a vertex. The shared vertex buffer is
// sized in units of ModelVertex, so the two sizes have to agree.
constexpr uint32_t ModelFvf = gfx::Fvf::Xyz | gfx::Fvf::Tex1;
constexpr uint32_t MagentaKey = 0xFFFF00FFu;           // opaque magenta becomes transparent

// Takes the pointer by reference and clears it, so a slot can be released repeatedly and tested
// for null afterwards.
void ReleaseTexture(gfx::Texture*& t)
{
    if (t) t->Release();
    t = nullptr;
}

// Reads the entry the stream stands at into the shared buffer; false when it does not fit or is short.
bool ReadTextureEntry(FILE* pak, uint32_t size, std::vector<uint8_t>* buffer, const char* name)
{
    if (size > ModelTextureBytes) {
        LogError("Soubor %s je vetsi nez %u bajtu.", name, ModelTextureBytes);
        return false;
    }
    // The buffer grows once to the largest accepted size and is then reused. Bytes past size are
    // left over from earlier reads, so callers must pass size along with the data.
    if (buffer->size() < ModelTextureBytes) buffer->resize(ModelTextureBytes);
    if (std::fread(buffer->data(), 1, size, pak) != size) {
        LogError("Soubor %s se nepodarilo precist.", name);
        return false;
    }
    return true;
}

// Returns null without a device or when creation fails. Otherwise the caller owns the texture and
// has to release it.
gfx::Texture* CreateModelTexture(gfx::Device* device, const uint8_t* data, uint32_t size, const image::ImageInfo& info,
                                 gfx::Format format)
{
    uint32_t w = info.width, h = info.height;
    ReduceTextureSize(gSettings.textures, &w, &h);
    gfx::Texture* texture = nullptr;
    if (!device) return nullptr;
    gfx::Result r = image::CreateTextureFromMemory(device, data, size, w, h, 0, 0, format, gfx::Pool::Managed,
                                                   image::Default, image::Default, MagentaKey, nullptr, &texture);
    if (gfx::Failed(r)) {
        if (texture) texture->Release();
        return nullptr;
    }
    return texture;
}

// Heights and radii stay within what the 16-bit effect depths and the integer box tests hold.
constexpr float MaxVertexReach = 32767.0f;

// One bad vertex rejects the whole model. Height and radius must be finite and within
// MaxVertexReach, while the angle has to be finite but may be of any size.
bool VerticesUsable(const std::vector<ModelVertex>& phase, int p, const char* name)
{
    for (size_t k = 0; k < phase.size(); ++k) {
        const ModelVertex& vx = phase[k];
        const struct {
            const char* field;
            float value;
            bool bounded;
            bool read;                               // texture coordinates count in phase 0 only
        } fields[] = {{"vyska", vx.height, true, true}, {"u", vx.u, false, p == 0}, {"v", vx.v, false, p == 0},
                      {"polomer", vx.radius, true, true}, {"uhel", vx.angle, false, true}};
        for (const auto& f : fields)
            if (f.read && (!std::isfinite(f.value) || (f.bounded && std::fabs(f.value) > MaxVertexReach))) {
                LogError("Soubor %s: faze %d, vertex %d: %s %g mimo rozsah, model vynechavam.", name, p, int(k), f.field,
                         double(f.value));
                return false;
            }
    }
    return true;
}

// A turn that no action can take is wrapped to the same angle within one full turn.
void MendTurns(ModelDef* model, int m)
{
    for (int e = 0; e < MaxEvents; ++e)
        for (int a = 0; a < MaxActions; ++a) {
            // A reference, so the script in the model slot is corrected before StartEvent copies
            // it into objects.
            int32_t& turn = model->events[e].turn[a];
            if (TurnFits(turn)) continue;
            // The remainder keeps its sign, so 725 would become 5 and -725 would become -5. The
            // named turns never get here, because TurnFits accepts them.
            const int32_t mended = turn % 360;
            LogWarning("Model %d, event %d, akce %d: otoceni %d je prilis velke, pouzivam %d.", m, e, a, int(turn),
                       int(mended));
            turn = mended;
        }
}

} // namespace

void FreeModelGeometry(ModelDef* model)
{
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    // It also makes ModelLoaded false for this slot.
    std::vector<uint16_t>().swap(model->indices);
    for (std::vector<ModelVertex>& p : model->phases) std::vector<ModelVertex>().swap(p);
    model->phaseCount = model->vertexCount = model->indexCount = 0;
}

void ReleaseModelTextures(ObjectSystem* objects)
{
    for (int m = 0; m < MaxModels; ++m) {
        ReleaseTexture(objects->mainTexture[m]);
        ReleaseTexture(objects->altTexture[m]);
    }
}

void FreeModels(ObjectSystem* objects)
{
    ReleaseModelTextures(objects);
    for (ModelDef& m : objects->models) FreeModelGeometry(&m);
    // Makes the next LoadLevelObjects do a full load instead of just starting placements.
    objects->levelLoaded = false;
}

// The index list is the mark of a loaded model, so a model with no indices counts as not loaded.
bool ModelLoaded(const ModelDef& model) { return !model.indices.empty(); }

// The data holds a vertex count, an index count, the 16-bit indices and then the phases, each a
// full set of vertices. Data too short for its indices returns false before the model is touched.
// A bad index or vertex returns false with the geometry freed.
bool ReadModelGeometry(ModelDef* modelDef, int m, const uint8_t* data, size_t size, const char* name)
{
    ModelDef& model = *modelDef;
    Reader in(data, size);
    uint16_t v = 0, n = 0;
    // The remaining size is checked before anything is allocated, so the Take of the indices below
    // cannot come up short.
    if (!in.Read(&v) || !in.Read(&n) || in.Remaining() < size_t(n) * 2) {
        LogError("Soubor %s je zkraceny.", name);
        return false;
    }
    if (ModelLoaded(model)) LogWarning("Model ma index buffer - LEAK?");
    LogDetail("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;Alokuju pamet pro %d indexu.", int(n));
    model.indices.assign(n, 0);
    in.Take(model.indices.data(), size_t(n) * 2);
    for (uint16_t i : model.indices)
        if (i >= v) {
            LogError("Soubor %s: index %d ukazuje za %d vertexu, model vynechavam.", name, int(i), int(v));
            FreeModelGeometry(&model);
            return false;
        }
    model.indexCount = n;
    model.vertexCount = v;
    LogDetail("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;Index buffer nahrany.");

    // Four bytes of counts and two per index: 6 indices put the first phase at byte 16.
    size_t consumed = 4 + size_t(n) * 2;
    const size_t phaseBytes = size_t(v) * sizeof(ModelVertex);
    model.phaseCount = 0;
    // With 250 bytes left and phases of 100, two phases are kept and the third is dropped with 50
    // of its 100 bytes. If the vertex count is 0, consumed never grows and the MaxPhases limit
    // ends the loop.
    for (int p = 0; consumed < size && p < MaxPhases; ++p) {
        LogDetail("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;Alokuju pamet pro %d vertexu %d. faze %d. modelu", int(v),
                  p, m);
        std::vector<ModelVertex>& phase = model.phases[p];
        if (!phase.empty()) LogWarning("Model ma vertex buffer - LEAK?");
        phase.assign(v, ModelVertex{});
        if (in.Take(phase.data(), phaseBytes)) {
            ++model.phaseCount;
        } else {
            LogWarning("Soubor %s: faze %d je zkracena (%u z %u bajtu), vynechavam ji.", name, p,
                       unsigned(size - consumed), unsigned(phaseBytes));
            std::vector<ModelVertex>().swap(phase);   // a short last phase is dropped
        }
        // Added for a short phase too. That takes consumed past size and ends the loop, so the
        // kept phases are numbered from 0 without gaps.
        consumed += phaseBytes;
    }
    for (int p = 0; p < model.phaseCount; ++p)
        if (!VerticesUsable(model.phases[p], p, name)) {
            FreeModelGeometry(&model);
            return false;
        }
    if (v == 0 && n == 0) LogWarning("Soubor %s nema zadne vertexy ani indexy.", name);
    // Loading over a model that had more phases would otherwise leave its old vertices in the
    // higher slots.
    for (int p = model.phaseCount; p < MaxPhases; ++p) std::vector<ModelVertex>().swap(model.phases[p]);
    LogDetail("Pamet alokovana");
    return true;
}

// Finds the largest reach of each phase from the polar vertices. Values already in the extents act
// as a lower bound. SolidBox builds the collision box from the phase 0 results.
void MeasureModel(ModelDef* modelDef)
{
    ModelDef& model = *modelDef;
    for (int p = 0; p < model.phaseCount; ++p) {
        for (const ModelVertex& vx : model.phases[p]) {
            const double r = vx.radius, a = vx.angle;
            const float across = static_cast<float>(std::fabs(r * std::sin(a)));
            const float along = static_cast<float>(std::fabs(r * std::cos(a)));
            // A model that turns needs one reach that holds for both axes, while a norotate model
            // keeps them apart. A vertex reaching 3 across and 4 along gives a depth of 3 and a
            // horizontal extent of 4 with norotate, and otherwise 4 for both axes.
            if (model.norotate) model.depthExtent[p] = std::fmax(model.depthExtent[p], across);
            else model.horizontalExtent[p] = std::fmax(model.horizontalExtent[p], across);
            model.horizontalExtent[p] = std::fmax(model.horizontalExtent[p], along);
            model.height[p] = std::fmax(model.height[p], std::fabs(vx.height));
        }
        LogDetail("MAX %0.2f %0.2f %0.2f", model.horizontalExtent[p], model.height[p], model.depthExtent[p]);
    }
}

// Fills a slot in a fixed order: textures, geometry, script, turns, extents. A model without a
// texture entry stops before its geometry, but a texture that is found and cannot be decoded does
// not stop the rest.
void Game::LoadModel(int m)
{
    if (m < 0 || m >= MaxModels) {
        LogError("Model c. %d neexistuje (jen 0 az %d).", m, MaxModels - 1);
        return;
    }
    ModelDef& model = objects.models[m];
    char name[32];

    // Textures: the first of the three kinds found, then the JPEG alternative.
    FILE* pak = PakOpen("data\\objects.pak");
    static const char* const kinds[] = {"object%d.jpg", "object%d.bmp", "object%d.tga"};
    uint32_t size = 0;
    // The order of kinds is the preference. An entry of size 0 counts as missing, so the search
    // goes on to the next kind.
    for (const char* kind : kinds) {
        std::snprintf(name, sizeof name, kind, m);
        size = pak ? PakFind(pak, name) : 0;
        if (size) break;
    }
    if (!size) {
        LogWarning("Model %d nema texturu object%d.jpg, .bmp ani .tga (chybi nebo je prazdna), model nenahravam.", m, m);
        PakClose(pak);
        return;
    }
    std::vector<uint8_t>& buffer = objects.readBuffer;
    LogDetail("&nbsp;&nbsp;&nbsp;&nbsp;Nahravam model c. %d", m);
    LogDetail("Nahravam texturu...");
    const bool read = ReadTextureEntry(pak, size, &buffer, name);
    // Released even when the read failed, so the slot is then null and does not show the old
    // picture.
    ReleaseTexture(objects.mainTexture[m]);
    image::ImageInfo info = {};
    // The read result is tested first, because after a failed read the buffer holds no complete
    // image.
    if (!read || gfx::Failed(image::GetImageInfoFromMemory(buffer.data(), size, &info))) {
        LogError("Nemuzu ziskat info o texture %s - soubor asi neexistuje.", name);
    } else {
        objects.mainTexture[m] = CreateModelTexture(device, buffer.data(), size, info, gfx::Format::Unknown);
        if (!objects.mainTexture[m]) LogError("Texture %s nicht loaded.", name);

        ReleaseTexture(objects.altTexture[m]);
        std::snprintf(name, sizeof name, "object%da.jpg", m);
        // The alternative is optional. It is read into the same buffer, which is free again once
        // the main texture has been created.
        size = PakFind(pak, name);
        if (!size) {
            LogInfo("Alt texture nicht loaded.");
        } else if (!ReadTextureEntry(pak, size, &buffer, name) ||
                   gfx::Failed(image::GetImageInfoFromMemory(buffer.data(), size, &info))) {
            LogError("Nemuzu ziskat info o texture %s.", name);
        } else {
            // This format has 16 bits a pixel and no alpha channel, unlike the main texture, whose
            // format is left open.
            objects.altTexture[m] = CreateModelTexture(device, buffer.data(), size, info, gfx::Format::R5G6B5);
            if (!objects.altTexture[m]) LogError("Alt texture %s nicht loaded.", name);
            LogDetail("Model ma alternativni texturu.");
        }
    }
    PakClose(pak);

    // Geometry: V and I, the index list, then whole phases while the entry lasts.
    pak = PakOpen("data\\data.pak");
    std::snprintf(name, sizeof name, "object%d.mdl", m);
    size = pak ? PakFind(pak, name) : 0;
    if (!size) {
        LogError("Nepodarilo se otevrit soubor s %d. modelem.", m);
        PakClose(pak);
        return;
    }
    // Past this size no entry holds anything more of use.
    constexpr size_t MdlCap = 4 + 2 * 65535 + size_t(MaxPhases) * 65535 * sizeof(ModelVertex);
    // The cap is the largest layout that 16-bit counts allow: 4 bytes of counts, 65535 indices and
    // MaxPhases sets of 65535 vertices. Longer entries are read up to that point.
    std::vector<uint8_t> bytes(size < MdlCap ? size : MdlCap);
    const bool whole = std::fread(bytes.data(), 1, bytes.size(), pak) == bytes.size();
    // A short read is passed on as size 0, so it fails the first check there instead of having its
    // zero-filled tail parsed as geometry. Returning here leaves the script unread.
    if (!ReadModelGeometry(&model, m, bytes.data(), whole ? bytes.size() : 0, name)) {
        PakClose(pak);
        return;
    }

    std::snprintf(name, sizeof name, "object%d.txt", m);
    size = PakFind(pak, name);
    std::vector<char> text;
    if (!size) {
        LogWarning("Neexistuje soubor %s, model ma vychozi vlastnosti.", name);
    } else if (size > ObjectTextBytes) {
        LogError("Soubor %s je vetsi nez %u bajtu, model ma vychozi vlastnosti.", name, ObjectTextBytes);
    } else {
        text.resize(size);
        if (std::fread(text.data(), 1, size, pak) != size) text.clear();
    }
    PakClose(pak);
    if (!text.empty() && !TextReader::HasWord(text.data(), text.size(), "endoffile"))
        LogWarning("%s nekonci slovem endoffile, ctu do konce souboru.", name);
    // Also called with empty text when the script is missing, too big or unreadable, so the
    // geometry stays usable.
    ParseObjectScript(&model, m, text.data(), text.size(), level);
    // Must follow the script, which brings the turns. StartAction ends the game on a turn beyond
    // MaxTurn.
    MendTurns(&model, m);

    // Comes last because it needs both the vertices and the norotate setting.
    MeasureModel(&model);
}

// Loads the slots in use again, for example with another texture size. Placed objects are not
// restarted: they keep their position and their own copy of the running event.
void Game::ReloadModels()
{
    LogInfo("Prehravam modely...");
    for (int m = 0; m < MaxModels; ++m) {
        // A slot can hold a texture without geometry if its model data was rejected, so either one
        // marks it as used.
        if (!ModelLoaded(objects.models[m]) && !objects.mainTexture[m]) continue;
        ReleaseTexture(objects.mainTexture[m]);
        ReleaseTexture(objects.altTexture[m]);
        // Without this, ReadModelGeometry would warn about buffers that are still filled.
        FreeModelGeometry(&objects.models[m]);
        LoadModel(m);
    }
}

bool Game::CreateObjectBuffers()
{
    if (!device) return false;
    device->ResourceManagerDiscardBytes(0);
    // Existing buffers are kept together with their cursors. If just one is there, the code below
    // creates the other.
    if (objects.vertexBuffer && objects.indexBuffer) {
        LogInfo("Vertex a Index Buffer byly uz vytvoreny drive.");
        return true;
    }
    LogInfo("Vytvarim Vertex Buffer pro objekty.");
    if (!objects.vertexBuffer &&
        gfx::Failed(device->CreateVertexBuffer(ObjectBufferVertices * sizeof(ModelVertex),
                                               gfx::Usage::Dynamic | gfx::Usage::WriteOnly, ModelFvf,
                                               gfx::Pool::Default, &objects.vertexBuffer))) {
        // Null lets a later call try again, and UpdateObjects tests this pointer before it does
        // any work.
        objects.vertexBuffer = nullptr;
        LogError("Nepodarilo se vytvorit Vertex buffer pro objekty.");
        return false;
    }
    LogInfo("Vytvarim Index Buffer pro objekty");
    if (!objects.indexBuffer &&
        gfx::Failed(device->CreateIndexBuffer(ObjectBufferIndices * 2, gfx::Usage::Dynamic | gfx::Usage::WriteOnly,
                                              gfx::Format::Index16, gfx::Pool::Default, &objects.indexBuffer))) {
        objects.indexBuffer = nullptr;
        LogError("Nepodarilo se vytvorit Index buffer pro objekty.");
        return false;
    }
    objects.vertexCursor = ObjectBufferVertices + 1;   // the first fill discards
    objects.indexCursor = ObjectBufferIndices + 1;
    return true;
}
