// The data archives: a count N, a directory of N entries (u32 size, 30-byte NUL-padded name),
// then the entries' bytes back to back. Loaders open an archive, find entries by name and read
// from the positioned stream, then close it.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr uint32_t PakNameBytes  = 30;               // name field, NUL-terminated: 29 characters at most
constexpr uint32_t PakEntryBytes = 4 + PakNameBytes; // one directory entry

// A data file for reading through the path resolver, never blocking; null when it is absent, and
// with an error row when it is no regular file (a pipe, a device, a folder).
FILE* OpenDataFile(const char* name);
FILE* PakOpen(const char* archive);                  // OpenDataFile of "data\\data.pak" and the like; null if absent
void  PakClose(FILE* pak);                           // null is fine

// Size of the first entry named `name` (ASCII case ignored), with the stream at its first byte;
// 0 when it is missing or empty. A directory larger than the file, or an entry running past the
// end of the file, counts as missing. Rescans the directory each call; writes no log row.
uint32_t PakFind(FILE* pak, const char* name);

// Finds the entry and reads all of it into buffer. False (nothing promised in buffer) when it is
// missing, empty, larger than capacity, or cannot be read whole. *size gets the entry's size.
bool PakReadEntry(FILE* pak, const char* name, void* buffer, uint32_t capacity, uint32_t* size);
