// torvpak: list, extract, add to and build the data archives.
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/formats/Options.h"
#include "tools/formats/Pak.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* UsageText =
    "usage: torvpak list ARCHIVE\n"
    "       torvpak extract ARCHIVE OUTDIR [NAME...]\n"
    "       torvpak add ARCHIVE FILE...        (adds, or replaces an entry of the same name)\n"
    "       torvpak create ARCHIVE FOLDER      (every file of the folder, sorted by name)\n";

// The exit codes keep cases apart: 0 for a finished command, 1 for one that failed on a file or
// entry, and 2 here for a command line that was not understood.
int Usage() {
    std::fputs(UsageText, stderr);
    return 2;
}

// Reads the whole archive into memory and unpacks it. Each failure is printed here, so callers
// only have to return 1.
bool Load(const std::string& path, std::vector<fmt::PakEntry>* entries) {
    fmt::Bytes data;
    if (!fmt::ReadFile(path, &data)) {
        std::fprintf(stderr, "torvpak: cannot read %s\n", path.c_str());
        return false;
    }
    std::string error;
    if (!fmt::ReadPak(data, entries, &error)) {
        std::fprintf(stderr, "torvpak: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

// The archive is built completely in memory before the file is touched, so entries that WritePak
// refuses leave the old archive on disk as it was.
bool Save(const std::string& path, const std::vector<fmt::PakEntry>& entries) {
    fmt::Bytes data;
    std::string error;
    if (!fmt::WritePak(entries, &data, &error)) {
        std::fprintf(stderr, "torvpak: %s\n", error.c_str());
        return false;
    }
    if (!fmt::WriteFileAtomic(path, data)) {
        std::fprintf(stderr, "torvpak: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool CheckName(const std::string& name) {
    if (fmt::PakNameValid(name)) return true;
    std::fprintf(stderr, "torvpak: \"%s\": entry names have 1 to %zu characters\n", name.c_str(), fmt::PakMaxName);
    return false;
}

// Works from ListPak instead of Load, because the offset column comes from PakListing. Sizes and
// offsets are in decimal.
int List(const std::string& archive) {
    fmt::Bytes data;
    if (!fmt::ReadFile(archive, &data)) {
        std::fprintf(stderr, "torvpak: cannot read %s\n", archive.c_str());
        return 1;
    }
    std::vector<fmt::PakListing> listing;
    std::string error;
    if (!fmt::ListPak(data, &listing, &error)) {
        std::fprintf(stderr, "torvpak: %s: %s\n", archive.c_str(), error.c_str());
        return 1;
    }
    for (const fmt::PakListing& l : listing) std::printf("%-29s %10u %10u\n", l.name.c_str(), l.size, l.offset);
    std::printf("%zu entries\n", listing.size());
    return 0;
}

// A missing, unusable or unwritable entry does not end the run: status turns to 1 and the other
// entries are still written.
int Extract(const std::string& archive, const std::string& outdir, const std::vector<std::string>& names) {
    std::vector<fmt::PakEntry> entries;
    if (!Load(archive, &entries)) return 1;
    std::error_code ec;
    fs::create_directories(outdir, ec);
    int status = 0;
    // These pointers lead into entries, so that vector must not grow or be reordered before the
    // writing loop is done.
    std::vector<const fmt::PakEntry*> chosen;
    if (names.empty()) {
        for (const fmt::PakEntry& e : entries) chosen.push_back(&e);
    } else {
        for (const std::string& n : names) {
            const fmt::PakEntry* e = fmt::PakLookup(entries, n);
            if (!e) { std::fprintf(stderr, "torvpak: no entry %s\n", n.c_str()); status = 1; continue; }
            chosen.push_back(e);
        }
    }
    for (const fmt::PakEntry* e : chosen) {
        // Entry names never hold folders (checked when read back), so they stay inside outdir.
        if (!fmt::PakNameValid(e->name) || e->name == "." || e->name == "..") {
            std::fprintf(stderr, "torvpak: skipping entry with unusable name \"%s\"\n", e->name.c_str());
            status = 1;
            continue;
        }
        if (!fmt::WriteFileAtomic((fs::path(outdir) / e->name).string(), e->data)) {
            std::fprintf(stderr, "torvpak: cannot write %s\n", e->name.c_str());
            status = 1;
        }
    }
    return status;
}

// A missing archive counts as an empty one, while an existing one that cannot be read stops the
// command before it could be overwritten. Every file is read before the single Save, so one bad
// file leaves the archive unchanged.
int Add(const std::string& archive, const std::vector<std::string>& files) {
    std::vector<fmt::PakEntry> entries;
    if (fs::exists(archive) && !Load(archive, &entries)) return 1;
    for (const std::string& f : files) {
        // Only the last part of the path is kept: "art/wall.bmp" becomes "wall.bmp". A path ending
        // in a slash gives an empty name, which CheckName refuses.
        std::string name = fs::path(f).filename().string();
        if (!CheckName(name)) return 1;
        fmt::Bytes data;
        if (!fmt::ReadFile(f, &data)) { std::fprintf(stderr, "torvpak: cannot read %s\n", f.c_str()); return 1; }
        fmt::PakPut(&entries, name, std::move(data));
    }
    return Save(archive, entries) ? 0 : 1;
}

int Create(const std::string& archive, const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // If the folder cannot be opened, the iterator starts at its end, so the loop is skipped and
    // ec is looked at afterwards. Subfolders are not entered.
    for (const fs::directory_entry& d : fs::directory_iterator(folder, ec))
        if (d.is_regular_file()) names.push_back(d.path().filename().string());
    if (ec) { std::fprintf(stderr, "torvpak: cannot read folder %s\n", folder.c_str()); return 1; }
    // Folder iteration has no fixed order, so sorting gives the same entry order each time. The
    // comparison goes by byte: "B.bmp" comes before "a.bmp".
    std::sort(names.begin(), names.end());
    std::vector<fmt::PakEntry> entries;
    for (const std::string& n : names) {
        if (!CheckName(n)) return 1;
        fmt::PakEntry e{n, {}};
        if (!fmt::ReadFile((fs::path(folder) / n).string(), &e.data)) { std::fprintf(stderr, "torvpak: cannot read %s\n", n.c_str()); return 1; }
        entries.push_back(std::move(e));
    }
    return Save(archive, entries) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // A negative code means there is a command to run; zero or more is already the exit code.
    if (int code = fmt::HelpOrUnknownOption(argc, argv, UsageText); code >= 0) return code;
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() == 2 && a[0] == "list") return List(a[1]);
    // With exactly three words the name list is empty, which Extract takes as every entry.
    if (a.size() >= 3 && a[0] == "extract") return Extract(a[1], a[2], {a.begin() + 3, a.end()});
    if (a.size() >= 3 && a[0] == "add") return Add(a[1], {a.begin() + 2, a.end()});
    if (a.size() == 3 && a[0] == "create") return Create(a[1], a[2]);
    return Usage();
}
