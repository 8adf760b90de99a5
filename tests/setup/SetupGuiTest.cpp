// The real setup program on an X display, clicked with xdotool at the controls' places and
// photographed with ImageMagick's import. The enlarged dialog's PNG is left in the test's build folder.
#include "game/input/InputNames.h"
#include "setup/Dialog.h"
#include "tests/harness/RunTool.h"
#include "tests/setup/Files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <set>
#include <signal.h>
#include <sstream>
#include <sys/prctl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace setup;
using namespace setupfiles;

namespace {

const auto Tool = RunTool;

// Absolute place of a control on the form.
void Place(ControlId id, int* x, int* y)
{
    const ControlDef& d = kControls[id];
    *x = d.left;
    *y = d.top;
    if (d.parent >= 0) {
        *x += kControls[d.parent].left;
        *y += kControls[d.parent].top;
    }
}

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    int Luma(int x, int y) const
    {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return (p[0] * 30 + p[1] * 59 + p[2] * 11) / 100;
    }
};

Image ReadPpm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    Image img;
    in >> magic >> img.width >> img.height >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255 || img.width <= 0 || img.height <= 0) return {};
    img.rgb.resize(static_cast<size_t>(img.width) * img.height * 3);
    in.read(reinterpret_cast<char*>(img.rgb.data()), static_cast<std::streamsize>(img.rgb.size()));
    if (!in) return {};
    return img;
}

// Text in a region: dark pixels spread over several rows and columns (a frame line is one or two rows).
bool HoldsText(const Image& img, int x0, int y0, int x1, int y1)
{
    std::set<int> rows, cols;
    for (int y = y0; y < y1 && y < img.height; ++y)
        for (int x = x0; x < x1 && x < img.width; ++x)
            if (img.Luma(x, y) < 100) rows.insert(y), cols.insert(x);
    return rows.size() >= 5 && cols.size() >= 8;
}

// In a child: goes when the test process goes, even when a timeout kills it, so no server or
// dialog outlives the run.
void DieWithParent(pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
}

// A private X server for this suite: other tests' windows on a shared display could sit on top
// of ours and take the clicks. Xvfb picks a free display itself and reports it.
pid_t g_xvfb = -1;

