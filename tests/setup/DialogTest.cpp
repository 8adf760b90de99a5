// The setup dialog's logic without a display: handlers, presets, the mapping and setup.dat.
#include "setup/Dialog.h"
#include "setup/Picture.h"
#include "tests/core/KillHarness.h"
#include "tests/setup/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

using namespace setup;
using namespace setupfiles;

namespace {

// Runs the dialog on a setup.dat in a temporary folder of its own. A test writes a file or leaves
// it out, calls Open, acts through the User methods as a person would, and reads the stored bytes
// back through Ok. The file stays between Open calls within a test, so a second Open sees what the
// last Ok stored.
class SetupDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X letters in place, so the name has to be a writable array and not
        // a string literal. The folder is created under the current directory, hence the absolute
        // path two lines below.
        char name[] = "setupdialogXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = std::filesystem::absolute(name);
        file_ = (dir_ / "setup.dat").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    void Write(const Bytes& b)
    {
        // Opening for output cuts an old file to nothing, so a shorter record leaves no tail
        // behind. The stream closes on return, before a dialog reads the file.
        std::ofstream out(file_, std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    Bytes Read() const
    {
        // A file that does not exist reads as empty bytes, so a save that did not happen shows up
        // as a failed comparison.
        std::ifstream in(file_, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> Folder() const
    {
        std::vector<std::string> names;
        // The order of a directory listing is not defined. The tests compare the result with a
        // list of one name or check that it is empty, so they need no sorting.
        for (auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        return names;
    }
    // A dialog as the program opens it.
    TForm1& Open()
    {
        // Destroys the form of the call before, so a reference returned by an earlier Open must
        // not be used after this one.
        form_.emplace(file_.c_str());
        // The constructor leaves the controls as designed. Reading setup.dat and choosing the
        // form's size happen here.
        form_->FormCreate();
        return *form_;
    }
    Bytes Ok()
    {
        // Acts on the form of the last Open, saves and expects the dialog to close without an
        // error. A test of a failing save has to click Button1 itself.
        form_->UserClick(Button1);
        EXPECT_TRUE(form_->Closed());
        EXPECT_EQ(form_->Error(), nullptr);
        return Read();
    }

    std::filesystem::path dir_;
    std::string file_;
    // Optional, so that each Open can build a new form and a test can destroy it early to stand
    // for a closed window.
    std::optional<TForm1> form_;
};

TEST_F(SetupDialog, NoFileGivesDefaultsAndVysokeAtStartSize)
{
    TForm1& f = Open();
    EXPECT_TRUE(f.Checked(RadioButton2));
    EXPECT_FALSE(f.Checked(RadioButton5));
    // 161 x 321 is the start size with the presets alone. The enlarged form with the manual
    // settings is 470 x 565, and the tests tell the two apart by these numbers.
    EXPECT_EQ(f.ClientWidth(), 161);
    EXPECT_EQ(f.ClientHeight(), 321);
    EXPECT_EQ(f.ImageWidth(), 145);
    EXPECT_EQ(f.Record().clear, 2);                 // selected through its click, so applied
    EXPECT_EQ(Ok(), NoFileVysoke());
}

TEST_F(SetupDialog, NoFileOkAtOnceWritesWhatClickingVysokeWrites)
{
    for (bool click : {false, true}) {
        SCOPED_TRACE(click ? "Vysoké clicked first" : "OK at once");
        // The round before stored a file through Ok. Without this the second round would start
        // from that file and not from a missing one.
        std::filesystem::remove(file_);
        TForm1& f = Open();
        if (click) {
            f.UserClick(RadioButton3);              // away and back, so the click runs
            f.UserClick(RadioButton2);
        }
        EXPECT_EQ(Ok(), NoFileVysoke());
    }
}

TEST_F(SetupDialog, NizkeAndOkWritesTheLowPreset)
{
    TForm1& f = Open();
    f.UserClick(RadioButton4);
    EXPECT_EQ(f.ClientWidth(), 161);                // a preset does not show the manual settings
    EXPECT_EQ(Ok(), kNizke);
}

TEST_F(SetupDialog, PresetOnTheEnlargedFormStaysChosen)
{
    // This record has no preset byte set, so the form opens enlarged, the state in which changing
    // a control selects RadioButton5.
    Write(GameFile());
    TForm1& f = Open();
    f.UserClick(RadioButton4);                      // its refresh ticks boxes, which select RadioButton5
    EXPECT_TRUE(f.Checked(RadioButton4));
    EXPECT_FALSE(f.Checked(RadioButton5));
    EXPECT_EQ(Ok(), kNizke);
}

TEST_F(SetupDialog, EveryPresetSetsItsRow)
{
    // Start from a record that differs from every preset in every field they set.
    Bytes odd = GameFile();
    for (int o : {Windowed, Safemode, Vsync, Dynamicvb}) odd[o] = 1;
    for (int o : {Lights, Hwvertex, Mip, Flares, Skybox, Meshfastlock, Backface, Frustrum, Pvs, Dynamicib,
                  Fastlock, Bodies, Logging, Effects, Clear, Fsaa, Textures, Models})
        odd[o] = 0;
    odd[Textures] = 3;
    odd[Music] = 255;
    odd[Sound] = 255;
    odd[Colors] = 16;
    odd[0] = 0x40, odd[1] = 0x01, odd[4] = 0xF0, odd[5] = 0x00;    // 320 x 240

    // The fields in which the presets differ. Those they all set alike are checked after the
    // table's values, inside the same loop.
    struct Row {
        ControlId button;
        int width, height;
        uint8_t fsaa, textures, models, colors, vsync, flares, skybox, effects, clear, pvs;
    };
    const Row rows[] = {
        {RadioButton1, 1024, 768, 1, 0, 0, 32, 1, 1, 1, 2, 2, 0},
        {RadioButton2, 1024, 768, 2, 0, 0, 16, 0, 1, 1, 2, 2, 1},
        {RadioButton3, 800, 600, 2, 0, 1, 16, 0, 1, 1, 2, 1, 1},
        {RadioButton4, 640, 480, 2, 1, 1, 16, 0, 0, 0, 1, 2, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(kControls[r.button].name);
        // Written again for each preset, because Ok has replaced the file with the result of the
        // one before.
        Write(odd);
        Open().UserClick(r.button);
        const Bytes b = Ok();
        // The record is 44 bytes of settings followed by four preset bytes.
        ASSERT_EQ(b.size(), 48u);
        // Width and height are stored low byte first, at offsets 0 and 4: 1024 is 0x0400, so the
        // bytes are 00 and 04.
        EXPECT_EQ(b[0] | b[1] << 8, r.width);
        EXPECT_EQ(b[4] | b[5] << 8, r.height);
        EXPECT_EQ(b[Fsaa], r.fsaa);
        EXPECT_EQ(b[Textures], r.textures);
        EXPECT_EQ(b[Models], r.models);
        EXPECT_EQ(b[Colors], r.colors);
        EXPECT_EQ(b[Vsync], r.vsync);
        EXPECT_EQ(b[Flares], r.flares);
        EXPECT_EQ(b[Skybox], r.skybox);
        EXPECT_EQ(b[Effects], r.effects);
        EXPECT_EQ(b[Clear], r.clear);
        EXPECT_EQ(b[Pvs], r.pvs);
        // The fields every preset sets alike.
        EXPECT_EQ(b[Music], 100);
        EXPECT_EQ(b[Sound], 100);
        for (int o : {Safemode, Windowed, Dynamicvb}) EXPECT_EQ(b[o], 0) << o;
        for (int o : {Lights, Mip, Fastlock, Backface, Frustrum, Hwvertex, Meshfastlock, Dynamicib, Bodies, Logging})
            EXPECT_EQ(b[o], 1) << o;
        // Each preset has its own byte, and the one clicked is 1 while the others are 0. This
        // relies on RadioButton1 to RadioButton4 being consecutive ids.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(b[Presets + i], r.button == RadioButton1 + i ? 1 : 0);
    }
}

TEST_F(SetupDialog, GameFileOpensEnlargedWithNoPreset)
{
    Write(GameFile());
    TForm1& f = Open();
    EXPECT_TRUE(f.Checked(RadioButton5));
    for (ControlId r : {RadioButton1, RadioButton2, RadioButton3, RadioButton4}) EXPECT_FALSE(f.Checked(r));
    EXPECT_EQ(f.ClientWidth(), 470);
    EXPECT_EQ(f.ClientHeight(), 565);
    EXPECT_EQ(f.ImageWidth(), 449);
    // Opening and confirming without a change has to give back the same bytes, so reading into the
    // controls and storing from them must be exact opposites for this record.
    EXPECT_EQ(Ok(), GameFile());
}

TEST_F(SetupDialog, StoredPresetOpensAtStartSize)
{
    Bytes b = GameFile();
    b[Presets + 2] = 1;                             // "Střední"
    Write(b);
    TForm1& f = Open();
    EXPECT_TRUE(f.Checked(RadioButton3));
    EXPECT_FALSE(f.Checked(RadioButton5));
    EXPECT_EQ(f.ClientWidth(), 161);
    f.UserClick(RadioButton5);                      // shows the manual settings, changes nothing
    EXPECT_EQ(f.ClientWidth(), 470);
    EXPECT_EQ(f.ClientHeight(), 565);
    EXPECT_EQ(f.ImageWidth(), 449);
    // The same record without the preset byte: choosing RadioButton5 clears the stored preset and
    // leaves the other settings as they were.
    Bytes expected = GameFile();
    EXPECT_EQ(Ok(), expected);
}

TEST_F(SetupDialog, ManualChangeOnEnlargedFormClearsThePreset)
{
    Write(GameFile());
    TForm1& f = Open();
    f.UserClick(RadioButton2);
    ASSERT_TRUE(f.Checked(RadioButton2));
    // Position 2 of the texture bar stores 4 - 2 = 2. The move is a manual change on the enlarged
    // form, so it also takes the choice away from the preset.
    f.UserMove(TrackBar1, 2);
    EXPECT_TRUE(f.Checked(RadioButton5));
    EXPECT_FALSE(f.Checked(RadioButton2));
    EXPECT_STREQ(f.Caption(Label2), "Detaily textur: nízké");
    const Bytes b = Ok();
    EXPECT_EQ(b[Textures], 2);
    EXPECT_EQ(Bytes(b.begin() + Presets, b.end()), Bytes({0, 0, 0, 0}));
}

TEST_F(SetupDialog, EveryManualControlSelectsRadioButton5)
{
    struct Action { ControlId id; int value; };
    // Each value differs from what the RadioButton1 preset sets, so the action is a real change.
    // PVS is ticked because that preset clears it, and V-Sync is cleared because the preset ticks
    // it. A new row has to keep to this.
    const Action actions[] = {
        {ComboBox1, 0}, {ComboBox2, 2}, {TrackBar1, 1}, {TrackBar2, 1}, {cbLogging, 2}, {cbClearScreen, 0},
        {cbEffects, 0}, {CheckBox1, 0}, {CheckBox2, 0}, {CheckBox3, 1}, {CheckBox4, 0}, {CheckBox5, 0},
        {cbHardVertex, 0}, {cbPVSCulling, 1}, {cbFrustrumCulling, 0}, {cbBackFaceCulling, 0}, {cbFlares, 0},
        {cbSkyBox, 0}, {cbHideBodies, 0}, {cbWindowed, 1}, {cbLighting, 0}, {cbMipMapping, 0},
        {cbUseDynamicVB, 1}, {cbUseDynamicIB, 0}, {cbFastLock, 0},
    };
    Write(GameFile());
    for (const Action& a : actions) {
        SCOPED_TRACE(kControls[a.id].name);
        // A new form for each action, so the preset is chosen afresh. Nothing is saved in this
        // loop, and one written file serves all rounds.
        TForm1& f = Open();
        f.UserClick(RadioButton1);
        ASSERT_TRUE(f.Checked(RadioButton1));
        // The kind of control decides which user action is played. Kinds other than the list and
        // the track bar are treated as check boxes here.
        switch (kControls[a.id].kind) {
        case Kind::Combo: f.UserSelect(a.id, a.value); break;
        case Kind::TrackBar: f.UserMove(a.id, a.value); break;
        default: f.UserCheck(a.id, a.value != 0); break;
        }
        EXPECT_TRUE(f.Checked(RadioButton5));
        EXPECT_FALSE(f.Checked(RadioButton1));
    }
}

TEST_F(SetupDialog, ChangesAtStartSizeKeepThePreset)
{
    TForm1& f = Open();                             // no file: "Vysoké", not enlarged
    // At the start size a changed control does not select RadioButton5, unlike on the enlarged
    // form, so the preset stays chosen.
    f.UserCheck(CheckBox1, false);
    EXPECT_TRUE(f.Checked(RadioButton2));
    EXPECT_EQ(f.ClientWidth(), 161);
}

TEST_F(SetupDialog, VolumesClearedAreForbiddenNotZero)
{
    TForm1& f = Open();
    f.UserCheck(CheckBox1, false);                  // "Hudba na pozadí"
    Bytes b = Ok();
    // A cleared box is stored as 255 and not as volume 0, while a ticked one is stored as 100.
    EXPECT_EQ(b[Music], 255);
    EXPECT_EQ(b[Sound], 100);

    // Reads the file that Ok has just written. The form behind f is gone from here on, so g is
    // used.
    TForm1& g = Open();
    EXPECT_FALSE(g.Checked(CheckBox1));             // 255 reads back as cleared
    g.UserCheck(CheckBox2, false);                  // "Zvukové efekty"
    g.UserCheck(CheckBox1, true);
    b = Ok();
    EXPECT_EQ(b[Music], 100);
    EXPECT_EQ(b[Sound], 255);
}

TEST_F(SetupDialog, AntialiasingItemsMapToFsaa)
{
    // The list runs opposite to the stored value: item 0 is stored as 2 and item 2 as 0.
    const uint8_t fsaaOfItem[3] = {2, 1, 0};        // "Vypnutý", "2 Samples", "4 Samples"
    for (int item = 0; item < 3; ++item) {
        SCOPED_TRACE(kControls[ComboBox2].items[item]);
        Open().UserSelect(ComboBox2, item);
        EXPECT_EQ(Ok()[Fsaa], fsaaOfItem[item]);
        EXPECT_EQ(Open().ItemIndex(ComboBox2), item);   // and back
    }
}

TEST_F(SetupDialog, ResolutionAndTrackBarsMapBothWays)
{
    const int widths[4] = {320, 640, 800, 1024}, heights[4] = {240, 480, 600, 768};
    for (int item = 0; item < 4; ++item) {
        // Open reads what the round before stored, so each round also moves on from the item
        // before it.
        Open().UserSelect(ComboBox1, item);
        const Bytes b = Ok();
        EXPECT_EQ(b[0] | b[1] << 8, widths[item]);
        EXPECT_EQ(b[4] | b[5] << 8, heights[item]);
        EXPECT_EQ(Open().ItemIndex(ComboBox1), item);
    }
    for (int pos = 1; pos <= 4; ++pos) {
        Open().UserMove(TrackBar1, pos);
        // The bar runs opposite to the stored detail: position 4, the highest, is stored as 0 and
        // position 1 as 3.
        EXPECT_EQ(Ok()[Textures], 4 - pos);
        EXPECT_EQ(Open().Position(TrackBar1), pos);
    }
    for (int pos = 1; pos <= 2; ++pos) {
        Open().UserMove(TrackBar2, pos);
        // The same reversal with two steps: position 1 is stored as 1 and position 2 as 0.
        EXPECT_EQ(Ok()[Models], 2 - pos);
        EXPECT_EQ(Open().Position(TrackBar2), pos);
    }
}

TEST_F(SetupDialog, TrackBarLabels)
{
    const char* textures[4] = {"Detaily textur: žádné", "Detaily textur: nízké", "Detaily textur: střední",
                               "Detaily textur: vysoké"};
    const char* models[2] = {"Detaily modelů: nízké", "Detaily modelů: vysoké"};
    TForm1& f = Open();
    EXPECT_STREQ(f.Caption(Label2), textures[3]);
    EXPECT_STREQ(f.Caption(Label7), models[1]);
    // The bar starts at 4, so this order makes each step a real move and goes both up and down.
    // The captions are indexed from 0, hence pos - 1.
    for (int pos : {1, 3, 2, 4}) {
        f.UserMove(TrackBar1, pos);
        EXPECT_STREQ(f.Caption(Label2), textures[pos - 1]);
    }
    f.UserMove(TrackBar2, 1);
    EXPECT_STREQ(f.Caption(Label7), models[0]);
    f.UserMove(TrackBar1, 9);                       // beyond the range: the last position
    EXPECT_EQ(f.Position(TrackBar1), 4);

    Bytes b = GameFile();
    // 2 in the file is position 4 - 2 = 2, whose caption is the second one. For the models, 1
    // gives position 1 and the first caption.
    b[Textures] = 2;                                // the label follows the file as well
    b[Models] = 1;
    Write(b);
    TForm1& g = Open();
    EXPECT_STREQ(g.Caption(Label2), textures[1]);
    EXPECT_STREQ(g.Caption(Label7), models[0]);
}

TEST_F(SetupDialog, OneDynamicBufferStaysOn)
{
    TForm1& f = Open();                             // defaults: vertex buffer off, index buffer on
    // One of the two dynamic buffers has to stay on. Clearing the last one ticks the other, first
    // this way round and then the opposite way.
    f.UserCheck(cbUseDynamicIB, false);
    EXPECT_TRUE(f.Checked(cbUseDynamicVB));         // the other one is ticked instead
    EXPECT_FALSE(f.Checked(cbUseDynamicIB));
    f.UserCheck(cbUseDynamicVB, false);
    EXPECT_TRUE(f.Checked(cbUseDynamicIB));
    EXPECT_FALSE(f.Checked(cbUseDynamicVB));
    f.UserCheck(cbUseDynamicVB, true);              // both on is fine, and so is clearing one then
    f.UserCheck(cbUseDynamicIB, false);
    EXPECT_TRUE(f.Checked(cbUseDynamicVB));
    EXPECT_FALSE(f.Checked(cbUseDynamicIB));
    const Bytes b = Ok();
    EXPECT_EQ(b[Dynamicvb], 1);
    EXPECT_EQ(b[Dynamicib], 0);
}

TEST_F(SetupDialog, ValueWithoutControlKeepsTheControlState)
{
    Bytes b = GameFile();
    // Both numbers are stored low byte first: 0x0500 is 1280 and 0x0400 is 1024.
    b[0] = 0x00, b[1] = 0x05, b[4] = 0x00, b[5] = 0x04;    // 1280 x 1024: not in the list
    b[Fsaa] = 7;
    // The bar takes positions 1 to 4, and 4 - 9 would be -5, so this value cannot be shown and the
    // bar stays where it was.
    b[Textures] = 9;
    b[Models] = 5;
    b[Colors] = 24;
    b[Vsync] = 2;
    // The three lists below have items 0 to 2, so 3, 200 and 4 fall outside them and the selected
    // items stay.
    b[Logging] = 3;
    b[Clear] = 200;
    b[Effects] = 4;
    Write(b);
    TForm1& f = Open();
    EXPECT_EQ(f.ItemIndex(ComboBox1), 2);           // as the form's creation selected them
    EXPECT_EQ(f.ItemIndex(ComboBox2), 0);
    EXPECT_EQ(f.Position(TrackBar1), 4);
    EXPECT_EQ(f.Position(TrackBar2), 2);
    // 24 is neither of the two colour depths the box stands for, so it stays ticked as designed,
    // and OK then stores 32. In the same way V-Sync stays cleared and is stored as 0.
    EXPECT_TRUE(f.Checked(CheckBox5));
    EXPECT_FALSE(f.Checked(CheckBox4));
    EXPECT_EQ(f.ItemIndex(cbLogging), 1);
    EXPECT_EQ(f.ItemIndex(cbClearScreen), 1);
    EXPECT_EQ(f.ItemIndex(cbEffects), 2);
    const Bytes out = Ok();                         // and OK stores what the controls show
    EXPECT_EQ(out[0] | out[1] << 8, 800);
    EXPECT_EQ(out[4] | out[5] << 8, 600);
    EXPECT_EQ(out[Fsaa], 2);
    EXPECT_EQ(out[Textures], 0);
    EXPECT_EQ(out[Models], 0);
    EXPECT_EQ(out[Colors], 32);
    EXPECT_EQ(out[Vsync], 0);
    EXPECT_EQ(out[Logging], 1);
    EXPECT_EQ(out[Clear], 1);
    EXPECT_EQ(out[Effects], 2);
}

TEST_F(SetupDialog, FieldsWithoutControlKeepWhatWasRead)
{
    Bytes b = GameFile();
    // Values other than those of the usual record in fields the dialog has no control for. A field
    // lost or reset on the way through the dialog would change the stored bytes.
    b[Fps] = 1, b[Bird] = 1, b[Updatevb] = 0, b[Wireframe] = 1, b[Fly] = 1, b[Hud] = 0;
    b[Invulnerable] = 1, b[Allweapons] = 1, b[Mesh] = 0, b[Meshfastlock] = 0;
    b[Reserved] = 0xAB, b[Reserved + 1] = 0xCD;
    b[Music] = 37;                                  // a volume the game set: ticked, so OK stores 100
    Write(b);
    Open().UserCheck(cbWindowed, true);
    // Two bytes may differ from what was read: the box ticked here, and the music volume, of which
    // the box can show just on or off.
    Bytes expected = b;
    expected[Windowed] = 1;
    expected[Music] = 100;
    EXPECT_EQ(Ok(), expected);

    Write(b);
    Open().UserClick(RadioButton3);                 // a preset leaves them alone too, but meshfastlock
    const Bytes p = Ok();
    // The unary plus turns the names into int, the type of Reserved + 1, so the braced list has a
    // single element type.
    for (int o : {+Fps, +Bird, +Updatevb, +Wireframe, +Fly, +Hud, +Invulnerable, +Allweapons, +Mesh, +Reserved,
                  Reserved + 1})
        EXPECT_EQ(p[o], b[o]) << o;
    // The file held 0 here, so the 1 comes from the preset.
    EXPECT_EQ(p[Meshfastlock], 1);
}

TEST_F(SetupDialog, LastStoredPresetWinsAndShortFilesAreReadAsFarAsTheyGo)
{
    Bytes b = GameFile();
    // The first and the fourth preset byte are both set, and the later one decides.
    b[Presets] = 1, b[Presets + 3] = 1;
    Write(b);
    EXPECT_TRUE(Open().Checked(RadioButton4));
    EXPECT_FALSE(form_->Checked(RadioButton1));

    const Bytes game = GameFile();
    // 44 bytes are the settings complete but without the preset bytes. No preset is known, so the
    // manual settings are chosen.
    Write(Bytes(game.begin(), game.begin() + 44));  // no preset bytes at all
    EXPECT_TRUE(Open().Checked(RadioButton5));

    Bytes two = kDefaultsVysoke;                    // two preset bytes: "Vysoké" is the second
    two.resize(46);
    Write(two);
    EXPECT_TRUE(Open().Checked(RadioButton2));
    EXPECT_EQ(form_->ClientWidth(), 161);

    // No complete record: the bytes there are read over the defaults, no preset is chosen and
    // the dialog opens enlarged; OK writes what it shows.
    struct Case { size_t size; const char* what; };
    for (const Case c : {Case{30, "30 bytes"}, Case{5, "part of the height"}, Case{0, "empty"}}) {
        SCOPED_TRACE(c.what);
        // Size 0 leaves an empty file, which is not the same as none: a missing file gives
        // RadioButton2 at the start size, an empty one the enlarged form with RadioButton5.
        Write(Bytes(kNizke.begin(), kNizke.begin() + long(c.size)));
        TForm1& f = Open();
        EXPECT_TRUE(f.Checked(RadioButton5));
        EXPECT_FALSE(f.Checked(RadioButton2));
        EXPECT_EQ(f.ClientWidth(), 470);
        Bytes expected = GameFile();
        // The bytes that were in the short file replace the start of the expected record. The rest
        // stays as the defaults give it.
        std::copy(kNizke.begin(), kNizke.begin() + long(c.size), expected.begin());
        if (c.size == 5) {
            // 640 x 992 (0x3E0, the low byte read, the rest the default's) is no item of the
            // list, which keeps "800x600".
            EXPECT_EQ(f.Record().width, 640);
            // Byte 4 is E0, the low byte of 480 (0x01E0). The high byte 03 comes from the default
            // height, and together they make 0x03E0 = 992.
            EXPECT_EQ(f.Record().height, 0x3E0);
            EXPECT_EQ(f.ItemIndex(ComboBox1), 2);
            // OK stores the item the list shows and not the 640 x 992 that was read: 800 is 0x0320
            // and 600 is 0x0258, low byte first.
            expected[0] = 0x20, expected[1] = 0x03, expected[4] = 0x58, expected[5] = 0x02;
        }
        EXPECT_EQ(Ok(), expected);
    }
}

TEST_F(SetupDialog, WritesAtomicallyAndLeavesNoTemporaryFile)
{
    Bytes longer = GameFile();
    longer.resize(100, 0xEE);                       // longer than a record: replaced whole
    Write(longer);
    Open().UserClick(RadioButton4);
    EXPECT_EQ(Ok(), kNizke);
    // With setup.dat alone in the folder, the temporary file of the save must have been moved into
    // place or removed.
    EXPECT_EQ(Folder(), std::vector<std::string>{"setup.dat"});
}

TEST_F(SetupDialog, OkSweepsTheTemporariesOfKilledSaves)
{
    // The temporary names end with a process id, with or without a further number. The id of a
    // process that has ended marks its file as left behind, so the next save may delete it.
    const std::string gone = std::to_string(EndedPid());
    for (const std::string& leftover : {"setup.dat.tmp" + gone, "setup.dat.tmp" + gone + "_3"})
        std::ofstream(dir_ / leftover) << "torn";
    Open().UserClick(RadioButton4);
    EXPECT_EQ(Ok(), kNizke);
    EXPECT_EQ(Folder(), std::vector<std::string>{"setup.dat"});
}

TEST_F(SetupDialog, UnwritableFolderKeepsTheDialogOpen)
{
    const std::string missing = (dir_ / "no such folder" / "setup.dat").string();
    // Built here and not through Open, because the path lies in a folder that does not exist. Ok
    // cannot be used either, as it expects the dialog to close.
    TForm1 f(missing.c_str());
    f.FormCreate();
    f.UserClick(Button1);
    EXPECT_FALSE(f.Closed());
    EXPECT_STREQ(f.Error(), "Soubor setup.dat nelze zapsat.");
    // The failed save must not have created the missing folder or left a temporary file beside it.
    EXPECT_TRUE(Folder().empty());
}

TEST_F(SetupDialog, ClosingWithoutOkWritesNothing)
{
    Write(GameFile());
    {
        TForm1& f = Open();
        f.UserClick(RadioButton1);
        f.UserCheck(cbWindowed, true);
        // Destroys the form that f refers to, so the inner block ends here and f cannot be used
        // afterwards.
        form_.reset();                              // the window closed
    }
    EXPECT_EQ(Read(), GameFile());
    EXPECT_EQ(Folder(), std::vector<std::string>{"setup.dat"});
}

TEST(SetupForm, ControlsSitWhereTheDesignerPutThem)
{
    // Parent -1 is the form itself. A width or height of 0 and a null caption mean that the value
    // is not compared.
    struct Place { ControlId id; int parent, left, top, width, height; const char* caption; };
    const Place places[] = {
        {Image1, -1, 8, 11, 145, 54, nullptr},
        {Button1, -1, 8, 288, 145, 25, "OK"},
        {RadioGroup1, -1, 8, 72, 145, 201, "Detaily"},
        {RadioButton1, -1, 24, 104, 0, 0, "Luxusní"},
        {RadioButton2, -1, 24, 136, 0, 0, "Vysoké"},
        {RadioButton3, -1, 24, 168, 0, 0, "Střední"},
        {RadioButton4, -1, 24, 200, 0, 0, "Nízké"},
        {RadioButton5, -1, 24, 232, 0, 0, "Ruční nastavení >>"},
        {GroupBox1, -1, 168, 72, 289, 241, "Ruční nastavení detailů "},
        {Label1, GroupBox1, 16, 24, 0, 0, "Rozlišení obrazovky:"},
        {ComboBox1, GroupBox1, 136, 20, 137, 21, nullptr},
        {Label3, GroupBox1, 16, 56, 0, 0, "Antialiasing scény:"},
        {ComboBox2, GroupBox1, 136, 52, 137, 21, nullptr},
        {Label2, GroupBox1, 16, 88, 0, 0, "Detaily textur: vysoké"},
        {TrackBar1, GroupBox1, 144, 80, 113, 33, nullptr},
        {Label7, GroupBox1, 16, 120, 0, 0, "Detaily modelů: vysoké"},
        {TrackBar2, GroupBox1, 144, 120, 113, 25, nullptr},
        {CheckBox5, GroupBox1, 16, 144, 0, 0, "True-Color"},
        {CheckBox4, GroupBox1, 16, 168, 0, 0, "Zapnout V-Sync monitoru"},
        {CheckBox2, GroupBox1, 16, 192, 0, 0, "Zvukové efekty"},
        {CheckBox1, GroupBox1, 160, 192, 0, 0, "Hudba na pozadí"},
        {CheckBox3, GroupBox1, 16, 216, 0, 0, "Safe Mode (v případě problémů)"},
        {GroupBox2, -1, 8, 328, 449, 201, "Nastavení pro experty "},
        {cbHardVertex, GroupBox2, 8, 24, 0, 0, "Hardware Vertexprocessing"},
        {cbPVSCulling, GroupBox2, 8, 48, 0, 0, "PVS"},
        {cbFrustrumCulling, GroupBox2, 56, 48, 0, 0, "Frustrum"},
        {cbBackFaceCulling, GroupBox2, 120, 48, 0, 0, "Backface"},
        {cbFlares, GroupBox2, 240, 48, 0, 0, "Flares"},
        {cbSkyBox, GroupBox2, 240, 24, 0, 0, "Skybox"},
        {cbHideBodies, GroupBox2, 8, 72, 0, 0, "Hide dead bodies"},
        {cbWindowed, GroupBox2, 8, 96, 0, 0, "Windowed"},
        {cbLighting, GroupBox2, 8, 120, 0, 0, "Lighting"},
        {Label4, GroupBox2, 8, 168, 0, 0, "Logging:"},
        {cbLogging, GroupBox2, 56, 168, 65, 21, nullptr},
        {Label5, GroupBox2, 136, 168, 0, 0, "Clear Screen:"},
        {cbClearScreen, GroupBox2, 208, 168, 65, 21, nullptr},
        {Label6, GroupBox2, 288, 168, 0, 0, "Particle effects:"},
        {cbEffects, GroupBox2, 368, 168, 65, 21, nullptr},
        {cbMipMapping, -1, 248, 400, 0, 0, "Mip Mapping"},
        {cbUseDynamicVB, -1, 248, 424, 0, 0, "Dynamic Vertex Buffer"},
        {cbUseDynamicIB, -1, 248, 448, 0, 0, "Dynamic Index Buffer"},
        {cbFastLock, -1, 248, 472, 0, 0, "Fast Lock"},
    };
    // The table needs as many rows as there are controls, so adding a control without listing its
    // place here fails the test.
    ASSERT_EQ(std::size(places), static_cast<size_t>(ControlCount));
    for (const Place& p : places) {
        const ControlDef& d = kControls[p.id];
        SCOPED_TRACE(d.name);
        EXPECT_EQ(d.parent, p.parent);
        EXPECT_EQ(d.left, p.left);
        EXPECT_EQ(d.top, p.top);
        if (p.width) {
            EXPECT_EQ(d.width, p.width);
        }
        if (p.height) {
            EXPECT_EQ(d.height, p.height);
        }
        if (p.caption) {
            EXPECT_STREQ(d.caption, p.caption);
        }
    }
    // Every control lies inside its group, and nothing pokes out of the enlarged form.
    for (const ControlDef& d : kControls) {
        SCOPED_TRACE(d.name);
        // Left and top count from the parent's corner, so the limit is the size of the group or,
        // without one, of the enlarged form. cbEffects ends at 368 + 65 = 433 within a group 449
        // wide.
        const int pw = d.parent < 0 ? kLargeWidth : kControls[d.parent].width;
        const int ph = d.parent < 0 ? kLargeHeight : kControls[d.parent].height;
        EXPECT_LE(d.left + d.width, pw);
        EXPECT_LE(d.top + d.height, ph);
    }
}

TEST(SetupForm, ListItemsAndDesignStates)
{
    auto items = [](ControlId id) {
        std::vector<std::string> v;
        for (int i = 0; i < kControls[id].itemCount; ++i) v.push_back(kControls[id].items[i]);
        return v;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(items(ComboBox1), (V{"320x240", "640x480", "800x600", "1024x768"}));
    EXPECT_EQ(items(ComboBox2), (V{"Vypnutý", "2 Samples", "4 Samples"}));
    for (ControlId id : {cbLogging, cbClearScreen, cbEffects}) EXPECT_EQ(items(id), (V{"Off", "Low", "High"}));
    EXPECT_EQ(kControls[TrackBar1].minimum, 1);
    EXPECT_EQ(kControls[TrackBar1].maximum, 4);
    EXPECT_EQ(kControls[TrackBar2].minimum, 1);
    EXPECT_EQ(kControls[TrackBar2].maximum, 2);

    // No file is read before FormCreate, so the path does not matter. These designed states are
    // also what a control falls back on when the file holds a value it cannot show.
    const TForm1 f("unused");                       // before FormCreate: as designed
    EXPECT_EQ(f.Position(TrackBar1), 4);
    EXPECT_EQ(f.Position(TrackBar2), 2);
    for (ControlId id : {CheckBox5, CheckBox2, CheckBox1, RadioButton5}) EXPECT_TRUE(f.Checked(id)) << id;
    for (ControlId id : {CheckBox4, CheckBox3, RadioButton1, RadioButton2, RadioButton3, RadioButton4})
        EXPECT_FALSE(f.Checked(id)) << id;
    EXPECT_EQ(f.ClientWidth(), 161);
    EXPECT_EQ(f.ClientHeight(), 321);
    EXPECT_STREQ(kApplicationTitle, "Torv setup");
    EXPECT_STREQ(kFormCaption, "Torv Setup");
}

TEST(SetupPicture, BannerIsAPictureAtBothWidths)
{
    // The widths the image has at the start size and on the enlarged form.
    for (int width : {145, 449}) {
        // Filled with one dark value first: pixels that DrawPicture leaves alone add a single
        // colour and no bright pixel, so an undrawn banner fails both checks.
        std::vector<uint8_t> rgb(static_cast<size_t>(width) * 54 * 3, 0x5A);
        DrawPicture(rgb.data(), width, 54);
        size_t distinct = 0, bright = 0;
        std::vector<bool> seen(1 << 15);
        for (size_t i = 0; i < rgb.size(); i += 3) {
            // Keeps the top five bits of each channel, which makes 15 bits and fits the 32768
            // flags. Shades that differ in the low three bits alone count as one colour, so slight
            // noise does not raise the count.
            const int key = (rgb[i] >> 3) << 10 | (rgb[i + 1] >> 3) << 5 | rgb[i + 2] >> 3;
            if (!seen[key]) seen[key] = true, ++distinct;
            if (rgb[i] > 200 && rgb[i + 1] > 200 && rgb[i + 2] > 200) ++bright;   // the lettering
        }
        // Lower limits and not exact counts, so the drawing may change in detail as long as it
        // keeps many colours and some bright lettering.
        EXPECT_GT(distinct, 40u) << width;
        EXPECT_GT(bright, 300u) << width;
    }
}

} // namespace
