
#include "lexer/reading.h"
#include "lexer/report.h"
#include "util/messages.h"

namespace report {

SourcePlace here() { return currentPlace(); }

std::ostream& operator<<(std::ostream& out, const Reason& reason) {
    if (!reason.text.empty()) out << "\n     : " << reason.text;
    return out;
}

namespace detail {

std::ostream& start(const char* head) {
    std::ostream& out = messages::stream();
    if (head[0] != '\0') out << head;
    return out;
}

void finish(std::ostream& out, SourcePlace where) {
    out << '\n';
    writeReadingPlace(out, where);
    out.flush();
}

}  // namespace detail

}  // namespace report
