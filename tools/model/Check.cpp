// The game's own model reader and extents, run outside the game: its rows go to a scratch log
// that is read back for the refusals, then removed.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "game/core/Log.h"
#include "game/core/Settings.h"
#include "game/objects/Objects.h"
#include "tools/model/ModelTool.h"

namespace mdl {

namespace {

// The text of every error and warning row of a game log.
std::vector<std::string> Complaints(const std::string& log)
{
    std::vector<std::string> rows;
    const std::string tail = "</B></TD><TR>";
    for (const char* kind : {"Error: ", "Warning: "}) {
        const std::string head = std::string("<B>") + kind;
        for (size_t p = log.find(head); p != std::string::npos; p = log.find(head, p + 1)) {
            const size_t start = p + 3, end = log.find(tail, start);
            if (end == std::string::npos) break;
            rows.push_back(log.substr(start, end - start));
        }
    }
    return rows;
}

ModelDef ToModelDef(const fmt::ModelFile& m)
{
    ModelDef def;
    def.indices = m.indices;
    def.indexCount = uint16_t(m.indices.size());
    def.vertexCount = m.phases.empty() ? 0 : uint16_t(m.phases[0].size());
    def.phaseCount = uint16_t(std::min(m.phases.size(), size_t(MaxPhases)));
    for (int p = 0; p < def.phaseCount; ++p)
        for (const fmt::ModelVertex& v : m.phases[size_t(p)]) def.phases[p].push_back({v.height, v.u, v.v, v.radius, v.angle});
    return def;
}

} // namespace

std::vector<PhaseExtents> MeasurePhases(const fmt::ModelFile& model)
{
    const uint8_t logging = gSettings.logging;
    gSettings.logging = 0;                           // no "MAX" rows into anyone's log
    ModelDef turning = ToModelDef(model), fixed = turning;
    fixed.norotate = 1;
    MeasureModel(&turning);
    MeasureModel(&fixed);
    gSettings.logging = logging;
    std::vector<PhaseExtents> out;
    for (int p = 0; p < turning.phaseCount; ++p)
        out.push_back({turning.horizontalExtent[p], turning.height[p], fixed.depthExtent[p], fixed.horizontalExtent[p]});
    return out;
}

CheckResult CheckModelFile(const fmt::Bytes& data, const std::string& name)
{
    CheckResult r;
    if (data.size() >= 4) {
        r.vertexCount = uint16_t(data[0] | data[1] << 8);
        r.indexCount = uint16_t(data[2] | data[3] << 8);
    }
    // A folder of our own making holds the scratch log, so no one else's file is written.
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path folder;
    std::random_device seed;
    for (int tries = 0; tries < 100 && folder.empty(); ++tries) {
        const fs::path f = fs::temp_directory_path(ec) / ("torvmodel-" + std::to_string(seed()));
        if (!ec && fs::create_directory(f, ec)) folder = f;
    }
    const std::string log = folder.empty() ? "/dev/null" : (folder / "gamelog.html").string();
    const uint8_t logging = gSettings.logging;
    gSettings.logging = 1;                           // errors and warnings, no detail rows
    LogSetFile(log.c_str());
    LogStart();                                      // at this level it writes the file anew
    ModelDef def;
    r.loads = ReadModelGeometry(&def, 0, data.data(), data.size(), name.c_str());
    gSettings.logging = logging;
    LogSetFile(nullptr);
    std::ifstream f(log, std::ios::binary);
    r.problems = Complaints(std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()));
    f.close();
    if (!folder.empty()) fs::remove_all(folder, ec);
    if (r.loads && def.phaseCount == 0) r.problems.push_back("no whole phase: the game keeps the model but draws nothing");
    if (r.loads && def.indices.empty()) r.problems.push_back("no index: the game leaves the slot unloaded");
    r.loads = r.loads && def.phaseCount > 0 && !def.indices.empty();
    r.model.indices = def.indices;
    for (int p = 0; p < def.phaseCount; ++p) {
        std::vector<fmt::ModelVertex> phase;
        for (const ModelVertex& v : def.phases[p]) phase.push_back({v.height, v.u, v.v, v.radius, v.angle});
        r.model.phases.push_back(std::move(phase));
    }
    if (r.loads)
        r.trailingBytes = data.size() - std::min(data.size(), 4 + 2 * def.indices.size() +
                                                             size_t(def.phaseCount) * def.vertexCount * sizeof(ModelVertex));
    return r;
}

} // namespace mdl
