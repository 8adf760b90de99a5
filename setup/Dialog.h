// The setup dialog without its toolkit: the form's controls as the designer placed them, their
// states, the event handlers, the record and setup.dat. A view draws the controls from
// kControls, reports what the user did through the User* calls and then shows the states again.
#pragma once
#include "setup/Settings.h"

#include <cstddef>
#include <cstdint>

namespace setup {

enum class Kind : uint8_t { Image, Button, Frame, Radio, Group, Label, Combo, TrackBar, Check };

// Every control of TForm1, parents before their children.
enum ControlId : int {
    Image1, Button1, RadioGroup1,
    RadioButton1, RadioButton2, RadioButton3, RadioButton4, RadioButton5,
    GroupBox1, Label1, ComboBox1, Label3, ComboBox2, Label2, TrackBar1, Label7, TrackBar2,
    CheckBox5, CheckBox4, CheckBox2, CheckBox1, CheckBox3,
    GroupBox2, cbHardVertex, cbPVSCulling, cbFrustrumCulling, cbBackFaceCulling, cbFlares, cbSkyBox,
    cbHideBodies, cbWindowed, cbLighting, Label4, cbLogging, Label5, cbClearScreen, Label6, cbEffects,
    cbMipMapping, cbUseDynamicVB, cbUseDynamicIB, cbFastLock,
    ControlCount
};

struct ControlDef {
    const char* name;                               // designer name, "cbHardVertex"
    Kind        kind;
    int         parent;                             // a group's ControlId, or -1 for the form
    int         left, top, width, height;           // relative to the parent
    const char* caption;                            // UTF-8; null for lists and track bars
    const char* items[4];                           // drop-down items, UTF-8
    int         itemCount;
    int         minimum, maximum;                   // track bar range
    bool        checked;                            // design-time state of check and radio boxes
    int         value;                              // design-time item index or position
};

extern const ControlDef kControls[ControlCount];

constexpr const char* kApplicationTitle = "Torv setup";
constexpr const char* kFormCaption = "Torv Setup";
constexpr int kStartWidth = 161, kStartHeight = 321;           // client size at start
constexpr int kLargeWidth = 470, kLargeHeight = 565;           // with the manual settings shown
constexpr int kLargeImageWidth = 449;

enum class Preset : uint8_t { Luxusni, Vysoke, Stredni, Nizke };

class TForm1 {
public:
    explicit TForm1(const char* fileName = "setup.dat");        // controls in design-time state

    // What the user does. Each changes the control as a click or drag would and runs its handler.
    void UserCheck(ControlId id, bool checked);                  // check box set to checked
    void UserClick(ControlId id);                                // radio button or Button1
    void UserSelect(ControlId id, int itemIndex);                // drop-down item chosen
    void UserMove(ControlId id, int position);                   // track bar moved, clamped to its range

    // Control states, for the view and for tests.
    bool        Checked(ControlId id) const { return checked_[id]; }
    int         ItemIndex(ControlId id) const { return value_[id]; }
    int         Position(ControlId id) const { return value_[id]; }
    const char* Caption(ControlId id) const { return caption_[id]; }  // labels change with the bars
    int         ClientWidth() const { return clientWidth_; }
    int         ClientHeight() const { return clientHeight_; }
    int         ImageWidth() const { return imageWidth_; }
    bool        Closed() const { return closed_; }               // OK has written the file
    const char* Error() const { return error_; }                 // why OK could not write, or null
    const Settings& Record() const { return record_; }

    // Handlers, named as the form designer names them.
    void FormCreate();                                           // defaults, setup.dat, first Refresh
    void FormCreateFrom(const uint8_t* file, size_t size);       // the same on the file's bytes; null: no file
    void Refresh();                                              // every control from the record
    void Button1Click();                                         // controls into the record, write, close
    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void RadioButton4Click();
    void RadioButton5Click();                                    // shows the manual settings
    void ComboBox1Change();
    void ComboBox2Change();
    void TrackBar1Change();                                      // also the Label2 text
    void TrackBar2Change();                                      // also the Label7 text
    void cbLoggingChange();
    void cbClearScreenChange();
    void cbEffectsChange();
    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void CheckBox4Click();
    void CheckBox5Click();
    void cbHardVertexClick();
    void cbPVSCullingClick();
    void cbFrustrumCullingClick();
    void cbBackFaceCullingClick();
    void cbFlaresClick();
    void cbSkyBoxClick();
    void cbHideBodiesClick();
    void cbWindowedClick();
    void cbLightingClick();
    void cbMipMappingClick();
    void cbUseDynamicVBClick();                                  // cleared: ticks cbUseDynamicIB
    void cbUseDynamicIBClick();                                  // cleared: ticks cbUseDynamicVB
    void cbFastLockClick();

private:
    // Property setters that raise the control's event only when the state changes.
    void SetChecked(ControlId id, bool checked);                 // radio: also turns the others off
    void SetItemIndex(ControlId id, int index);                  // raises nothing
    void SetPosition(ControlId id, int position);                // clamped, raises the change event
    void Raise(ControlId id);                                    // the control's click or change handler
    void Enlarge();
    void ManualChange();                                         // enlarged form: RadioButton5
    void ApplyPreset(Preset preset);
    void ControlsToRecord();
    bool WriteFile();                                            // record and preset bytes, atomically

    const char* fileName_;
    Settings    record_{};
    bool        checked_[ControlCount];
    int         value_[ControlCount];
    const char* caption_[ControlCount];
    int         clientWidth_ = kStartWidth;
    int         clientHeight_ = kStartHeight;
    int         imageWidth_;
    bool        closed_ = false;
    const char* error_ = nullptr;
};

// Encodes the preset bytes of a file: 1 for each of RadioButton1..4 that is selected.
void PresetBytes(const TForm1& form, uint8_t out[kPresetCount]);

} // namespace setup
