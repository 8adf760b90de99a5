// The controls page: torv.cfg's screen switches, mouse and key bindings as the dialog shows
// them. It reads the file as the game does (bind replaces an action's own keys, unbind takes a
// key off) and writes it back with every line it does not own kept as it was.
#pragma once
#include <string>
#include <vector>

#include "game/input/InputNames.h"

namespace setup {

constexpr const char* kControlsFile = "torv.cfg";

// Czech captions of the actions, in Action order.
extern const char* const kActionCaptions[BoundActions];

class ControlsPage {
public:
    bool        native = false;                      // "resolution native"
    bool        widescreen = false;
    int         sensitivity = 10;                    // tenths, 1..50
    bool        invertmouse = false;
    std::string keys[BoundActions];                  // key and mouse names, space-separated

    void        Load(const std::string& text);       // the file's text; empty: defaults
    bool        LoadFile(const char* path);          // false when the file exists but cannot be read
    bool        Check(std::string* error) const;     // every name a key or mouse button of the game
    std::string Text() const;                        // the file to write; what was not changed stays as read
    bool        Save(const char* path, std::string* error) const;   // checked, written atomically

private:
    std::vector<std::string> lines_;
    std::string              loadedKeys_[BoundActions];
    std::string              loadedResolution_;      // the value of the last resolution line
    bool                     loadedWidescreen_ = false, loadedInvert_ = false;
    int                      loadedSensitivity_ = 10;
};

} // namespace setup
