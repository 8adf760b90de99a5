// The setup tool's reading of setup.dat: the first 48 bytes are the file, the rest a sequence of
// user actions on the form it opened with. Whatever the bytes, every drop-down shows an item of
// its list (or none) and every track bar a position in its range.
#include <cstdint>
#include <cstdlib>

#include "setup/Dialog.h"

namespace {

void CheckControls(const setup::TForm1& form)
{
    for (int id = 0; id < setup::ControlCount; ++id) {
        const setup::ControlDef& c = setup::kControls[id];
        const int v = form.ItemIndex(static_cast<setup::ControlId>(id));
        if (c.kind == setup::Kind::Combo && (v < -1 || v >= c.itemCount)) std::abort();
        if (c.kind == setup::Kind::TrackBar && (v < c.minimum || v > c.maximum)) std::abort();
    }
    int radios = 0;
    for (int id = setup::RadioButton1; id <= setup::RadioButton5; ++id) radios += form.Checked(setup::ControlId(id));
    if (radios > 1) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t file = size < setup::kFileSize ? size : setup::kFileSize;
    setup::TForm1 form("setup.dat");                 // never written: OK is not among the actions
    form.FormCreateFrom(size ? data : nullptr, file);
    CheckControls(form);
    for (size_t at = file; at + 2 <= size; at += 2) {
        const auto id = static_cast<setup::ControlId>(data[at] % setup::ControlCount);
        const int value = static_cast<int8_t>(data[at + 1]);
        switch (setup::kControls[id].kind) {
        case setup::Kind::Check:    form.UserCheck(id, value & 1); break;
        case setup::Kind::Radio:    form.UserClick(id); break;
        case setup::Kind::Combo:    form.UserSelect(id, value); break;
        case setup::Kind::TrackBar: form.UserMove(id, value); break;
        default: break;
        }
        CheckControls(form);
    }
    return 0;
}
