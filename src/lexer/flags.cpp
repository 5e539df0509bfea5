// The flag-list parser shared by every directive that takes flags.
#include "lexer/flags.h"

#include <cstring>
#include <istream>
#include <string>
#include <vector>

#include "lexer/report.h"
#include "lexer/tokens.h"

// Marks the stream as failed as well as returning -1, so an error path can end in a single return
// and later reads from the stream fail too.
static int fail(std::istream& in) {
    in.setstate(std::ios::failbit);
    return -1;
}

int parseFlags(std::istream& in, FlagSpec* table, int& flagCount) {
    // An empty table consumes nothing from the stream, not even a closing "--".
    if (flagCount == 0) return 0;
    const int n = flagCount;
    flagCount = 0;
    // Which flags were given: on the stack for the tables of the directives,
    // which are short.
    constexpr int kShortTable = 32;
    char seenShort[kShortTable] = {};
    std::vector<char> seenLong(n > kShortTable ? static_cast<std::size_t>(n) : 0, 0);
    // Indexed by table position, like the table itself, whichever of the two buffers backs it.
    char* const seen = n > kShortTable ? seenLong.data() : seenShort;
    bool endSeen = false;
    char token[kTokenSize];

    // A value that fails the stream also ends the loop; the checks after it still run, and the
    // result can then be 0 with the stream failed.
    while (!in.fail() && !endSeen) {
        readToken(in, token, kTokenSize);
        if (token[0] == '\0') {
            report::error(report::here(), "couldn't read next token");
            return fail(in);
        }

        int match = -1;
        for (int i = 0; i < n; ++i) {
            if (std::strcmp(table[i].flag, token) == 0) {
                match = i;
                break;
            }
        }
        // The table is searched first, so only unmatched tokens are judged by their dashes. An
        // unknown flag is skipped alone: in "-q 5" with no "-q" entry, "-q" gives a warning, then
        // "5" is rejected as an unexpected symbol.
        if (match < 0) {
            if (token[0] == '-' && token[1] == '-') {
                endSeen = true;
            } else if (token[0] == '-') {
                report::warning(report::here(), "ignoring unrecognized flag: ", token);
            } else {
                report::error(report::here(), "unexpected symbol: ", token);
                return fail(in);
            }
            continue;
        }
        // Tested before the value is read, so the value stored by the first occurrence stays as it
        // was.
        if (seen[match]) {
            report::error(report::here(), "duplicate flag: ", token);
            return fail(in);
        }
        seen[match] = true;

        FlagSpec& entry = table[match];
        switch (entry.type) {
        case FLAG_STRING: {
            // The value overwrites the flag's text in token, which is why the messages from here
            // on take the flag from entry.flag.
            readToken(in, token, kTokenSize);
            char* dest = static_cast<char*>(entry.value);
            const std::size_t capacity = entry.size > 0 ? static_cast<std::size_t>(entry.size) : 0;
            // The capacity includes the terminating zero: a size of 8 takes 7 characters. A size
            // of 0 or less becomes capacity 0, which copyName refuses without writing.
            if (!copyName(dest, capacity, token)) {
                // A cut-off name would silently refer to something else.
                copyName(dest, capacity, "");
                report::error(report::here(), "value of flag ", entry.flag, " longer than ",
                              (entry.size > 0 ? entry.size - 1 : 0), " characters: ", token);
                return fail(in);
            }
            break;
        }
        case FLAG_NAME: {
            readToken(in, token, kTokenSize);
            std::string& dest = *static_cast<std::string*>(entry.value);
            const std::size_t capacity = entry.size > 0 ? static_cast<std::size_t>(entry.size) : 0;
            const std::size_t length = std::strlen(token);
            // Equality is already too long, which keeps the limit the same as for FLAG_STRING
            // although a std::string needs no room for a terminator.
            if (length >= capacity) {
                dest.clear();
                report::error(report::here(), "value of flag ", entry.flag, " longer than ",
                              (entry.size > 0 ? entry.size - 1 : 0), " characters: ", token);
                return fail(in);
            }
            dest = token;
            break;
        }
        case FLAG_INT:
            *static_cast<int*>(entry.value) = readInt(in);
            break;
        case FLAG_DOUBLE:
            *static_cast<double*>(entry.value) = readDouble(in);
            break;
        case FLAG_BOOL:
            *static_cast<bool*>(entry.value) = true;
            break;
        default:
            report::error(report::here(), "invalid flag type: ", entry.type);
            return fail(in);
        }

        // Catches a string or name flag whose value came back empty. For the other types token
        // still holds the flag's own text, so they pass.
        if (token[0] == '\0') {
            report::error(report::here(), "couldn't read next token");
            return fail(in);
        }
        // Reached only after the value is stored, so after an error flagCount tells how many flags
        // were completed before it.
        ++flagCount;
    }

    if (!endSeen) report::warning(report::here(), "-- never reached");

    // Only the first missing flag in table order is reported.
    for (int i = 0; i < n; ++i) {
        if (table[i].required && !seen[i]) {
            report::error(report::here(), "missing required flag: ", table[i].flag);
            return fail(in);
        }
    }
    return 0;
}
