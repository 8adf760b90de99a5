// A binary that links torv_counting_allocator counts every allocation made through operator new,
// so a test or benchmark can show that a path makes none.
#pragma once
#include <cstddef>

size_t AllocationCount();                            // allocations since the program started
