// torvmodel's parts: a figure from the modellers' formats (through Assimp) into the game's model
// file with its texture, the game's model as glTF, and the game loader's verdict on a model file.
#pragma once
#include <string>
#include <vector>

#include "tools/formats/Media.h"
#include "tools/formats/Model.h"

namespace mdl {

constexpr size_t MaxVertices     = 65535;            // 16-bit indices and the object vertex buffer
constexpr size_t MaxIndices      = 65535;            // the file's 16-bit index count
constexpr int    MaxTextureSide  = 512;
constexpr size_t MaxTextureBytes = 800000;           // the game's read buffer of a model texture

struct ImportOptions {
    std::string phases;                              // "run:0,run:3,2,idle@0.5"; empty: the file's own choice
    float       height = 0;                          // phase 0 scaled to this height; 0 keeps the size
    float       facing = 0;                          // degrees: the source faces this heading, turned back to 0
    std::string skin;                                // source picture when the file names none that exists
};

struct Imported {
    fmt::ModelFile           model;
    std::vector<std::string> labels;                 // where each phase came from: "run:3 (frame 43)"
    size_t                   triangles = 0;
    fmt::Image               texture;                // power-of-two sides, at most MaxTextureSide
    std::string              textureFrom;            // the picture read, or "" for the plain one made
    std::vector<std::string> warnings;               // what was dropped or guessed
};

// Reads a file Assimp knows into one triangle list with up to ten phases; false with the reason.
bool ImportModel(const std::string& path, const ImportOptions& options, Imported* out, std::string* error);

// The texture as a file the game reads: .jpg, .bmp or .tga by the name's extension, halved until
// it fits the game's read buffer. False for another extension.
bool EncodeTexture(const fmt::Image& image, const std::string& name, fmt::Bytes* out, std::string* error);

// Per-phase extents as the game's loader computes them: for a turning object (extent, height) and
// for a "Norotate" one (x extent, z extent).
struct PhaseExtents {
    float extent, height, depth, norotateX;
};
std::vector<PhaseExtents> MeasurePhases(const fmt::ModelFile& model);

// What the game's loader makes of an .mdl: its refusal rows (empty when it loads) and the model.
struct CheckResult {
    bool                      loads = false;
    uint16_t                  vertexCount = 0, indexCount = 0;   // as the header says
    std::vector<std::string>  problems;              // the loader's error and warning rows
    fmt::ModelFile            model;                 // what the loader kept
    size_t                    trailingBytes = 0;     // bytes past the last whole phase it read
};
CheckResult CheckModelFile(const fmt::Bytes& data, const std::string& name);

// One mesh with each phase past the first as a morph target, the buffer embedded in the JSON;
// the picture (JPEG, BMP or TGA; BMP and TGA become PNG) embedded as the base colour when given.
bool ExportGltf(const fmt::ModelFile& model, const fmt::Bytes* picture, std::string* json, std::string* error);

} // namespace mdl
