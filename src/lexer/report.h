// The one way an error or a warning leaves the program: its kind's head
// ("ERROR: " or "WARNING: "), the text, a line end, then, while this thread
// reads a scene, the lines that name the message's place in the scene's
// files (SourceFiles::writePlace). Everything goes to this thread's
// diagnostic stream (util/messages.h): standard error, or the text of the
// row being traced, which the renderer writes once in row order and counts.
//
//   report::error(report::here(), "Sphere: flag parsing failed!");
//   report::warning(report::here(), "Mesh: ", path, ":", line, ": ", what);
//   report::error(report::kNowhere, "unrecognized flag: ", arg);
//
// The parts are written one after another as operator<< writes them. A part
// may hold further lines, each beginning with a blank ("\n     : ..."): they
// continue the message, and the place follows the last of them. Nothing is
// allocated on the way to standard error, so a message is written whole
// even when memory has run out.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "lexer/places.h"

namespace report {

// A message that has no place in a scene (the command line, the window).
inline constexpr SourcePlace kNowhere{};

// The place a message given now has: while this thread reads a scene, the
// token read last, or in the link step the directive being linked
// (currentPlace in lexer/reading.h); otherwise unknown.
SourcePlace here();

// A continuation line of a message, "     : " and the reason, or nothing
// when there is no reason: the system's reason a file did not open, say.
struct Reason {
    const std::string& text;
};
std::ostream& operator<<(std::ostream& out, const Reason& reason);

// How many errors this thread has reported: a batch run compares the count
// before and after reading its scene to tell whether the scene has errors.
std::uint64_t errorCount();

namespace detail {
enum class Kind { kError, kWarning, kNote };
// Writes the kind's head to this thread's diagnostic stream and returns it;
// counts an error.
std::ostream& start(Kind kind);
// Ends the message line, writes the place lines and flushes.
void finish(std::ostream& out, SourcePlace where);
}  // namespace detail

template <typename... Parts>
void error(SourcePlace where, const Parts&... parts) {
    std::ostream& out = detail::start(detail::Kind::kError);
    (out << ... << parts);
    detail::finish(out, where);
}

template <typename... Parts>
void warning(SourcePlace where, const Parts&... parts) {
    std::ostream& out = detail::start(detail::Kind::kWarning);
    (out << ... << parts);
    detail::finish(out, where);
}

// A line of no kind and no place, written as the parts give it (with its
// line end, or without one for a text the next message goes on after): the
// reason an image reader gives before the message of the part that asked
// for the image, or a vector operation's complaint while a ray is shaded.
template <typename... Parts>
void note(const Parts&... parts) {
    std::ostream& out = detail::start(detail::Kind::kNote);
    (out << ... << parts);
    out.flush();
}

}  // namespace report
