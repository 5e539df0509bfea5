// Where a token stands in the files a scene is read from: the table of
// those files (with, for an included file, the place of the directive that
// included it) and the place of one token as a small index into that table
// with its line and column. The table also lists every file the scene read,
// of whatever kind, so that nothing is written over one of them.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

struct SourcePlace {
    static constexpr std::uint32_t kNoFile = 0xffffffffu;

    std::uint32_t file = kNoFile;  // index into the scene's SourceFiles
    std::uint32_t line = 0;        // 1-based
    std::uint32_t column = 0;      // 1-based, counted in bytes

    bool known() const { return file != kNoFile; }
};

// A file a scene read, with what it is to the scene: "scene", "included
// scene", "texture", "bump map", "mesh" (a string that lives as long as the
// program).
// The device and inode are those of the file opened (identified is false
// when it could not be looked up), so a name changed afterwards, to a link
// or another file, still finds it.
struct InputFile {
    std::string path;
    const char* role;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool identified = false;
};

class SourceFiles {
public:
    // Adds a file read for the scene and returns its index; includedFrom is
    // the place of the directive that included it (unknown for the file the
    // scene itself was read from).
    std::uint32_t add(std::string path, SourcePlace includedFrom);
    void clear() {
        files_.clear();
        inputs_.clear();
    }
    std::size_t size() const { return files_.size(); }
    const std::string& path(std::uint32_t file) const { return files_[file].path; }

    // Writes the lines that name a place: "  --> path:line:column", then one
    // "  included from path:line:column" line for each file that includes
    // the one before, innermost first. Nothing for an unknown place.
    void writePlace(std::ostream& out, SourcePlace place) const;

    // Every file opened for the scene while it was read, in the order they
    // were opened (noteInputFile in lexer/reading.h adds them).
    void addInput(InputFile input) { inputs_.push_back(std::move(input)); }
    const std::vector<InputFile>& inputs() const { return inputs_; }

private:
    struct File {
        std::string path;
        SourcePlace includedFrom;
    };
    std::vector<File> files_;
    std::vector<InputFile> inputs_;
};
