// Token extraction, comment skipping and the typed readers of ray files.
#include "lexer/tokens.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>

#include "lexer/reading.h"
#include "lexer/source_file.h"

namespace {

using Traits = std::char_traits<char>;

// How the extraction of one word ended.
enum class Word { Ok, None, TooLong, HasNul };

// What a token read accepts.
enum class Mode {
    Strict,  // a NUL character refuses the token
    Text,    // NUL characters are part of the token (text that is skipped)
};

bool isBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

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
    // Counted in locals: the position is written back once.
    std::uint32_t line = position.line;
    std::uint32_t column = position.column;
    bool found = true;
    std::streambuf* sb = in.rdbuf();
    for (Traits::int_type c = sb->sgetc();; c = sb->snextc()) {
        if (Traits::eq_int_type(c, Traits::eof())) {
            in.setstate(std::ios::eofbit | std::ios::failbit);
            found = false;
            break;
        }
        const char ch = Traits::to_char_type(c);
        if (!isBlank(ch)) break;
        if (ch == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    position.line = position.tokenLine = line;
    position.column = position.tokenColumn = column;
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
    std::streambuf* sb = in.rdbuf();
    const int limit = capacity - 1;
    int stored = 0;
    bool hasNul = false;
    Traits::int_type c = sb->sgetc();
    for (; stored < limit; c = sb->snextc()) {
        if (Traits::eq_int_type(c, Traits::eof())) break;
        const char ch = Traits::to_char_type(c);
        if (isBlank(ch)) break;
        buffer[stored++] = ch;
        hasNul |= ch == '\0';
    }
    buffer[stored] = '\0';
    if (length != nullptr) *length = stored;
    position.column += static_cast<std::uint32_t>(stored);  // a word holds no line end
    // At the limit, or after the word.
    bool tooLong = false;
    for (; !Traits::eq_int_type(c, Traits::eof()) && !isBlank(Traits::to_char_type(c)); c = sb->snextc()) {
        if (!wholeWord) {
            tooLong = true;
            break;
        }
        ++position.column;
    }
    if (Traits::eq_int_type(c, Traits::eof())) in.setstate(std::ios::eofbit);
    if (tooLong) return Word::TooLong;
    return hasNul ? Word::HasNul : Word::Ok;
}

// Writes the first characters of a token that may be very long, control
// characters (a NUL among them) as "?".
void writeBeginning(std::ostream& out, const char* token, int length) {
    constexpr int kShown = 32;
    char shown[kShown];
    int count = 0;
    for (; count < length && count < kShown; ++count) {
        const unsigned char c = static_cast<unsigned char>(token[count]);
        shown[count] = c < 0x20 || c == 0x7f ? '?' : token[count];
    }
    out.write(shown, count);  // in one piece: standard error is unbuffered
}

// A read of the stream buffer failed: the stream goes bad and, unless the
// refusal has been reported already, the reason is written.
void readFailed(std::istream& in, const std::exception& failure) {
    in.setstate(std::ios::badbit);
    if (dynamic_cast<const ReadRefused*>(&failure) != nullptr) return;
    std::cerr << "ERROR: couldn't read the file: " << failureReason(failure) << std::endl;
}

// Skips the rest of the line, its line end included.
void skipLine(std::istream& in, ReadPosition& position) {
    std::streambuf* sb = in.rdbuf();
    for (Traits::int_type c = sb->sgetc();; c = sb->snextc()) {
        if (Traits::eq_int_type(c, Traits::eof())) {
            in.setstate(std::ios::eofbit);
            return;
        }
        if (Traits::to_char_type(c) == '\n') {
            sb->sbumpc();
            ++position.line;
            position.column = 1;
            return;
        }
    }
}

// readToken's loop. When directiveStart is given and the token begins with
// "#", it receives the stream position where the token starts (-1 when the
// stream cannot tell), so that the caller can put the token back.
// length, when given, receives the number of characters stored.
char* scanToken(std::istream& in, char* buffer, int capacity, Mode mode, std::streampos* directiveStart,
                int* length) {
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
                    std::cerr << "WARNING: nested block comment ignored" << std::endl;
            }
            if (in.fail()) {
                buffer[0] = '\0';
                std::cerr << "WARNING: block comment not closed" << std::endl;
                return nullptr;
            }
            continue;
        }
        if (word == Word::TooLong) {
            // Name the token by its beginning; the whole of it may be endless.
            std::cerr << "ERROR: token longer than " << capacity - 1 << " characters: ";
            writeBeginning(std::cerr, buffer, stored);
            std::cerr << "..." << std::endl;
            buffer[0] = '\0';
            in.setstate(std::ios::failbit);
            return nullptr;
        }
        if (word == Word::HasNul && mode == Mode::Strict) {
            buffer[0] = '\0';
            std::cerr << "ERROR: NUL character in token" << std::endl;
            in.setstate(std::ios::failbit);
            return nullptr;
        }
        if (length != nullptr) *length = stored;
        return buffer;
    }
}

