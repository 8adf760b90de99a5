// Log rows of the objects that several test folders compare whole.
#pragma once
#include <string>
#include <vector>

// ReleaseObjects, with or without the buffers.
inline std::vector<std::string> ObjectReleaseRows()
{
    return {"Uvolnuju vertex a index buffer objektu...", "Uvolnuju textury objektu...",
            "Uvolnuju dynamicky alokovana pole objektu...", "Objekty uvolneny z pameti."};
}
