/*
 * Directs diagnostic text per thread and folds repeated lines in two stages. StringAppender
 * collects text into a string, keeping the first copy of each line and adding marked repeat
 * records when the target is finished. RepeatedLines then reads such strings one after another,
 * prints lines it has not met and adds up the counts for a closing summary.
 */
#include "util/messages.h"

#include <iostream>
#include <string>

namespace messages {

namespace {

thread_local std::ostream* redirected = nullptr;

}  // namespace

std::ostream& stream() { return redirected != nullptr ? *redirected : std::cerr; }

// saved_ is set before the body replaces the pointer, so nested redirects unwind correctly only
// when they end in reverse order, on the thread that made them.
Redirect::Redirect(std::ostream& out) : saved_(redirected) { redirected = &out; }

Redirect::~Redirect() { redirected = saved_; }

namespace {

// Starts the record of a line's repeats in a row's text: the mark, the
// number of times the line came again, the mark, then the line itself.
// Messages never hold this control character.
constexpr char kRepeatMark = '\x1e';

}  // namespace

StringAppender::~StringAppender() { finishTarget(); }

// The old target is still written to here, so it must outlive this call; the last target must
// outlive the appender.
void StringAppender::setTarget(std::string* target) {
    finishTarget();
    target_ = target;
}

// Text waits in pending_ until its line end, since only whole lines can be compared. After
// "a\na\n" the target holds "a\n" once and the line's count is 2.
void StringAppender::take(char c) {
    pending_.push_back(c);
    if (c != '\n') return;
    for (Line& line : lines_) {
        if (line.text == pending_) {
            ++line.count;
            pending_.clear();
            return;
        }
    }
    target_->append(pending_);
    lines_.push_back({pending_, 1});
    pending_.clear();
}

void StringAppender::finishTarget() {
    if (target_ == nullptr) return;
    for (const Line& line : lines_) {
        if (line.count < 2) continue;
        target_->push_back(kRepeatMark);
        // The first copy is already in the text, so a line that came three times records 2, and
        // the reader's 1 + 2 restores the total.
        target_->append(std::to_string(line.count - 1));
        target_->push_back(kRepeatMark);
        target_->append(line.text);
    }
    lines_.clear();
    // Last, as it came: the text after it continues the line.
    target_->append(pending_);
    pending_.clear();
}

StringAppender::int_type StringAppender::overflow(int_type c) {
    // An eof argument carries no character; not_eof reports success without storing anything.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (target_ != nullptr) take(traits_type::to_char_type(c));
    return c;
}

std::streamsize StringAppender::xsputn(const char* s, std::streamsize n) {
    if (target_ != nullptr)
        for (std::streamsize i = 0; i < n; ++i) take(s[i]);
    // Reports all n characters as taken even with no target, so dropped text does not put the
    // stream in a failed state.
    return n;
}

RepeatedLines::Line* RepeatedLines::find(const char* text, std::size_t length) {
    for (Line& line : lines_)
        if (line.text.size() == length && line.text.compare(0, length, text, length) == 0) return &line;
    return nullptr;
}

void RepeatedLines::write(std::ostream& out, const std::string& text) {
    std::string shown;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            shown.append(text, at, std::string::npos);  // an unfinished line is passed on as it is
            break;
        }
        std::uint64_t count = 1;
        std::size_t lineStart = at;
        if (text[at] == kRepeatMark) {
            const std::size_t mark = text.find(kRepeatMark, at + 1);
            // The closing mark must come before this line's end; otherwise the line is treated as
            // ordinary text.
            if (mark != std::string::npos && mark < end) {
                count = std::stoull(text.substr(at + 1, mark - at - 1));
                lineStart = mark + 1;
            }
        }
        const std::size_t length = end + 1 - lineStart;
        if (Line* line = find(text.data() + lineStart, length)) {
            line->count += count;
        } else {
            lines_.push_back({text.substr(lineStart, length), count});
            shown.append(text, lineStart, length);
        }
        at = end + 1;
    }
    if (!shown.empty()) out << shown << std::flush;
}

void RepeatedLines::writeCounts(std::ostream& out) const {
    std::string shown;
    for (const Line& line : lines_) {
        if (line.count < 2) continue;
        // Stored lines end in '\n', so size() is at least 1 and the subtraction cannot wrap.
        std::size_t end = line.text.size() - 1;  // before the line end
        while (end > 0 && line.text[end - 1] == ' ') --end;
        shown.append(line.text, 0, end);
        shown.append(" (" + std::to_string(line.count) + " times in this render)\n");
    }
    if (!shown.empty()) out << shown << std::flush;
}

}  // namespace messages
