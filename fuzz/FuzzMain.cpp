// Stand-in driver for builds without libFuzzer: runs every corpus file once, then seeded
// mutations of them (bit flips, byte changes, cuts, duplications) until the time is up.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

// Feeds the linked fuzz target through libFuzzer's entry point, so a target needs no change to run
// here. The corpus is loaded into memory first, and every mutation starts from one of its entries.
// The target's return value is ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    // The first argument is the time for mutations in seconds, the rest are corpus files or
    // directories. With 0 only the corpus is run.
    double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    std::vector<std::vector<uint8_t>> corpus;
    for (int i = 2; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(p))
            for (auto& e : std::filesystem::recursive_directory_iterator(p))
                if (e.is_regular_file()) files.push_back(e.path());
        if (std::filesystem::is_regular_file(p)) files.push_back(p);
        for (auto& f : files) {
            std::ifstream in(f, std::ios::binary);
            corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    // One empty input stands in for a missing corpus, since the modulo below needs a size above
    // zero.
    if (corpus.empty()) corpus.push_back({});
    for (auto& c : corpus) LLVMFuzzerTestOneInput(c.data(), c.size());

    // The fixed seed repeats the same mutations for the same corpus order; how many are run
    // depends on the machine's speed.
    std::mt19937 rng(12345);
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    unsigned long runs = corpus.size();
    std::vector<uint8_t> buf;
    while (std::chrono::steady_clock::now() < end) {
        // The clock is read once per 64 inputs, so the last batch may overrun the time.
        for (int batch = 0; batch < 64; ++batch, ++runs) {
            // A fresh copy each time, so edits do not pile up: an input is at most 8 bytes longer
            // than its original.
            buf = corpus[rng() % corpus.size()];
            int edits = 1 + rng() % 8;
            for (int e = 0; e < edits; ++e) {
                switch (rng() % 5) {
                case 0: if (!buf.empty()) buf[rng() % buf.size()] ^= uint8_t(1u << (rng() % 8)); break;
                case 1: if (!buf.empty()) buf[rng() % buf.size()] = uint8_t(rng()); break;
                // The new size is below the old one: 10 bytes become 0 to 9.
                case 2: if (!buf.empty()) buf.resize(rng() % buf.size()); break;
                case 3: buf.insert(buf.begin() + (buf.empty() ? 0 : rng() % buf.size()), uint8_t(rng())); break;
                case 4: if (!buf.empty()) { static const uint8_t edge[] = {0, 0xFF, 0x7F, 0x80};
                            buf[rng() % buf.size()] = edge[rng() % 4]; } break;
                }
            }
            LLVMFuzzerTestOneInput(buf.data(), buf.size());
        }
    }
    std::printf("fuzz: %lu inputs, no crash\n", runs);
    return 0;
}
