// Token extraction, comment skipping and the typed readers of ray files.
#include "lexer/tokens.h"

#include <fast_float/fast_float.h>

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <limits>

#include "lexer/reading.h"
#include "lexer/report.h"
#include "lexer/source_file.h"

namespace {

using Traits = std::char_traits<char>;

// How the extraction of one word ended.
enum class Word { Ok, None, TooLong, HasNul };

// The classes of characters the scanners stop at, by byte value.
enum : unsigned char { kBlank = 1, kNul = 2 };
struct CharClasses {
    unsigned char of[256];
};
constexpr CharClasses makeCharClasses() {
    CharClasses classes{};
    for (const char c : {' ', '\t', '\n', '\r', '\v', '\f'}) classes.of[static_cast<unsigned char>(c)] = kBlank;
    classes.of[0] = kNul;
    return classes;
}
constexpr CharClasses kCharClasses = makeCharClasses();

inline unsigned char classOf(char c) { return kCharClasses.of[static_cast<unsigned char>(c)]; }
inline bool isBlank(char c) { return classOf(c) == kBlank; }

// The characters a stream buffer holds ready to be read, reached through
// the buffer's own protected members (what every derived buffer uses), so
// that a token is scanned in place rather than by one call per character.
// Works with any buffer: the standard file and string buffers as well as
// SourceBuffer.
class BufferView : public std::streambuf {
public:
    static const char* next(std::streambuf* sb) { return (sb->*&BufferView::gptr)(); }
    static const char* end(std::streambuf* sb) { return (sb->*&BufferView::egptr)(); }
    // Consumes count characters of those ready.
    static void consume(std::streambuf* sb, std::ptrdiff_t count) {
        while (count > 0) {
            const int step = count > INT_MAX ? INT_MAX : static_cast<int>(count);
            (sb->*&BufferView::gbump)(step);
            count -= step;
        }
    }
};

// A scan of the characters ready in a stream's buffer: p moves over them;
// commit hands what was passed back to the buffer, more fetches the next
// characters. A failed read of the buffer leaves more as an exception,
// which nextToken turns into a message.
struct Scan {
    explicit Scan(std::istream& stream)
        : in(stream), sb(stream.rdbuf()), p(BufferView::next(sb)), end(BufferView::end(sb)) {}
    void commit() { BufferView::consume(sb, p - BufferView::next(sb)); }
    // Everything ready has been passed: commits it and fetches more; false
    // at the end of the input (the stream then carries its end-of-file mark).
    bool more() {
        commit();
        if (Traits::eq_int_type(sb->sgetc(), Traits::eof())) {
            in.setstate(std::ios::eofbit);
            return false;
        }
        p = BufferView::next(sb);
        end = BufferView::end(sb);
        return true;
    }

