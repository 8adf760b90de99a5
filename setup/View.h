// The FLTK face of the setup dialog: one window with a widget for each control of TForm1.
#pragma once
#include "setup/Dialog.h"

namespace setup {

// Shows the form (FormCreate must have run) and runs the message loop until OK has written
// setup.dat or the window is closed. Returns 0 after OK, 1 when closed without writing.
int RunView(TForm1& form);

} // namespace setup