// scanToken with the failures of the stream buffer (a read error of the
// file) turned into a message and a bad stream.
char* nextToken(std::istream& in, char* buffer, int capacity, Mode mode, std::streampos* directiveStart = nullptr,
                int* length = nullptr) {
    try {
        return scanToken(in, buffer, capacity, mode, directiveStart, length);
    } catch (const std::ios_base::failure& failure) {
        if (capacity > 0) buffer[0] = '\0';
        // The message names where reading stopped.
        if (ReadPosition* const tracked = readPosition(in)) {
            tracked->tokenLine = tracked->line;
            tracked->tokenColumn = tracked->column;
        }
        readFailed(in, failure);
        return nullptr;
    }
}

}  // namespace

char* readToken(std::istream& in, char* buffer, int capacity) {
    return nextToken(in, buffer, capacity, Mode::Strict);
}

char* readTextToken(std::istream& in, char* buffer, int capacity) {
    int length = 0;
    if (nextToken(in, buffer, capacity, Mode::Text, nullptr, &length) == nullptr) return nullptr;
    // NUL bytes (a file padded with them) and a UTF-8 byte-order mark are
    // no text: they are dropped from the token's start.
    int start = 0;
    for (;;) {
        if (start < length && buffer[start] == '\0') {
            ++start;
        } else if (start + 3 <= length && std::memcmp(buffer + start, "\xEF\xBB\xBF", 3) == 0) {
            start += 3;
        } else {
            break;
        }
    }
    std::memmove(buffer, buffer + start, static_cast<std::size_t>(length - start) + 1);
    return buffer;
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
    if (nextToken(in, token, kTokenSize, Mode::Strict, &directiveStart) == nullptr || in.fail()) return false;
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
    std::cerr << "WARNING: expected a number, read \"";
    const int length = static_cast<int>(std::strlen(token));
    writeBeginning(std::cerr, token, length);
    if (length > 32) std::cerr << "...";
    std::cerr << "\" as " << value << std::endl;
}

}  // namespace

double readDouble(std::istream& in) {
    char token[kTokenSize] = {};
    if (in.fail()) return 0.0;
    bool reported = false;
    if (!readNumberToken(in, token, reported)) return 0.0;
    const std::size_t length = decimalPrefix(token);
    double value = 0.0;
    if (length > 0) {
        char number[kTokenSize];
        std::memcpy(number, token, length);
        number[length] = '\0';
        errno = 0;
        value = std::strtod(number, nullptr);
        // A value too small to be told from 0 or too large to hold; the
        // subnormal range below the smallest normal number reads as it is.
        if (errno == ERANGE && (value == 0.0 || std::isinf(value))) {
            std::cerr << "ERROR: expected double, got " << token << std::endl;
            in.setstate(std::ios::failbit);
            return 0.0;
        }
    }
    if (token[length] != '\0' && !reported) reportNotANumber(token, value);
    return value;
}

int readInt(std::istream& in) {
    char token[kTokenSize] = {};
    if (in.fail()) return 0;
    bool reported = false;
    if (!readNumberToken(in, token, reported)) return 0;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(token, &end, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        std::cerr << "ERROR: expected int, got " << token << std::endl;
        in.setstate(std::ios::failbit);
        return 0;
    }
    if ((end == token || *end != '\0') && !reported) reportNotANumber(token, static_cast<int>(value));
    return static_cast<int>(value);
}
