#include "lexer/places.h"

#include <ostream>

std::uint32_t SourceFiles::add(std::string path, SourcePlace includedFrom) {
    files_.push_back({std::move(path), includedFrom});
    return static_cast<std::uint32_t>(files_.size() - 1);
}

void SourceFiles::writePlace(std::ostream& out, SourcePlace place) const {
    const char* lead = "  --> ";
    // An including file always comes before the files it includes, so the
    // walk goes strictly towards the front of the table and ends.
    while (place.known() && place.file < files_.size()) {
        const File& file = files_[place.file];
        out << lead << file.path << ':' << place.line << ':' << place.column << '\n';
        lead = "  included from ";
        if (file.includedFrom.file >= place.file) break;
        place = file.includedFrom;
    }
}
