// Holders of default-pool buffers, which a device reset destroys. Each subsystem that owns such
// buffers puts its holder into its slot of Game::resourceHolders while they exist (and clears it
// when they are gone); Game::RestoreDevice releases them in slot order and restores them in the
// reverse order.
#pragma once

class DeviceResources {
public:
    virtual ~DeviceResources() = default;
    virtual void ReleaseBuffers() = 0;               // before the reset
    virtual void RestoreBuffers() = 0;               // after it; logs its own failures
};

enum class ResourceSlot : int {
    LevelMap = 0,                                    // level vertex and index buffers (a map is loaded)
    Panels,                                          // panel and text vertex buffers
    Objects,                                         // object buffers
    Effects,                                         // effect buffers
    Count
};
