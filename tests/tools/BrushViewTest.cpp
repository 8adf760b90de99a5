// The slope-and-pillar room compiled from its brush map and shown by torvview on OpenGL: the
// pillar's shadow darkens the floor in the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "platform/image/Image.h"
#include "platform/system/System.h"
#include "tests/tools/BrushMaps.h"
#include "tests/world/WorldFixture.h"

using namespace brushtest;
using namespace worldtest;

namespace {

// Where torvview's start camera puts a world point on a 640 x 480 screen: the eye 90 over the
// start, facing the goal, the game's projection inside the letterbox band of 640 x 360.
void Project(const float eye[3], const float p[3], int* x, int* y) {
    float rel[3] = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};   // the camera faces +z here
    float yScale = 1.0f / std::tan(1.122f / 2), xScale = yScale / 1.9946620f;
    *x = int(std::lround((rel[0] * xScale / rel[2] + 1) / 2 * 640));
    *y = int(std::lround(60 + (1 - rel[1] * yScale / rel[2]) / 2 * 360));
}

int Grey(const uint32_t* px, uint32_t w, int x, int y) {
    int sum = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            uint32_t c = px[uint32_t(y + dy) * w + uint32_t(x + dx)];
            sum += int((c >> 16) & 0xFF) + int((c >> 8) & 0xFF) + int(c & 0xFF);
        }
    return sum / 27;
}

} // namespace

TEST(BrushView, ThePillarsShadowShowsOnTheFloor) {
    TestDir dir;
    std::filesystem::create_directories("folder");
    std::filesystem::current_path("folder");
    DefaultWorldSettings();
    Settings s = SettingsDefaults();
    s.windowed = 1;
    s.width = 640;
    s.height = 480;
    s.sound = 0;
    s.music = 0;
    WriteBytes("setup.dat", fmt::Bytes(reinterpret_cast<const uint8_t*>(&s), reinterpret_cast<const uint8_t*>(&s) + sizeof s));
    mapc::BrushResult r = Compile(Fixture("slope_pillar.map"));
    std::string error;
    ASSERT_TRUE(mapc::WriteStageFiles(r.stage, "maps", 1, 1, &error)) << error;
    WriteTextures({{"floor.bmp", SolidImage(8, 8, 128, 128, 128, "bmp")},
                   {"stone.bmp", SolidImage(8, 8, 128, 128, 128, "bmp")},
                   {"wall.bmp", SolidImage(8, 8, 128, 128, 128, "bmp")}});
    std::filesystem::current_path("..");
    std::string program = std::string(TORV_BINARY_DIR) + "/tools/view/torvview";
    const char* argv[] = {program.c_str(), "folder", "1", "1", "--shot", "start.bmp", nullptr};
    ASSERT_EQ(sys::RealSystem()->RunAndWait(program.c_str(), argv), 0);

    std::string bytes = ReadWholeFile("start.bmp");
    uint32_t w = 0, h = 0, *px = nullptr;
    ASSERT_TRUE(image::DecodeArgb(bytes.data(), bytes.size(), &w, &h, &px));
    ASSERT_EQ(w, 640u);
    ASSERT_EQ(h, 480u);
    // The start (448, 8, 96) looks along +z to the exit; the light hangs at (400, 200, 400) beyond
    // the pillar (320..352 in x and z). (290, 0, 290) lies in its shadow, (420, 0, 270) in the
    // light, both about 250 units from it.
    const float eye[3] = {448, 98, 96}, shade[3] = {290, 0, 290}, lit[3] = {420, 0, 270};
    int sx, sy, lx, ly;
    Project(eye, shade, &sx, &sy);
    Project(eye, lit, &lx, &ly);
    int dark = Grey(px, w, sx, sy), bright = Grey(px, w, lx, ly);
    EXPECT_NEAR(dark, 80, 12) << sx << " " << sy;    // the ambient 40, doubled on a mid-grey texture
    EXPECT_GE(bright, dark + 60) << lx << " " << ly;
    image::FreeArgb(px);
}
