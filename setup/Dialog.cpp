/*
 * Keeps the setup form's state in arrays indexed by ControlId and moves it to and from a settings
 * record. A User call changes a control, whose handler may then apply a preset, tick a partner box
 * or enlarge the form. Presets and loaded files go into record_ first and reach the controls
 * through Refresh; OK goes the other way, through ControlsToRecord to WriteFile. FormCreate or
 * FormCreateFrom has to run before the User calls, since the constructor leaves record_ zeroed.
 * SetChecked and SetPosition return early when nothing changes, which ends the chains of handlers
 * calling each other.
 */
#include "setup/Dialog.h"

#include "platform/system/AtomicFile.h"

#include <cstdio>
#include <cstring>

namespace setup {

namespace {

// List copies by count, which is 3 for this table, so the null in the fourth slot is not taken for
// an item.
constexpr const char* kOffLowHigh[4] = {"Off", "Low", "High", nullptr};

// Box, Tick, List and Bar fill ControlDef by position, so a field added to or moved in the struct
// has to be followed in all four.
ControlDef Box(const char* name, Kind kind, int parent, int l, int t, int w, int h, const char* caption)
{
    return {name, kind, parent, l, t, w, h, caption, {}, 0, 0, 0, false, 0};
}

ControlDef Tick(const char* name, Kind kind, int parent, int l, int t, int w, const char* caption,
                bool checked)
{
    return {name, kind, parent, l, t, w, 17, caption, {}, 0, 0, 0, checked, 0};
}

// The items go into an array of four, so count may not exceed 4. An index of -1 leaves the list
// without a selection until SetItemIndex gives it one.
ControlDef List(const char* name, int parent, int l, int t, int w, const char* const* items, int count,
                int index)
{
    ControlDef d{name, Kind::Combo, parent, l, t, w, 21, nullptr, {}, count, 0, 0, false, index};
    for (int i = 0; i < count; ++i) d.items[i] = items[i];
    return d;
}

ControlDef Bar(const char* name, int parent, int l, int t, int w, int h, int lo, int hi, int pos)
{
    return {name, Kind::TrackBar, parent, l, t, w, h, nullptr, {}, 0, lo, hi, false, pos};
}

// The list index ties the label and value tables together: item 2 reads 800x600 and stands for
// kWidths[2] = 800 and kHeights[2] = 600. A new entry needs the same place in each table, and the
// literal bounds 4 and 3 in Refresh and ControlsToRecord have to grow with it.
constexpr const char* kResolutions[4] = {"320x240", "640x480", "800x600", "1024x768"};
constexpr const char* kAntialiasing[3] = {"Vypnutý", "2 Samples", "4 Samples"};
constexpr int kWidths[4] = {320, 640, 800, 1024};
constexpr int kHeights[4] = {240, 480, 600, 768};
// The record counts the other way from the list: item 0, off, is stored as 2, and item 2, four
// samples, as 0.
constexpr uint8_t kFsaaOfItem[3] = {2, 1, 0};

// Indexed by track bar position minus one: TrackBar1 runs from 1 to 4, so position 1 takes the
// first text and 4 the last.
constexpr const char* kTextureLabels[4] = {"Detaily textur: žádné", "Detaily textur: nízké",
                                           "Detaily textur: střední", "Detaily textur: vysoké"};
constexpr const char* kModelLabels[2] = {"Detaily modelů: nízké", "Detaily modelů: vysoké"};

// Parents for the table below; coordinates are relative to them. The last four check boxes use F,
// so theirs are form coordinates although they lie within GroupBox2's area.
constexpr int G1 = GroupBox1, G2 = GroupBox2, F = -1;

} // namespace

// Sizes of check boxes, radio buttons and labels are ours: wide enough for their captions
// and clear of their neighbours.
const ControlDef kControls[ControlCount] = {
    Box("Image1", Kind::Image, F, 8, 11, 145, 54, nullptr),
    Box("Button1", Kind::Button, F, 8, 288, 145, 25, "OK"),
    Box("RadioGroup1", Kind::Frame, F, 8, 72, 145, 201, "Detaily"),
    Tick("RadioButton1", Kind::Radio, F, 24, 104, 121, "Luxusní", false),
    Tick("RadioButton2", Kind::Radio, F, 24, 136, 121, "Vysoké", false),
    Tick("RadioButton3", Kind::Radio, F, 24, 168, 121, "Střední", false),
    Tick("RadioButton4", Kind::Radio, F, 24, 200, 121, "Nízké", false),
    Tick("RadioButton5", Kind::Radio, F, 24, 232, 121, "Ruční nastavení >>", true),
    Box("GroupBox1", Kind::Group, F, 168, 72, 289, 241, "Ruční nastavení detailů "),
    Box("Label1", Kind::Label, G1, 16, 24, 118, 13, "Rozlišení obrazovky:"),
    List("ComboBox1", G1, 136, 20, 137, kResolutions, 4, -1),
    Box("Label3", Kind::Label, G1, 16, 56, 118, 13, "Antialiasing scény:"),
    List("ComboBox2", G1, 136, 52, 137, kAntialiasing, 3, -1),
    Box("Label2", Kind::Label, G1, 16, 88, 126, 13, "Detaily textur: vysoké"),
    Bar("TrackBar1", G1, 144, 80, 113, 33, 1, 4, 4),
    Box("Label7", Kind::Label, G1, 16, 120, 126, 13, "Detaily modelů: vysoké"),
    Bar("TrackBar2", G1, 144, 120, 113, 25, 1, 2, 2),
    Tick("CheckBox5", Kind::Check, G1, 16, 144, 121, "True-Color", true),
    Tick("CheckBox4", Kind::Check, G1, 16, 168, 201, "Zapnout V-Sync monitoru", false),
    Tick("CheckBox2", Kind::Check, G1, 16, 192, 137, "Zvukové efekty", true),
    Tick("CheckBox1", Kind::Check, G1, 160, 192, 121, "Hudba na pozadí", true),
    Tick("CheckBox3", Kind::Check, G1, 16, 216, 257, "Safe Mode (v případě problémů)", false),
    Box("GroupBox2", Kind::Group, F, 8, 328, 449, 201, "Nastavení pro experty "),
    Tick("cbHardVertex", Kind::Check, G2, 8, 24, 185, "Hardware Vertexprocessing", false),
    Tick("cbPVSCulling", Kind::Check, G2, 8, 48, 45, "PVS", false),
    Tick("cbFrustrumCulling", Kind::Check, G2, 56, 48, 62, "Frustrum", false),
    Tick("cbBackFaceCulling", Kind::Check, G2, 120, 48, 97, "Backface", false),
    Tick("cbFlares", Kind::Check, G2, 240, 48, 97, "Flares", false),
    Tick("cbSkyBox", Kind::Check, G2, 240, 24, 97, "Skybox", false),
    Tick("cbHideBodies", Kind::Check, G2, 8, 72, 137, "Hide dead bodies", false),
    Tick("cbWindowed", Kind::Check, G2, 8, 96, 97, "Windowed", false),
    Tick("cbLighting", Kind::Check, G2, 8, 120, 97, "Lighting", false),
    Box("Label4", Kind::Label, G2, 8, 168, 46, 13, "Logging:"),
    List("cbLogging", G2, 56, 168, 65, kOffLowHigh, 3, 1),
    Box("Label5", Kind::Label, G2, 136, 168, 70, 13, "Clear Screen:"),
    List("cbClearScreen", G2, 208, 168, 65, kOffLowHigh, 3, 1),
    Box("Label6", Kind::Label, G2, 288, 168, 78, 13, "Particle effects:"),
    List("cbEffects", G2, 368, 168, 65, kOffLowHigh, 3, 2),
    Tick("cbMipMapping", Kind::Check, F, 248, 400, 129, "Mip Mapping", false),
    Tick("cbUseDynamicVB", Kind::Check, F, 248, 424, 161, "Dynamic Vertex Buffer", false),
    Tick("cbUseDynamicIB", Kind::Check, F, 248, 448, 161, "Dynamic Index Buffer", false),
    Tick("cbFastLock", Kind::Check, F, 248, 472, 129, "Fast Lock", false),
};

// Copies the design-time state without raising any handler. The file name is kept as a pointer, so
// the string must outlive the form.
TForm1::TForm1(const char* fileName) : fileName_(fileName), imageWidth_(kControls[Image1].width)
{
    for (int i = 0; i < ControlCount; ++i) {
        checked_[i] = kControls[i].checked;
        value_[i] = kControls[i].value;
        caption_[i] = kControls[i].caption;
    }
}

// ---- what the user does ----

void TForm1::UserCheck(ControlId id, bool checked)
{
    if (kControls[id].kind == Kind::Check) SetChecked(id, checked);
}

void TForm1::UserClick(ControlId id)
{
    // Clicking the radio button that is already selected changes nothing, because SetChecked
    // returns early; its preset is not applied again.
    if (kControls[id].kind == Kind::Radio) SetChecked(id, true);
    if (id == Button1) Button1Click();
}

void TForm1::UserSelect(ControlId id, int itemIndex)
{
    if (kControls[id].kind != Kind::Combo || itemIndex < 0 || itemIndex >= kControls[id].itemCount)
        return;
    // The index was checked above because it later selects entries in the value tables or goes
    // into the record as a byte.
    value_[id] = itemIndex;
    Raise(id);                                      // a choice from the list always reports a change
}

void TForm1::UserMove(ControlId id, int position)
{
    if (kControls[id].kind == Kind::TrackBar) SetPosition(id, position);
}

// ---- property setters ----

void TForm1::SetChecked(ControlId id, bool checked)
{
    // Handlers set each other's controls, so a request for the state a control already has must
    // stop here or they would call each other without end.
    if (checked_[id] == checked) return;
    checked_[id] = checked;
    if (kControls[id].kind == Kind::Radio) {
        if (!checked) return;                       // a radio button reports only being selected
        // The others are cleared directly, without events, and before Raise, so the handler finds
        // exactly one radio button selected.
        for (int r = RadioButton1; r <= RadioButton5; ++r)
            if (r != id) checked_[r] = false;
    }
    Raise(id);
}

// An index outside the list, such as a stored logging byte of 7, keeps the current selection. As
// no event is raised, setting a list from the record does not count as a manual change.
void TForm1::SetItemIndex(ControlId id, int index)
{
    if (index >= 0 && index < kControls[id].itemCount) value_[id] = index;
}

void TForm1::SetPosition(ControlId id, int position)
{
    // The clamp keeps TrackBar1 in 1 to 4, so position minus one is a valid label index. It comes
    // before the comparison, so a move past the end of a bar already at its end raises nothing.
    if (position < kControls[id].minimum) position = kControls[id].minimum;
    if (position > kControls[id].maximum) position = kControls[id].maximum;
    if (value_[id] == position) return;
    value_[id] = position;
    Raise(id);
}

// Called after the new state is stored, so the handlers can read it from checked_ and value_.
void TForm1::Raise(ControlId id)
{
    switch (id) {
    case RadioButton1: RadioButton1Click(); break;
    case RadioButton2: RadioButton2Click(); break;
    case RadioButton3: RadioButton3Click(); break;
    case RadioButton4: RadioButton4Click(); break;
    case RadioButton5: RadioButton5Click(); break;
    case ComboBox1: ComboBox1Change(); break;
    case ComboBox2: ComboBox2Change(); break;
    case TrackBar1: TrackBar1Change(); break;
    case TrackBar2: TrackBar2Change(); break;
    case cbLogging: cbLoggingChange(); break;
    case cbClearScreen: cbClearScreenChange(); break;
    case cbEffects: cbEffectsChange(); break;
    case CheckBox1: CheckBox1Click(); break;
    case CheckBox2: CheckBox2Click(); break;
    case CheckBox3: CheckBox3Click(); break;
    case CheckBox4: CheckBox4Click(); break;
    case CheckBox5: CheckBox5Click(); break;
    case cbHardVertex: cbHardVertexClick(); break;
    case cbPVSCulling: cbPVSCullingClick(); break;
    case cbFrustrumCulling: cbFrustrumCullingClick(); break;
    case cbBackFaceCulling: cbBackFaceCullingClick(); break;
    case cbFlares: cbFlaresClick(); break;
    case cbSkyBox: cbSkyBoxClick(); break;
    case cbHideBodies: cbHideBodiesClick(); break;
    case cbWindowed: cbWindowedClick(); break;
    case cbLighting: cbLightingClick(); break;
    case cbMipMapping: cbMipMappingClick(); break;
    case cbUseDynamicVB: cbUseDynamicVBClick(); break;
    case cbUseDynamicIB: cbUseDynamicIBClick(); break;
    case cbFastLock: cbFastLockClick(); break;
    default: break;
    }
}

// ---- the form ----

void TForm1::FormCreate()
{
    uint8_t file[kFileSize];
    size_t got = 0;
    FILE* f = std::fopen(fileName_, "rb");
    if (f) {
        got = std::fread(file, 1, sizeof file, f);
        std::fclose(f);
    }
    // A file that cannot be opened is passed on as missing, which selects a preset. One that opens
    // but is empty arrives with size 0 and keeps the defaults with the manual settings shown.
    FormCreateFrom(f ? file : nullptr, got);
}

void TForm1::FormCreateFrom(const uint8_t* file, size_t size)
{
    // Gives both lists a selection, 800x600 and antialiasing off, which stays if the record
    // matches none of their items.
    SetItemIndex(ComboBox1, 2);
    SetItemIndex(ComboBox2, 0);
    record_ = DefaultSettings();

    if (file) {
        // What the file holds replaces the defaults byte by byte; a short file leaves the rest,
        // and preset bytes it lacks count as not chosen.
        uint8_t bytes[kFileSize] = {};
        // The defaults are encoded first so that the copy can overlay them. A 20-byte file
        // replaces width, height and the twelve bytes from windowed to fly; skybox, at offset 20,
        // and all later fields keep their defaults.
        EncodeSettings(record_, bytes);
        const size_t got = size < sizeof bytes ? size : sizeof bytes;
        std::memcpy(bytes, file, got);
        record_ = DecodeSettings(bytes);
        // The stored choice only marks the button; the record stays as it was read.
        for (size_t i = 0; i < kPresetCount; ++i) {
            if (kRecordSize + i >= got || !bytes[kRecordSize + i]) continue;
            // Each nonzero preset byte clears the marks before it, so if several are set the last
            // one wins.
            for (int r = RadioButton1; r <= RadioButton5; ++r) checked_[r] = false;
            checked_[RadioButton1 + i] = true;
        }
    } else {
        // RadioButton5 is ticked by design, so this is a real change and gets past the early
        // return. It also unticks RadioButton5, which keeps the form small below.
        SetChecked(RadioButton2, true);             // selecting it runs its click: the preset is applied
    }
    // RadioButton5 still has its design-time tick when a file was read and marked no preset. When
    // a preset is marked the form stays small, ManualChange does nothing during Refresh, and the
    // mark survives.
    if (checked_[RadioButton5]) Enlarge();
    Refresh();
}

// Shows record_ in the controls; a value that a control cannot show leaves that control as it was.
// The handlers raised on the way change controls and form size but not record_, so r stays the
// same throughout.
void TForm1::Refresh()
{
    const Settings& r = record_;
    for (int i = 0; i < 4; ++i)
        if (r.width == kWidths[i] && r.height == kHeights[i]) SetItemIndex(ComboBox1, i);
    for (int i = 0; i < 3; ++i)
        if (r.fsaa == kFsaaOfItem[i]) SetItemIndex(ComboBox2, i);
    // The bar rises with quality while the stored number falls: textures 0 becomes position 4 and
    // textures 3 position 1.
    if (r.textures <= 3) SetPosition(TrackBar1, 4 - r.textures);
    if (r.models <= 1) SetPosition(TrackBar2, 2 - r.models);
    if (r.colors == 32 || r.colors == 16) SetChecked(CheckBox5, r.colors == 32);
    // Every volume except 255 ticks the box, 0 included.
    SetChecked(CheckBox1, r.music != 255);
    SetChecked(CheckBox2, r.sound != 255);

    struct Flag { ControlId id; uint8_t value; };
    const Flag flags[] = {
        {CheckBox4, r.vsync},          {CheckBox3, r.safemode},          {cbHardVertex, r.hwvertex},
        {cbPVSCulling, r.pvs},         {cbFrustrumCulling, r.frustrum},  {cbBackFaceCulling, r.backface},
        {cbFlares, r.flares},          {cbSkyBox, r.skybox},             {cbHideBodies, r.bodies},
        {cbWindowed, r.windowed},      {cbLighting, r.lights},           {cbMipMapping, r.mip},
        {cbUseDynamicVB, r.dynamicvb}, {cbUseDynamicIB, r.dynamicib},    {cbFastLock, r.fastlock},
    };
    // A byte above 1 leaves its box alone. When a preset clears cbUseDynamicVB, that handler makes
    // sure cbUseDynamicIB is ticked, so the later entry for it finds nothing to change.
    for (const Flag& f : flags)
        if (f.value <= 1) SetChecked(f.id, f.value == 1);

    SetItemIndex(cbLogging, r.logging);
    SetItemIndex(cbClearScreen, r.clear);
    SetItemIndex(cbEffects, r.effects);
}

// Stores sizes for the view to pick up. Calling it again has no effect, and the form is not made
// small again afterwards.
void TForm1::Enlarge()
{
    clientWidth_ = kLargeWidth;
    clientHeight_ = kLargeHeight;
    imageWidth_ = kLargeImageWidth;
}

void TForm1::ManualChange()
{
    // 200 lies between the start width of 161 and the enlarged 470. Refresh raises these handlers
    // on the small form too, and there they must not take the selection away from the preset.
    if (clientWidth_ > 200) SetChecked(RadioButton5, true);
}

// Changes record_ alone, so the caller has to run Refresh to bring the controls along. Fields not
// set here, such as fps, wireframe and reserved, keep what the record held.
void TForm1::ApplyPreset(Preset preset)
{
    struct Row {
        int32_t width, height;
        uint8_t fsaa, textures, models, colors, vsync, flares, skybox, effects, clear, pvs;
    };
    // The Preset enumerators index the rows, so both must keep the same order: Preset::Stredni is
    // 2 and takes 800x600 with fsaa 2, which is off.
    static constexpr Row kRows[4] = {
        {1024, 768, 1, 0, 0, 32, 1, 1, 1, 2, 2, 0},    // Luxusní
        {1024, 768, 2, 0, 0, 16, 0, 1, 1, 2, 2, 1},    // Vysoké
        {800, 600, 2, 0, 1, 16, 0, 1, 1, 2, 1, 1},     // Střední
        {640, 480, 2, 1, 1, 16, 0, 0, 0, 1, 2, 1},     // Nízké
    };
    const Row& p = kRows[static_cast<int>(preset)];
    Settings& s = record_;
    s.width = p.width;
    s.height = p.height;
    s.fsaa = p.fsaa;
    s.textures = p.textures;
    s.models = p.models;
    s.colors = p.colors;
    s.vsync = p.vsync;
    s.flares = p.flares;
    s.skybox = p.skybox;
    s.effects = p.effects;
    s.clear = p.clear;
    s.pvs = p.pvs;
    // From here on the values are the same for all four presets.
    s.music = 100;
    s.sound = 100;
    s.safemode = 0;
    s.windowed = 0;
    s.lights = 1;
    s.mip = 1;
    s.fastlock = 1;
    s.backface = 1;
    s.frustrum = 1;
    s.hwvertex = 1;
    s.meshfastlock = 1;
    s.dynamicvb = 0;
    s.dynamicib = 1;
    s.bodies = 1;
    s.logging = 1;
}

// The refresh raises the control handlers, which on the enlarged form select RadioButton5;
// selecting the clicked button again puts the preset back.
void TForm1::RadioButton1Click() { ApplyPreset(Preset::Luxusni); Refresh(); SetChecked(RadioButton1, true); }
// On the enlarged form, a box changed by Refresh moves the selection to RadioButton5. The last
// call then selects RadioButton2 again and runs this handler a second time; now the controls match
// the preset, Refresh raises nothing and the recursion ends.
void TForm1::RadioButton2Click() { ApplyPreset(Preset::Vysoke); Refresh(); SetChecked(RadioButton2, true); }
void TForm1::RadioButton3Click() { ApplyPreset(Preset::Stredni); Refresh(); SetChecked(RadioButton3, true); }
void TForm1::RadioButton4Click() { ApplyPreset(Preset::Nizke); Refresh(); SetChecked(RadioButton4, true); }
void TForm1::RadioButton5Click() { Enlarge(); }

void TForm1::ComboBox1Change() { ManualChange(); }
void TForm1::ComboBox2Change() { ManualChange(); }

void TForm1::TrackBar1Change()
{
    ManualChange();
    // SetPosition stored the new position before raising this handler, so position 4 picks entry
    // 3, the text for high detail.
    caption_[Label2] = kTextureLabels[value_[TrackBar1] - 1];
}

void TForm1::TrackBar2Change()
{
    ManualChange();
    caption_[Label7] = kModelLabels[value_[TrackBar2] - 1];
}

void TForm1::cbLoggingChange() { ManualChange(); }
void TForm1::cbClearScreenChange() { ManualChange(); }
void TForm1::cbEffectsChange() { ManualChange(); }
void TForm1::CheckBox1Click() { ManualChange(); }
void TForm1::CheckBox2Click() { ManualChange(); }
void TForm1::CheckBox3Click() { ManualChange(); }
void TForm1::CheckBox4Click() { ManualChange(); }
void TForm1::CheckBox5Click() { ManualChange(); }
void TForm1::cbHardVertexClick() { ManualChange(); }
void TForm1::cbPVSCullingClick() { ManualChange(); }
void TForm1::cbFrustrumCullingClick() { ManualChange(); }
void TForm1::cbBackFaceCullingClick() { ManualChange(); }
void TForm1::cbFlaresClick() { ManualChange(); }
void TForm1::cbSkyBoxClick() { ManualChange(); }
void TForm1::cbHideBodiesClick() { ManualChange(); }
void TForm1::cbWindowedClick() { ManualChange(); }
void TForm1::cbLightingClick() { ManualChange(); }
void TForm1::cbMipMappingClick() { ManualChange(); }

void TForm1::cbUseDynamicVBClick()
{
    ManualChange();
    // Clearing one box ticks the other, so a user cannot clear both. The partner's handler finds
    // its own box ticked and goes no further.
    if (!checked_[cbUseDynamicVB]) SetChecked(cbUseDynamicIB, true);
}

void TForm1::cbUseDynamicIBClick()
{
    ManualChange();
    if (!checked_[cbUseDynamicIB]) SetChecked(cbUseDynamicVB, true);
}

void TForm1::cbFastLockClick() { ManualChange(); }

// ---- OK ----

void TForm1::ControlsToRecord()
{
    // Runs on each OK, also with a preset, whose values the controls already show. Fields without
    // a control, such as fps, meshfastlock and reserved, go back to the file as they were.
    Settings& s = record_;
    const int res = value_[ComboBox1];
    if (res >= 0 && res < 4) {
        s.width = kWidths[res];
        s.height = kHeights[res];
    }
    const int aa = value_[ComboBox2];
    if (aa >= 0 && aa < 3) s.fsaa = kFsaaOfItem[aa];
    // Reverses Refresh: position 4 gives 0 and position 1 gives 3. The clamp in SetPosition keeps
    // the difference from going negative and wrapping in the byte.
    s.textures = static_cast<uint8_t>(4 - value_[TrackBar1]);
    s.models = static_cast<uint8_t>(2 - value_[TrackBar2]);
    s.colors = checked_[CheckBox5] ? 32 : 16;
    s.music = checked_[CheckBox1] ? 100 : 255;
    s.sound = checked_[CheckBox2] ? 100 : 255;
    s.vsync = checked_[CheckBox4];
    s.safemode = checked_[CheckBox3];
    s.hwvertex = checked_[cbHardVertex];
    s.pvs = checked_[cbPVSCulling];
    s.frustrum = checked_[cbFrustrumCulling];
    s.backface = checked_[cbBackFaceCulling];
    s.flares = checked_[cbFlares];
    s.skybox = checked_[cbSkyBox];
    s.bodies = checked_[cbHideBodies];
    s.windowed = checked_[cbWindowed];
    s.lights = checked_[cbLighting];
    s.mip = checked_[cbMipMapping];
    s.dynamicvb = checked_[cbUseDynamicVB];
    s.dynamicib = checked_[cbUseDynamicIB];
    s.fastlock = checked_[cbFastLock];
    // The setters accept nothing but valid items, so these three indexes are 0 to 2 and fit a
    // byte.
    s.logging = static_cast<uint8_t>(value_[cbLogging]);
    s.clear = static_cast<uint8_t>(value_[cbClearScreen]);
    s.effects = static_cast<uint8_t>(value_[cbEffects]);
}

bool TForm1::WriteFile()
{
    uint8_t bytes[kFileSize];
    EncodeSettings(record_, bytes);
    // The four bytes follow the 44 of the record. With RadioButton5 selected they are all 0, which
    // makes the next start open the enlarged form.
    PresetBytes(*this, bytes + kRecordSize);

    // Whole or not at all: a failed or killed write leaves the old file.
    return sys::WriteFileReplacing(fileName_, bytes, sizeof bytes);
}

void TForm1::Button1Click()
{
    // Has to come before WriteFile, which encodes record_ and not the controls. If the write fails
    // the form stays open with its choices, and OK can be pressed again.
    ControlsToRecord();
    if (!WriteFile()) {
        error_ = "Soubor setup.dat nelze zapsat.";
        return;
    }
    error_ = nullptr;
    closed_ = true;
}

void PresetBytes(const TForm1& form, uint8_t out[kPresetCount])
{
    // Relies on RadioButton1 to RadioButton4 being consecutive in ControlId. As selecting one
    // clears the rest, at most one byte is 1.
    for (size_t i = 0; i < kPresetCount; ++i)
        out[i] = form.Checked(static_cast<ControlId>(RadioButton1 + i)) ? 1 : 0;
}

} // namespace setup
