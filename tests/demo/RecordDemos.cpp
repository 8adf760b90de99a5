// record_demos OUT: the regression set recorded anew into the folder OUT by the campaign walker,
// on the recording device. Exits 1 when a level was not finished or a demo not written.
#include <cstdio>
#include <filesystem>

#include "tests/demo/RegressionSet.h"
#include "tests/harness/CampaignWalker.h"

namespace {

// One run of a difficulty: the entries of that difficulty in their order.
bool RecordRun(int difficulty, const std::string& out)
{
    harness::Harness h;
    StartDemoGame(h, regression::SetSettings());
    if (!gGame) return false;
    Game& g = *gGame;
    g.difficulty = difficulty;
    g.LoadWeapons();
    harness::CampaignWalker walker(&h, &g);
    bool ok = true;
    for (const regression::Entry& e : regression::Set) {
        if (e.difficulty != difficulty) continue;
        g.RecordDemo(e.name);
        const bool played = walker.PlayLevel(e.level);
        const std::string file = std::string("demos/") + e.name + ".dem";
        if (!played || !h.Exists(file.c_str())) {
            std::fprintf(stderr, "record_demos: %s: level %d not finished (stage %d, health %d)\n", e.name, e.level,
                         g.stage, g.health);
            ok = false;
            break;
        }
        std::error_code ec;
        std::filesystem::copy_file(h.Path(file.c_str()), out + "/" + e.name + ".dem",
                                   std::filesystem::copy_options::overwrite_existing, ec);
        std::printf("%s: level %d, score %d, %zu bytes\n", e.name, e.level, g.score, h.ReadFile(file.c_str()).size());
        ok = ok && !ec;
        walker.LeaveSummary();
    }
    delete gGame;
    gGame = nullptr;
    gSettings = SettingsDefaults();
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: record_demos OUT\n");
        return 2;
    }
    const std::string out = std::filesystem::absolute(argv[1]).string();
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    bool ok = true;
    for (int difficulty : {1, 0, 2}) ok = RecordRun(difficulty, out) && ok;
    return ok ? 0 : 1;
}
