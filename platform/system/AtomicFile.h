// Replacing a file whole: readers and a kill at any moment see the old content or the new one,
// never a part. Plain POSIX, so the setup tool and the content tools use it too.
#pragma once
#include <cstddef>
#include <string>

namespace sys {

// Writes data to a temporary file beside path, named path + ".tmp<pid>_<serial>" and created
// exclusively, syncs it, renames it over path and syncs the folder. Temporaries of that pattern
// beside path whose writer no longer runs (a killed save) are removed first. No name resolution.
// False on any failure, leaving path as it was and no temporary of this call behind.
bool WriteFileReplacing(const std::string& path, const void* data, size_t size);

// The stale temporaries of path that WriteFileReplacing would remove now: their count. For tests.
int  StaleTemporaries(const std::string& path);

} // namespace sys
