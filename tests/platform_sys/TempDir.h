// A fresh folder under /tmp for one test, removed with everything in it at the end.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Makes a uniquely named folder when constructed and deletes it when destroyed; the helpers join
// paths, write files and read them back.
struct TempDir {
    std::string path;
    TempDir()
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char pattern[] = "/tmp/torv-sys-XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made ? made : "";
    }
    ~TempDir()
    {
        std::error_code ec;
        // Empty means no folder was made. The error code keeps remove_all from throwing in a
        // destructor.
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string& rel) const { return path + "/" + rel; }
    void Touch(const std::string& rel, const std::string& bytes = "x") const
    {
        std::filesystem::create_directories(std::filesystem::path(path + "/" + rel).parent_path());
        std::ofstream(path + "/" + rel, std::ios::binary) << bytes;
    }
};

inline std::string ReadAll(const std::string& file)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