    std::istream& in;
    std::streambuf* sb;
    const char* p;
    const char* end;
};

// Skips whitespace up to the next word; false (the stream failed, at its
// end) when none is left. The token place moves to where the word starts,
// or to the end of the input.
inline bool skipBlanks(std::istream& in, ReadPosition& position) {
    // What the input sentry does before an unformatted read, without its
    // cost on every token.
    if (!in.good()) {
        // The input ended after the last token: messages from here on name
        // the end of the input.
        if (in.eof() && !in.bad()) {
            position.tokenLine = position.line;
            position.tokenColumn = position.column;
        }
        in.setstate(std::ios::failbit);
        return false;
    }
    if (in.tie() != nullptr) in.tie()->flush();
    Scan scan(in);
    // Counted in locals: the position is written back once per block.
    std::uint32_t line = position.line;
    std::uint32_t column = position.column;
    bool found = false;
    for (;;) {
        const char* p = scan.p;
        const char* const end = scan.end;
        for (; p < end; ++p) {
            const char ch = *p;
            if (!isBlank(ch)) break;
            if (ch == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        scan.p = p;
        // Where reading stands, also for a read that fails next.
        position.line = position.tokenLine = line;
        position.column = position.tokenColumn = column;
        if (p < end) {
            found = true;
            break;
        }
        if (!scan.more()) break;
    }
    scan.commit();
    if (!found) in.setstate(std::ios::failbit);
    return found;
}

// Extracts the maximal run of non-whitespace characters that starts at the
// stream's position (skipBlanks has run): at most capacity - 1 characters
// are stored and the buffer is always terminated. A word that does not fit
// stops there, at the limit, and is reported as TooLong: the rest of it
// stays in the stream, so an endless word ends at once. With wholeWord the
// rest is consumed and dropped instead (words inside block comments, whose
// length does not matter). The whitespace that ends the word stays in the
// stream.
inline Word extractWord(std::istream& in, char* buffer, int capacity, ReadPosition& position, bool wholeWord = false,
                        int* length = nullptr) {
    Scan scan(in);
    const int limit = capacity - 1;
    int stored = 0;
    bool hasNul = false;
    bool atEnd = false;
    for (;;) {
        const char* p = scan.p;
        const char* const end = scan.end;
        const char* const stop = end - p > limit - stored ? p + (limit - stored) : end;
        char* out = buffer + stored;
        for (; p < stop; ++p) {
            const char ch = *p;
            const unsigned char kind = classOf(ch);
            if (kind != 0) {
                if (kind == kBlank) break;
                hasNul = true;
            }
            *out++ = ch;
        }
        stored = static_cast<int>(out - buffer);
        scan.p = p;
        if (p < end) break;  // at a blank, or at the limit
        if (!scan.more()) {
            atEnd = true;
            break;
        }
    }
    buffer[stored] = '\0';
    if (length != nullptr) *length = stored;
    position.column += static_cast<std::uint32_t>(stored);  // a word holds no line end
    // At the limit, or after the word.
    bool tooLong = false;
    while (!atEnd) {
        const char* p = scan.p;
        const char* const end = scan.end;
        if (p < end && !isBlank(*p) && !wholeWord) {
            tooLong = true;
            break;
        }
        const char* const from = p;
        while (p < end && !isBlank(*p)) ++p;
        position.column += static_cast<std::uint32_t>(p - from);
        scan.p = p;
        if (p < end) break;
        atEnd = !scan.more();
    }
    scan.commit();
    if (tooLong) return Word::TooLong;
    return hasNul ? Word::HasNul : Word::Ok;
}

// The first characters of a token that may be very long, as a part of a
// message: control characters (a NUL among them) are written as "?".
struct Beginning {
    const char* token;
    int length;
};

std::ostream& operator<<(std::ostream& out, const Beginning& beginning) {
    constexpr int kShown = 32;
    char shown[kShown];
    int count = 0;
    for (; count < beginning.length && count < kShown; ++count) {
        const unsigned char c = static_cast<unsigned char>(beginning.token[count]);
        shown[count] = c < 0x20 || c == 0x7f ? '?' : beginning.token[count];
    }
    return out.write(shown, count);  // in one piece: standard error is unbuffered
}

// A read of the stream buffer failed: the stream goes bad and, unless the
// refusal has been reported already, the reason is written.
void readFailed(std::istream& in, const std::exception& failure) {
    // The message names where reading stopped.
    if (ReadPosition* const tracked = readPosition(in)) {
        tracked->tokenLine = tracked->line;
        tracked->tokenColumn = tracked->column;
    }
    in.setstate(std::ios::badbit);
    if (dynamic_cast<const ReadRefused*>(&failure) != nullptr) return;
    report::error(report::here(), "couldn't read the file: ", failureReason(failure));
}

// Skips the rest of the line, its line end included.
void skipLine(std::istream& in, ReadPosition& position) {
    Scan scan(in);
    for (;;) {
        const void* const lineEnd =
            scan.p < scan.end ? std::memchr(scan.p, '\n', static_cast<std::size_t>(scan.end - scan.p)) : nullptr;
        if (lineEnd != nullptr) {
            scan.p = static_cast<const char*>(lineEnd) + 1;
            scan.commit();
            ++position.line;
            position.column = 1;
            return;
        }
        scan.p = scan.end;
        if (!scan.more()) return;
    }
}

// readToken's loop. When directiveStart is given and the token begins with
// "#", it receives the stream position where the token starts (-1 when the
// stream cannot tell), so that the caller can put the token back.
char* scanToken(std::istream& in, char* buffer, int capacity, std::streampos* directiveStart) {
    if (capacity < 1) {
        in.setstate(std::ios::failbit);
        return nullptr;
    }
    ReadPosition scratch;
    ReadPosition* const tracked = readPosition(in);
    ReadPosition& position = tracked != nullptr ? *tracked : scratch;
    for (;;) {
        buffer[0] = '\0';
        if (in.fail()) return nullptr;
        if (!skipBlanks(in, position)) return nullptr;
        if (directiveStart != nullptr && Traits::eq_int_type(in.rdbuf()->sgetc(), Traits::to_int_type('#')))
            *directiveStart = in.tellg();
        int stored = 0;
        const Word word = extractWord(in, buffer, capacity, position, false, &stored);
        if (buffer[0] == '/' && buffer[1] == '/') {
            // Line comment: the rest of the line has no meaning, however long.
            skipLine(in, position);
            continue;
        }
        if (buffer[0] == '/' && buffer[1] == '*') {
            // Block comment: runs to the next token that begins with "*/".
            // The opener itself is tested, so "/**/" does not close itself.
            // Words inside are only looked at, so their length and contents
            // do not matter.
            if (word == Word::TooLong) extractWord(in, buffer + 2, capacity - 2, position, true);
            while (!in.fail() && !(buffer[0] == '*' && buffer[1] == '/')) {
                if (skipBlanks(in, position)) extractWord(in, buffer, capacity, position, true);
                if (!in.fail() && buffer[0] == '/' && buffer[1] == '*')
                    report::warning(report::here(), "nested block comment ignored");
            }
            if (in.fail()) {
                buffer[0] = '\0';
                report::warning(report::here(), "block comment not closed");
                return nullptr;
            }
            continue;
        }
        if (word == Word::TooLong) {
            // Name the token by its beginning; the whole of it may be endless.
            report::error(report::here(), "token longer than ", capacity - 1,
                          " characters: ", Beginning{buffer, stored}, "...");
            buffer[0] = '\0';
            in.setstate(std::ios::failbit);
            return nullptr;
        }
        if (word == Word::HasNul) {
            buffer[0] = '\0';
            report::error(report::here(), "NUL character in token");
            in.setstate(std::ios::failbit);
            return nullptr;
        }
        return buffer;
    }
}

// scanToken with the failures of the stream buffer (a read error of the
// file) turned into a message and a bad stream.
char* nextToken(std::istream& in, char* buffer, int capacity, std::streampos* directiveStart = nullptr) {
    try {
        return scanToken(in, buffer, capacity, directiveStart);
    } catch (const std::ios_base::failure& failure) {
        if (capacity > 0) buffer[0] = '\0';
        readFailed(in, failure);
        return nullptr;
    }
}

}  // namespace

char* readToken(std::istream& in, char* buffer, int capacity) {
    return nextToken(in, buffer, capacity);
}

namespace {

// Where the scan of the text before the version line stands in its word.
enum class TextState {
    WordBegin,  // at the first character of a word
    WordStart,  // after NUL bytes and byte-order marks only
    Bom1,       // after the first byte of a byte-order mark
    Bom2,       // after its second byte
    Slash,      // after a "/" that began the word
    Keyword,    // inside "#version"
    InWord,     // in a word that cannot hold the keyword any more
    Comment,    // in a line comment
};

bool scanToVersion(std::istream& in, ReadPosition& position) {
    static constexpr char kKeyword[] = "#version";
    constexpr int kKeywordLength = sizeof kKeyword - 1;
    if (!in.good()) {
        in.setstate(std::ios::failbit);
        return false;
    }
    Scan scan(in);
    std::uint32_t line = position.line;
    std::uint32_t column = position.column;
    std::uint32_t keywordLine = 0;
    std::uint32_t keywordColumn = 0;
    std::uint64_t passed = 0;
    TextState state = TextState::WordBegin;
    int matched = 0;
    bool found = false;
    // Up to the keyword's last character.
    while (!found) {
        const char* p = scan.p;
        const char* const end = scan.end;
        for (; p < end && !found; ++p) {
            const char ch = *p;
            if (ch == '\n') {
                ++line;
                column = 1;
                state = TextState::WordBegin;
                continue;
            }
            ++column;
            if (state == TextState::Comment) continue;
            if (isBlank(ch)) {
                state = TextState::WordBegin;
                continue;
            }
            const unsigned char byte = static_cast<unsigned char>(ch);
            switch (state) {
                case TextState::WordBegin:
                case TextState::WordStart:
                    if (ch == '#') {
                        state = TextState::Keyword;
                        matched = 1;
                        keywordLine = line;
                        keywordColumn = column - 1;
                    } else if (ch == '/' && state == TextState::WordBegin) {
                        state = TextState::Slash;
                    } else if (ch == '\0') {
                        state = TextState::WordStart;
                    } else if (byte == 0xEF) {
                        state = TextState::Bom1;
                    } else {
                        state = TextState::InWord;
                    }
                    break;
                case TextState::Bom1:
                    state = byte == 0xBB ? TextState::Bom2 : TextState::InWord;
                    break;
                case TextState::Bom2:
                    state = byte == 0xBF ? TextState::WordStart : TextState::InWord;
                    break;
                case TextState::Slash:
                    state = ch == '/' ? TextState::Comment : TextState::InWord;
                    break;
                case TextState::Keyword:
                    if (ch != kKeyword[matched]) {
                        state = TextState::InWord;
                    } else if (++matched == kKeywordLength) {
                        found = true;
                    }
                    break;
                case TextState::InWord:
                case TextState::Comment:
                    break;
            }
        }
        passed += static_cast<std::uint64_t>(p - scan.p);
        scan.p = p;
        if (found) break;
        if (passed >= kTextBeforeVersionLimit || !scan.more()) {
            scan.commit();
            position.line = position.tokenLine = line;
            position.column = position.tokenColumn = column;
            in.setstate(std::ios::failbit);
            return false;
        }
    }
    // The rest of the keyword's word belongs to it, as it would to a token.
    for (;;) {
        const char* p = scan.p;
        const char* const end = scan.end;
        while (p < end && !isBlank(*p)) ++p;
        column += static_cast<std::uint32_t>(p - scan.p);
        scan.p = p;
        if (p < end || !scan.more()) break;
    }
    scan.commit();
    position.line = line;
    position.column = column;
    position.tokenLine = keywordLine;
    position.tokenColumn = keywordColumn;
    return true;
}

}  // namespace

bool skipToVersion(std::istream& in) {
    ReadPosition scratch;
    ReadPosition* const tracked = readPosition(in);
    ReadPosition& position = tracked != nullptr ? *tracked : scratch;
    try {
        return scanToVersion(in, position);
    } catch (const std::ios_base::failure& failure) {
        readFailed(in, failure);
        return false;
    }
}

bool nextTokenStartsFlags(std::istream& in) {
    ReadPosition scratch;
    ReadPosition* const tracked = readPosition(in);
    ReadPosition& position = tracked != nullptr ? *tracked : scratch;
    const std::ios::iostate before = in.rdstate();
    try {
        if (!skipBlanks(in, position)) {
            in.clear(before);  // the reads that follow meet the end themselves
            return false;
        }
    } catch (const std::ios_base::failure& failure) {
        readFailed(in, failure);
        return false;
    }
    std::streambuf* const sb = in.rdbuf();
    const char* const p = BufferView::next(sb);
    const char* const end = BufferView::end(sb);
    if (*p != '-') return false;
    if (end - p >= 2) return std::isalpha(static_cast<unsigned char>(p[1])) != 0;
    // The dash ends the characters ready: look past it where the stream
    // can go back.
    const std::streampos start = in.tellg();
    if (start == std::streampos(-1)) return false;
    in.get();
    const int next = in.get();
    in.clear(before);
    in.seekg(start);
    return next != Traits::eof() && std::isalpha(next) != 0;
}

char* peekToken(std::istream& in, char* buffer, int capacity) {
    ReadPosition* const tracked = readPosition(in);
    const ReadPosition before = tracked != nullptr ? *tracked : ReadPosition{};
    const std::streampos start = in.tellg();
    readToken(in, buffer, capacity);
    if (!in.fail()) {
        in.seekg(start);
        if (in.fail()) return buffer;
        // Back where it was; the token read stays the one messages name.
        if (tracked != nullptr) {
            tracked->line = before.line;
            tracked->column = before.column;
        }
    }
    in.clear();
    return buffer;
}

void skipToken(std::istream& in) {
    char buffer[kTokenSize];
    readToken(in, buffer, kTokenSize);
}

namespace {

// Length of the longest decimal number at the start of text: optional sign,
// digits with an optional point (at least one digit), then an optional
// exponent that counts only when digits follow it. 0 when there is none.
// The text ends at a character that cannot be part of a number: its
// terminating NUL, or the blank after a token read in place.
std::size_t decimalPrefix(const char* text) {
    std::size_t i = 0;
    if (text[i] == '+' || text[i] == '-') ++i;
    std::size_t digits = 0;
    while (text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (text[i] == '.') {
        ++i;
        while (text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (text[i] == 'e' || text[i] == 'E') {
        std::size_t j = i + 1;
        if (text[j] == '+' || text[j] == '-') ++j;
        if (text[j] >= '0' && text[j] <= '9') {
            while (text[j] >= '0' && text[j] <= '9') ++j;
            i = j;
        }
    }
    return i;
}

// Whether the digits of a decimal number (up to its exponent) hold one
// that is not 0.
bool hasNonZeroDigit(const char* first, const char* last) {
    for (; first < last && *first != 'e' && *first != 'E'; ++first)
        if (*first >= '1' && *first <= '9') return true;
    return false;
}

// The value strtod gives the decimal number text[0, length) (a whole
// decimalPrefix); false when it is out of range: too large to hold, or too
// small to be told from 0 (the subnormal range reads as it is).
// fast_float reads the number when the result is a normal number or an
// exact 0: then both give the one correctly rounded (to nearest, ties to
// even) double of the same decimal text, so the bits are strtod's. strtod
// reads everything else (values it may report with ERANGE: subnormal,
// underflowing to 0, overflowing), and what fast_float does not read whole.
bool decimalValue(const char* text, std::size_t length, double& value) {
    const char* const last = text + length;
    const char* const first = text[0] == '+' ? text + 1 : text;  // fast_float takes no '+'
    const fast_float::from_chars_result fast = fast_float::from_chars(first, last, value);
    if (fast.ec == std::errc() && fast.ptr == last) {
        const double magnitude = std::fabs(value);
        if (magnitude >= DBL_MIN && magnitude <= DBL_MAX) return true;
        if (magnitude == 0.0 && !hasNonZeroDigit(first, last)) return true;
    }
    char number[kTokenSize];
    std::memcpy(number, text, length);
    number[length] = '\0';
    errno = 0;
    value = std::strtod(number, nullptr);
    return !(errno == ERANGE && (value == 0.0 || std::isinf(value)));
}

// Reads the token of a number. A directive keyword (a token that begins with
// "#") is put back into the stream, so that a forgotten number costs the
// number and not the next directive; where the stream cannot go back, the
// keyword is consumed. reported tells that the keyword was put back by the
// number read before, which warned about it already. False when no token
// could be read.
bool readNumberToken(std::istream& in, char* token, bool& reported) {
    reported = false;
    std::streampos directiveStart(-1);
    ReadPosition* const tracked = readPosition(in);
    if (nextToken(in, token, kTokenSize, &directiveStart) == nullptr || in.fail()) return false;
    if (token[0] == '#' && directiveStart != std::streampos(-1)) {
        in.seekg(directiveStart);
        if (tracked != nullptr) {
            tracked->line = tracked->tokenLine;
            tracked->column = tracked->tokenColumn;
            reported = tracked->keptLine == tracked->tokenLine && tracked->keptColumn == tracked->tokenColumn;
            tracked->keptLine = tracked->tokenLine;
            tracked->keptColumn = tracked->tokenColumn;
        }
    }
    return true;
}

// The warning for a token that is not entirely a number, value being what it
// reads as.
template <typename T>
void reportNotANumber(const char* token, T value) {
    const int length = static_cast<int>(std::strlen(token));
    report::warning(report::here(), "expected a number, read \"", Beginning{token, length}, length > 32 ? "..." : "",
                    "\" as ", value);
}

// readDouble's common case, read in place without a copy: the next token
// lies whole among the characters the stream buffer holds ready and is
// entirely a decimal number whose value is a normal number or an exact 0.
// fast_float reads the longest decimal number at the token's start, by the
// grammar of decimalPrefix (but for a leading "+", which it does not take,
// so it is passed over when a digit or a point follows); "inf" and "nan",
// which it reads as well, give values that are refused here. The token is a
// number as a whole when that number ends at a blank. Otherwise false, with
// the token left where it is (the blanks before it skipped) for the full
// reading, which gives the value and the messages.
bool readWholeNumber(std::istream& in, double& value) {
    ReadPosition scratch;
    ReadPosition* const tracked = readPosition(in);
    ReadPosition& position = tracked != nullptr ? *tracked : scratch;
    if (!skipBlanks(in, position)) return false;
    std::streambuf* const sb = in.rdbuf();
    const char* const first = BufferView::next(sb);
    const char* const end = BufferView::end(sb);
    const char* start = first;
    if (*start == '+' && end - start > 1 && ((start[1] >= '0' && start[1] <= '9') || start[1] == '.')) ++start;
    const fast_float::from_chars_result fast = fast_float::from_chars(start, end, value);
    if (fast.ec != std::errc() || fast.ptr == end || !isBlank(*fast.ptr)) return false;
    const std::ptrdiff_t size = fast.ptr - first;
    if (size >= kTokenSize) return false;  // refused as too long by the full reading
    const double magnitude = std::fabs(value);
    if (!(magnitude >= DBL_MIN && magnitude <= DBL_MAX) && !(magnitude == 0.0 && !hasNonZeroDigit(start, fast.ptr)))
        return false;
    BufferView::consume(sb, size);
    position.column += static_cast<std::uint32_t>(size);
    return true;
}

}  // namespace

double readDouble(std::istream& in) {
    if (in.fail()) return 0.0;
    try {
        double value = 0.0;
        if (readWholeNumber(in, value)) return value;
    } catch (const std::ios_base::failure& failure) {
        readFailed(in, failure);
        return 0.0;
    }
    if (in.fail()) return 0.0;
    char token[kTokenSize];
    bool reported = false;
    if (!readNumberToken(in, token, reported)) return 0.0;
    const std::size_t length = decimalPrefix(token);
    double value = 0.0;
    if (length > 0 && !decimalValue(token, length, value)) {
        report::error(report::here(), "expected double, got ", token);
        in.setstate(std::ios::failbit);
        return 0.0;
    }
    if (token[length] != '\0' && !reported) reportNotANumber(token, value);
    return value;
}

int readInt(std::istream& in) {
    char token[kTokenSize];
    if (in.fail()) return 0;
    bool reported = false;
    if (!readNumberToken(in, token, reported)) return 0;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(token, &end, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        report::error(report::here(), "expected int, got ", token);
        in.setstate(std::ios::failbit);
        return 0;
    }
    if ((end == token || *end != '\0') && !reported) reportNotANumber(token, static_cast<int>(value));
    return static_cast<int>(value);
}
