// Log rows of the menu start-up and shut-down, for tests that compare a whole log.
#pragma once
#include <string>
#include <vector>

#include "tests/core/LogRows.h"

// MenuInit at width x height with no data archives in the current directory.
inline std::vector<std::string> MenuInitRowsWithoutArchives(int w, int h)
{
    auto panel = [](int pw, int ph, int id) {
        return "Novy panel (" + std::to_string(pw) + " x " + std::to_string(ph) + "), id=" + std::to_string(id);
    };
    std::vector<std::string> rows = {
        "Inicializace menu:", "Inicializace 2D panel enginu...", std::string(Nb4) + "Panel engine byl spusten.",
        panel(16, 21, 0), "Error: Nenalezena textura terc.bmp",
        panel(256, 256, 1), "Error: Nenalezena textura font.bmp",
        panel(256, 256, 2), "Error: Nenalezena textura bigfont.bmp",
        panel(w, static_cast<int>(h - h * 0.13671875), 3),
        panel(512, 341, 4), "Error: Nenalezena textura vantorixlogo.jpg",
        panel(w / 2, h, 5)};
    for (int k = 1; k <= 12; ++k) {
        rows.push_back(panel(static_cast<int>(w * 0.13333333333333333), w / 8, 5 + k));
        rows.push_back("Error: Nenalezena textura shop" + std::to_string(k) + ".jpg");
    }
    rows.push_back("Menu zinicializovano.");
    return rows;
}

inline std::vector<std::string> PanelShutDownRows() { return {"Textury panelu odstraneny.", "Panel byl znicen."}; }
