/*
 * Keeps one status line on standard error current: finished rows feed the work meter, and the line
 * is rebuilt from the meter's share and the elapsed time. Status lines go out through draw, which
 * uses drawn_ to know how many old characters to cover, so code that moves the cursor to a new row
 * also zeroes it.
 */
#include "render/terminal_progress.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <utility>

namespace {

constexpr std::chrono::milliseconds kRedrawInterval(100);

// "m:ss", or "h:mm:ss" from an hour on.
std::string clockText(double seconds) {
    // Rounds to the nearest second before splitting, so 3599.6 becomes 3600 and prints as 1:00:00;
    // zero or negative input gives 0:00.
    const long long whole = seconds > 0.0 ? static_cast<long long>(seconds + 0.5) : 0;
    std::ostringstream out;
    out << std::setfill('0');
    if (whole >= 3600) out << whole / 3600 << ':' << std::setw(2) << whole / 60 % 60;
    else out << whole / 60;
    out << ':' << std::setw(2) << whole % 60;
    return out.str();
}

}  // namespace

TerminalProgress::TerminalProgress() : start_(Clock::now()), lastDraw_(start_) {
    draw(currentLine());
}

void TerminalProgress::rowDone(int row, double seconds) {
    work_.rowDone(row, seconds);
    // A row skipped here is still counted in work_ and shows up at the next redraw.
    if (Clock::now() - lastDraw_ >= kRedrawInterval) draw(currentLine());
}

void TerminalProgress::rowText(const std::string& text) {
    if (text.empty()) return;
    std::cerr << '\r' << std::string(drawn_, ' ') << '\r' << text;
    if (text.back() != '\n') std::cerr << '\n';
    drawn_ = 0;
    draw(currentLine());
}

void TerminalProgress::finish() {
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    // Bypasses currentLine, whose percentage is capped at 99.
    draw("100% done, " + clockText(elapsed) + " elapsed");
    std::cerr << '\n' << std::flush;
    drawn_ = 0;
}

std::string TerminalProgress::currentLine() {
    const double share = work_.doneShare();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    // 100 % only once the render is through (finish). A row that took
    // longer than its neighbours promised lowers the estimate a little; the
    // percentage shown never goes back.
    shownPercent_ = std::max(shownPercent_, std::min(99, static_cast<int>(std::floor(share * 100.0))));
    const int percent = shownPercent_;
    std::ostringstream line;
    line << std::setw(3) << percent << "% done, " << clockText(elapsed) << " elapsed";
    // The guard avoids dividing by zero; 30 s at share 0.25 gives 30 * 0.75 / 0.25 = 90, shown as
    // 1:30.
    if (share > 0.0) line << ", about " << clockText(elapsed * (1.0 - share) / share) << " left";
    return line.str();
}

void TerminalProgress::draw(const std::string& line) {
    std::cerr << '\r' << line;
    if (line.size() < drawn_) std::cerr << std::string(drawn_ - line.size(), ' ');
    std::cerr << std::flush;
    // Holds the widest line since the last reset: after 40 characters, a line of 35 gets 5 spaces
    // and drawn_ stays 40.
    drawn_ = std::max(drawn_, line.size());
    lastDraw_ = Clock::now();
}
