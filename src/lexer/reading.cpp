/*
 * Keeps one stack, shared by the whole process, of the streams a scene is being read from, with
 * the position reached in each. The outermost SourceReading opens the context, nested ones push an
 * entry and pop it again, so these objects have to end in the reverse order of their making.
 * Messages ask currentPlace, which answers on the reading thread alone: from the link place while
 * a LinkPlaces lives, otherwise from the top of the stack.
 */
#include "lexer/reading.h"

#include <sys/stat.h>

#include <ostream>
#include <vector>

namespace reading_detail {
const std::istream* trackedStream = nullptr;
ReadPosition* trackedPosition = nullptr;
}  // namespace reading_detail

namespace {

struct Source {
    const std::istream* in;
    std::uint32_t file;
    ReadPosition position;
};

struct Context {
    SourceFiles* files = nullptr;  // null when no scene is being read
    std::vector<Source> sources;   // the stream being read last
    bool linking = false;
    SourcePlace linkPlace;
};

Context context;

// Whether this thread is the one reading the scene: messages of any other
// thread have no place in it.
thread_local bool readingHere = false;

// Points the token readers' fast check at the stream read last.
void track() {
    if (context.sources.empty()) {
        reading_detail::trackedStream = nullptr;
        reading_detail::trackedPosition = nullptr;
    } else {
        reading_detail::trackedStream = context.sources.back().in;
        // This address points into the vector, whose elements may move when it grows, so track()
        // has to run after each push and pop before a token is read.
        reading_detail::trackedPosition = &context.sources.back().position;
    }
}

}  // namespace

SourceReading::SourceReading(std::istream& in, const std::string& path, SourceFiles& files) {
    if (context.files == nullptr) {
        files.clear();
        context.files = &files;
        outermost_ = true;
        push(in, path, SourcePlace{});
        readingHere = true;
        return;
    }
    // Here pushed_ stays false, so the destructor leaves the entry to the object that pushed it.
    if (!context.sources.empty() && context.sources.back().in == &in) return;
    // The place is taken before the push; afterwards the top of the stack would be the new stream,
    // at 1:1, and not the including one.
    push(in, path, currentPlace());
}

SourceReading::SourceReading(std::istream& in, const std::string& path, SourcePlace includedFrom) {
    if (context.files != nullptr) push(in, path, includedFrom);
}

void SourceReading::push(std::istream& in, const std::string& path, SourcePlace includedFrom) {
    const std::uint32_t file = context.files->add(path.empty() ? std::string("<input>") : path, includedFrom);
    context.sources.push_back({&in, file, ReadPosition{}});
    track();
    pushed_ = true;
}

SourceReading::~SourceReading() {
    if (pushed_) {
        context.sources.pop_back();
        track();
    }
    if (!outermost_) return;
    readingHere = false;
    context.files = nullptr;
    context.linking = false;
}

SourcePlace currentPlace() {
    if (!readingHere) return SourcePlace{};
    if (context.linking) return context.linkPlace;
    if (context.files == nullptr || context.sources.empty()) return SourcePlace{};
    const Source& source = context.sources.back();
    return SourcePlace{source.file, source.position.tokenLine, source.position.tokenColumn};
}

void writeReadingPlace(std::ostream& out, SourcePlace place) {
    if (readingHere && context.files != nullptr) context.files->writePlace(out, place);
}

LinkPlaces::LinkPlaces() : savedLinking_(context.linking), savedPlace_(context.linkPlace) {
    // Read before linking is set, since currentPlace would then just give back linkPlace. Inside
    // another LinkPlaces it yields the outer link place.
    context.linkPlace = currentPlace();
    context.linking = true;
}

LinkPlaces::~LinkPlaces() {
    context.linking = savedLinking_;
    context.linkPlace = savedPlace_;
}

void linkingAt(SourcePlace place) {
    if (context.linking && place.known()) context.linkPlace = place;
}

void noteInputFile(const std::string& path, const char* role) {
    if (context.files == nullptr) return;
    struct stat info {};
    // A failed lookup still lists the path, with identified left false.
    if (::stat(path.c_str(), &info) == 0)
        noteInputFile(path, role, static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino));
    else
        context.files->addInput({path, role});
}

void noteInputFile(const std::string& path, const char* role, std::uint64_t device, std::uint64_t inode) {
    if (context.files != nullptr) context.files->addInput({path, role, device, inode, true});
}
