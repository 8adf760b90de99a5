// A fresh temporary folder as the current directory for one test, removed afterwards.
#pragma once
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

class TestDir {
public:
    TestDir()
    {
        namespace fs = std::filesystem;
        old = fs::current_path();
        static int serial = 0;
        // The random number keeps test processes that run side by side apart. The serial number
        // keeps the folders of one process apart even if the random number repeats.
        path = fs::temp_directory_path() /
               ("torv-test-" + std::to_string(std::random_device{}()) + "-" + std::to_string(++serial));
        fs::remove_all(path);
        fs::create_directories(path);
        fs::current_path(path);
    }
    ~TestDir()
    {
        // The old directory becomes current again before the removal, because some platforms
        // refuse to delete the current one. With the error code overload a removal that fails does
        // not throw out of the destructor.
        std::filesystem::current_path(old);
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;

private:
    std::filesystem::path old;
};

inline std::string ReadWholeFile(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const char* name, const std::string& bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline bool FileThere(const char* name) { return std::filesystem::exists(name); }
