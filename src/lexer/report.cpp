/*
 * Frames each error or warning: start writes the head, the header's templates add the parts, and
 * finish ends the line.
 */
#include "lexer/report.h"

#include "lexer/reading.h"
#include "util/messages.h"

namespace report {

SourcePlace here() { return currentPlace(); }

std::ostream& operator<<(std::ostream& out, const Reason& reason) {
    if (!reason.text.empty()) out << "\n     : " << reason.text;
    return out;
}

namespace {
thread_local std::uint64_t errors = 0;
}  // namespace

std::uint64_t errorCount() { return errors; }

namespace detail {

std::ostream& start(Kind kind) {
    std::ostream& out = messages::stream();
    if (kind == Kind::kError) {
        ++errors;
        out << "ERROR: ";
    } else if (kind == Kind::kWarning) {
        out << "WARNING: ";
    }
    return out;
}

void finish(std::ostream& out, SourcePlace where) {
    // The line end comes first because the place follows as whole lines, or as nothing when it is
    // unknown.
    out << '\n';
    writeReadingPlace(out, where);
    out.flush();
}

}  // namespace detail

}  // namespace report
