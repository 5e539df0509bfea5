// The reading context of a scene: which file the token readers are reading,
// where in it they are, and the chain of files that include it. While a
// scene is read and linked, the messages of lexer/report.h name their place
// in it: the place of the token being read, or, in the link step, of the
// directive being linked. Scenes are read on one thread; the context is
// that thread's, and other threads' messages have no place.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "lexer/places.h"

// Where the token reader is in the stream being read: the next character's
// line and column, and those of the token read last (or, when the input
// ended, of the end of the input).
struct ReadPosition {
    std::uint32_t line = 1;
    std::uint32_t column = 1;
    std::uint32_t tokenLine = 1;
    std::uint32_t tokenColumn = 1;
    // The directive keyword a number read left in the stream last, so that
    // the numbers after it that meet it again do not warn again (0: none).
    std::uint32_t keptLine = 0;
    std::uint32_t keptColumn = 0;
};

// A stream being read as a file of the scene, for as long as it lives.
class SourceReading {
public:
    // The file a scene is read from. When no scene is being read, this
    // starts the reading on this thread: files is cleared and becomes the
    // table the places refer to until this object ends. When in is the stream being read already (an
    // included file announced by the include directive), nothing changes.
    // Another stream read while a scene is read counts as included at the
    // current place.
    SourceReading(std::istream& in, const std::string& path, SourceFiles& files);
    // A file included by the one being read; includedFrom is the place of
    // the include directive. Outside a reading it does nothing.
    SourceReading(std::istream& in, const std::string& path, SourcePlace includedFrom);
    ~SourceReading();
    SourceReading(const SourceReading&) = delete;
    SourceReading& operator=(const SourceReading&) = delete;

private:
    void push(std::istream& in, const std::string& path, SourcePlace includedFrom);

    bool pushed_ = false;
    bool outermost_ = false;
};

// The place messages are given now: in the link step the directive being
// linked, otherwise the token read last from the stream being read.
// Unknown when this thread reads no scene.
SourcePlace currentPlace();

// Writes the lines that name place in the files of the scene this thread
// reads (SourceFiles::writePlace); nothing when it reads none.
void writeReadingPlace(std::ostream& out, SourcePlace place);

// The link step of a scene: while it lives, currentPlace() is the place last
// given to linkingAt. It starts at the place reading stopped.
class LinkPlaces {
public:
    LinkPlaces();
    ~LinkPlaces();
    LinkPlaces(const LinkPlaces&) = delete;
    LinkPlaces& operator=(const LinkPlaces&) = delete;

private:
    bool savedLinking_;
    SourcePlace savedPlace_;
};

// Names the directive being linked (an unknown place changes nothing).
void linkingAt(SourcePlace place);

// Lists a file opened for the scene being read among its inputs
// (SourceFiles::inputs); outside a reading it does nothing. Files are opened
// through SourceFile::open (lexer/source_file.h), which calls this with the
// opened file's device and inode; without them the path is looked up.
void noteInputFile(const std::string& path, const char* role);
void noteInputFile(const std::string& path, const char* role, std::uint64_t device, std::uint64_t inode);

// For the token readers: the position counters of in when it is the stream
// being read, null otherwise. Inline, since it runs for every token.
namespace reading_detail {
extern const std::istream* trackedStream;  // the stream being read, null when none
extern ReadPosition* trackedPosition;      // its counters
}  // namespace reading_detail

inline ReadPosition* readPosition(const std::istream& in) {
    return &in == reading_detail::trackedStream ? reading_detail::trackedPosition : nullptr;
}
