// Token extraction, comment skipping and the typed readers of ray files.
#include "lexer/tokens.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>

// How the extraction of one word ended.
enum class Word { Ok, None, TooLong, HasNul };

static bool isBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Extracts one maximal run of non-whitespace characters, skipping leading
// whitespace, as word extraction does, but bounded: at most capacity - 1
// characters are stored and the buffer is always terminated. A longer word is
// consumed whole and reported as TooLong; a NUL inside it as HasNul. The
// whitespace that ends the word stays in the stream. The stream fails only
// when no word is left (None).
static Word extractWord(std::istream& in, char* buffer, int capacity) {
    buffer[0] = '\0';
    std::istream::sentry ok(in);  // skips leading whitespace
    if (!ok) {
        in.setstate(std::ios::failbit);
        return Word::None;
    }
    std::streambuf* sb = in.rdbuf();
    using Traits = std::char_traits<char>;
    int stored = 0;
    bool tooLong = false;
    bool hasNul = false;
    bool any = false;
    for (Traits::int_type c = sb->sgetc();; c = sb->snextc()) {
        if (Traits::eq_int_type(c, Traits::eof())) {
            in.setstate(std::ios::eofbit);
            break;
        }
        const char ch = Traits::to_char_type(c);
        if (isBlank(static_cast<unsigned char>(ch))) break;
        any = true;
        if (ch == '\0') hasNul = true;
        if (stored < capacity - 1)
            buffer[stored++] = ch;
        else
            tooLong = true;
    }
    buffer[stored] = '\0';
    if (!any) {
        in.setstate(std::ios::failbit);
        return Word::None;
    }
    if (hasNul) return Word::HasNul;
    return tooLong ? Word::TooLong : Word::Ok;
}

char* readToken(std::istream& in, char* buffer, int capacity) {
    if (capacity < 1) {
        in.setstate(std::ios::failbit);
        return nullptr;
    }
    for (;;) {
        buffer[0] = '\0';
        if (in.fail()) return nullptr;
        const Word word = extractWord(in, buffer, capacity);
        if (word == Word::None) {
            buffer[0] = '\0';
            return nullptr;
        }
        if (buffer[0] == '/' && buffer[1] == '/') {
            // Line comment: the rest of the line has no meaning, however long.
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            continue;
        }
        if (buffer[0] == '/' && buffer[1] == '*') {
            // Block comment: runs to the next token that begins with "*/".
            // The opener itself is tested, so "/**/" does not close itself.
            // Words inside are only looked at, so their length and contents
            // do not matter.
            while (!in.fail() && !(buffer[0] == '*' && buffer[1] == '/')) {
                extractWord(in, buffer, capacity);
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
        if (word == Word::HasNul) {
            buffer[0] = '\0';
            std::cerr << "ERROR: NUL character in token" << std::endl;
            in.setstate(std::ios::failbit);
            return nullptr;
        }
        if (word == Word::TooLong) {
            // Name the token by its beginning; the whole of it may be huge.
            constexpr std::size_t kShown = 32;
            const std::size_t shown = std::strlen(buffer) < kShown ? std::strlen(buffer) : kShown;
            std::cerr << "ERROR: token longer than " << capacity - 1 << " characters: ";
            std::cerr.write(buffer, static_cast<std::streamsize>(shown));
            std::cerr << "..." << std::endl;
            buffer[0] = '\0';
            in.setstate(std::ios::failbit);
            return nullptr;
        }
        return buffer;
    }
}

char* peekToken(std::istream& in, char* buffer, int capacity) {
    const std::streampos start = in.tellg();
    readToken(in, buffer, capacity);
    if (!in.fail()) {
        in.seekg(start);
        if (in.fail()) return buffer;
    }
    in.clear();
    return buffer;
}

void skipToken(std::istream& in) {
    char buffer[kTokenSize];
    readToken(in, buffer, kTokenSize);
}

// Length of the longest decimal number at the start of text: optional sign,
// digits with an optional point (at least one digit), then an optional
// exponent that counts only when digits follow it. 0 when there is none.
static std::size_t decimalPrefix(const char* text) {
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

double readDouble(std::istream& in) {
    char token[kTokenSize] = {};
    if (in.fail()) return 0.0;
    if (readToken(in, token, kTokenSize) == nullptr || in.fail()) return 0.0;
    const std::size_t length = decimalPrefix(token);
    if (length == 0) return 0.0;
    char number[kTokenSize];
    std::memcpy(number, token, length);
    number[length] = '\0';
    errno = 0;
    const double value = std::strtod(number, nullptr);
    if (errno == ERANGE) {
        std::cerr << "ERROR: expected double, got " << token << std::endl;
        in.setstate(std::ios::failbit);
        return 0.0;
    }
    return value;
}

int readInt(std::istream& in) {
    char token[kTokenSize] = {};
    if (in.fail()) return 0;
    if (readToken(in, token, kTokenSize) == nullptr || in.fail()) return 0;
    errno = 0;
    const long value = std::strtol(token, nullptr, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        std::cerr << "ERROR: expected int, got " << token << std::endl;
        in.setstate(std::ios::failbit);
        return 0;
    }
    return static_cast<int>(value);
}