bool StartPrivateDisplay()
{
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t parent = getpid();
    g_xvfb = fork();
    if (g_xvfb == 0) {
        DieWithParent(parent);
        dup2(fds[1], 3);
        if (fds[0] != 3) close(fds[0]);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "800x640x24", "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

class SetupGui : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!StartPrivateDisplay() && g_xvfb > 0) {
            kill(g_xvfb, SIGTERM);
            waitpid(g_xvfb, nullptr, 0);
            g_xvfb = -1;
        }
    }
    static void TearDownTestSuite()
    {
        if (g_xvfb > 0) {
            kill(g_xvfb, SIGTERM);
            waitpid(g_xvfb, nullptr, 0);
            g_xvfb = -1;
        }
    }
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server: Xvfb could not be started";
        char name[] = "setupguiXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = std::filesystem::absolute(name);
    }
    void TearDown() override
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    void WriteSetupDat(const Bytes& b)
    {
        std::ofstream out(dir_ / "setup.dat", std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    Bytes ReadSetupDat() const
    {
        std::ifstream in(dir_ / "setup.dat", std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Starts setup in the test folder and waits for its window.
    void Start()
    {
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            DieWithParent(parent);
            if (chdir(dir_.c_str()) != 0) _exit(126);
            execl(TORV_SETUP_BINARY, TORV_SETUP_BINARY, static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid_, 0);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (window_.empty() && std::chrono::steady_clock::now() < end) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                FAIL() << "setup ended before its window appeared";
            }
            std::istringstream ids(Tool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)}));
            ids >> window_;
            if (window_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_FALSE(window_.empty()) << "the setup window did not appear";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));   // first paint
    }

    // A left click a few pixels into the control, where its box or face is.
    void Click(ControlId id, int dx = 7, int dy = 8)
    {
        int x, y;
        Place(id, &x, &y);
        Tool({"xdotool", "mousemove", "--window", window_, std::to_string(x + dx), std::to_string(y + dy),
              "click", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    // Waits for the program to end; returns its exit code, or -1 when it had to be stopped.
    int WaitExit()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    std::filesystem::path dir_;
    pid_t pid_ = -1;
    std::string window_;
};

TEST_F(SetupGui, NizkeThenOkWithTheMouse)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Click(RadioButton4);
    Click(Button1, 72, 12);
    EXPECT_EQ(WaitExit(), 0);
    EXPECT_EQ(ReadSetupDat(), kNizke);
}

TEST_F(SetupGui, HandMadeChangeOnTheEnlargedDialog)
{
    WriteSetupDat(GameFile());
    ASSERT_NO_FATAL_FAILURE(Start());
    Click(RadioButton2);                            // "Vysoké": clear 2
    Click(CheckBox1);                               // "Hudba na pozadí" off: no preset any more
    Click(Button1, 72, 12);
    EXPECT_EQ(WaitExit(), 0);
    Bytes expected = GameFile();
    expected[Clear] = 2;
    expected[Music] = 255;
    EXPECT_EQ(ReadSetupDat(), expected);
}

TEST_F(SetupGui, EnlargedDialogShowsEveryCaption)
{
    WriteSetupDat(GameFile());
    ASSERT_NO_FATAL_FAILURE(Start());
    std::istringstream geometry(Tool({"xdotool", "getwindowgeometry", "--shell", window_}));
    std::string line;
    int width = 0, height = 0;
    while (std::getline(geometry, line)) {
        if (line.rfind("WIDTH=", 0) == 0) width = std::atoi(line.c_str() + 6);
        if (line.rfind("HEIGHT=", 0) == 0) height = std::atoi(line.c_str() + 7);
    }
    EXPECT_EQ(width, kLargeWidth);
    EXPECT_EQ(height, kLargeHeight);

    // What each control must show; the names of those that do not.
    auto missing = [](const Image& img) {
        std::vector<std::string> names;
        for (int i = 0; i < ControlCount; ++i) {
            const ControlDef& d = kControls[i];
            int x, y;
            Place(static_cast<ControlId>(i), &x, &y);
            bool shown = true;
            switch (d.kind) {
            case Kind::Check:
            case Kind::Radio: shown = HoldsText(img, x + 16, y, x + d.width, y + d.height); break;
            case Kind::Label:
            case Kind::Button: shown = HoldsText(img, x, y, x + d.width, y + d.height); break;
            case Kind::Frame:
            case Kind::Group: shown = HoldsText(img, x + 6, y, x + 100, y + 13); break;
            case Kind::Combo: shown = HoldsText(img, x + 2, y + 2, x + d.width - 20, y + d.height - 2); break;
            case Kind::Image: {
                std::set<int> colours;
                for (int py = y; py < y + d.height; ++py)
                    for (int px = x; px < x + kLargeImageWidth; ++px) {
                        const uint8_t* p = &img.rgb[(static_cast<size_t>(py) * img.width + px) * 3];
                        colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
                    }
                shown = colours.size() > 40u;
                break;
            }
            case Kind::TrackBar: break;
            }
            if (!shown) names.push_back(d.name);
        }
        return names;
    };

    // A busy machine may paint late: photograph again until every caption is there, for a while.
    const std::string ppm = (dir_ / "shot.ppm").string();
    Image img;
    std::vector<std::string> notShown = {"(no picture)"};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!notShown.empty() && std::chrono::steady_clock::now() < end) {
        Tool({"import", "-window", window_, "-depth", "8", "ppm:" + ppm});
        img = ReadPpm(ppm);
        if (img.width == kLargeWidth && img.height == kLargeHeight) notShown = missing(img);
        if (!notShown.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_EQ(img.width, kLargeWidth);
    ASSERT_EQ(img.height, kLargeHeight);
    EXPECT_EQ(notShown, std::vector<std::string>{});
    Tool({"import", "-window", window_, "setup_enlarged.png"});     // for a person to look at
    // A strip of bare form below the expert box holds nothing, so the test can tell.
    EXPECT_FALSE(HoldsText(img, 8, 535, 460, 560));

    // Closing the window any other way than OK writes nothing.
    int x, y;
    Place(Image1, &x, &y);
    Tool({"xdotool", "mousemove", "--window", window_, std::to_string(x + 20), std::to_string(y + 20)});
    Tool({"xdotool", "key", "Escape"});
    EXPECT_EQ(WaitExit(), 1);
    EXPECT_EQ(ReadSetupDat(), GameFile());
}

TEST_F(SetupGui, TheControlsPageWritesTorvCfg)
{
    WriteSetupDat(GameFile());
    std::ofstream(dir_ / "torv.cfg") << "# mine\nbind x back\n";
    ASSERT_NO_FATAL_FAILURE(Start());
    Tool({"xdotool", "mousemove", "--window", window_, "180", "455", "click", "1"});   // "Ovládání..."
    std::string page;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (page.empty() && std::chrono::steady_clock::now() < end) {
        std::istringstream ids(Tool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)}));
        for (std::string id; ids >> id;)
            if (id != window_) page = id;
        if (page.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(page.empty()) << "the controls page did not open";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // Each action's caption and its keys; back shows the file's x.
    const std::string ppm = (dir_ / "page.ppm").string();
    Tool({"import", "-window", page, "-depth", "8", "ppm:" + ppm});
    const Image img = ReadPpm(ppm);
    ASSERT_EQ(img.width, 330);
    ASSERT_EQ(img.height, 500);
    for (int a = 0; a < BoundActions; ++a) EXPECT_TRUE(HoldsText(img, 10, 116 + 22 * a, 130, 136 + 22 * a)) << a;
    EXPECT_TRUE(HoldsText(img, 138, 116, 250, 136));          // forward: "up w"
    EXPECT_TRUE(HoldsText(img, 10, 8, 300, 52));               // the two screen switches
    Tool({"import", "-window", page, "setup_controls.png"});   // for a person to look at

    auto click = [&](int x, int y) {
        Tool({"xdotool", "mousemove", "--window", page, std::to_string(x), std::to_string(y), "click", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    };
    click(17, 19);                                             // native size
    click(17, 41);                                             // widescreen
    click(200, 126);                                           // forward's keys
    Tool({"xdotool", "key", "--window", page, "ctrl+a", "BackSpace"});
    Tool({"xdotool", "type", "--window", page, "--delay", "60", "i kp8"});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    click(82, 468);                                            // OK
    const auto written = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::string cfg;
    while (std::chrono::steady_clock::now() < written) {
        std::ifstream in(dir_ / "torv.cfg");
        cfg.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (cfg.find("forward") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(cfg, "# mine\nresolution native\nwidescreen 1\nbind i forward\nbind kp8 forward\nbind x back\n");
    EXPECT_EQ(ReadSetupDat(), GameFile());                     // the page leaves setup.dat to the form
}

} // namespace
