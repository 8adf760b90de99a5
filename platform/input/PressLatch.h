// Presses seen since the last read. A key or button pressed and released between two reads
// would be missed by a sampled state; the latch makes it read as down for that one read.
#pragma once
#include <atomic>
#include <cstdint>

namespace input {

template <int Count>
class PressLatch {
public:
    void Press(int index)
    {
        if (index >= 0 && index < Count) words_[index / 64].fetch_or(uint64_t(1) << (index % 64));
    }
    void Clear()
    {
        for (auto& w : words_) w.store(0);
    }
    // Sets 0x80 in state[i] for every latched i, then forgets them.
    void ApplyTo(uint8_t* state)
    {
        for (int word = 0; word < Words; ++word) {
            uint64_t bits = words_[word].exchange(0);
            for (; bits; bits &= bits - 1) state[word * 64 + __builtin_ctzll(bits)] |= 0x80;
        }
    }

private:
    static constexpr int Words = (Count + 63) / 64;
    std::atomic<uint64_t> words_[Words] = {};
};

} // namespace input
