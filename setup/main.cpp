// setup: the settings dialog. Writes setup.dat in the current directory on OK.
#include "setup/Dialog.h"
#include "setup/View.h"

#include <FL/fl_ask.H>

#include <exception>

int main()
{
    try {
        setup::TForm1 form;
        form.FormCreate();
        return setup::RunView(form);
    } catch (const std::exception& e) {
        fl_alert("%s", e.what());
        return 1;
    }
}
