// The flag-list parser shared by every directive that takes flags.
#include "lexer/flags.h"

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "lexer/tokens.h"

// Leaves the stream failed as well as returning -1, so formatted reads after a rejected list fail
// too.
static int fail(std::istream& in) {
    in.setstate(std::ios::failbit);
    return -1;
}

int parseFlags(std::istream& in, FlagSpec* table, int& flagCount) {
    // An empty table returns before any token is read, so a "--" in the input stays there.
    if (flagCount == 0) return 0;
    const int n = flagCount;
    // On entry flagCount is the table's size, kept in n; from here it counts the flags accepted,
    // and after an error it holds those stored before it.
    flagCount = 0;
    // Which flags were given: on the stack for the tables of the directives,
    // which are short.
    constexpr int kShortTable = 32;
    char seenShort[kShortTable] = {};
    std::vector<char> seenLong(n > kShortTable ? static_cast<std::size_t>(n) : 0, 0);
    char* const seen = n > kShortTable ? seenLong.data() : seenShort;
    bool endSeen = false;
    char token[kTokenSize];

    while (!in.fail() && !endSeen) {
        readToken(in, token, kTokenSize);
        if (token[0] == '\0') {
            std::cerr << "ERROR: couldn't read next token" << std::endl;
            return fail(in);
        }

        int match = -1;
        for (int i = 0; i < n; ++i) {
            if (std::strcmp(table[i].flag, token) == 0) {
                match = i;
                break;
            }
        }
        // Only the unknown flag itself is skipped, not a value after it: with "-foo 3" and no -foo
        // in the table, the first token gives a warning and then "3" is an unexpected symbol,
        // which fails.
        if (match < 0) {
            if (token[0] == '-' && token[1] == '-') {
                endSeen = true;
            } else if (token[0] == '-') {
                std::cerr << "WARNING: ignoring unrecognized flag: " << token << std::endl;
            } else {
                std::cerr << "ERROR: unexpected symbol: " << token << std::endl;
                return fail(in);
            }
            continue;
        }
        // Tested before the value is read, so the first value given stays in place.
        if (seen[match]) {
            std::cerr << "ERROR: duplicate flag: " << token << std::endl;
            return fail(in);
        }
        seen[match] = true;

        FlagSpec& entry = table[match];
        switch (entry.type) {
        case FLAG_STRING: {
            readToken(in, token, kTokenSize);
            char* dest = static_cast<char*>(entry.value);
            const std::size_t capacity = entry.size > 0 ? static_cast<std::size_t>(entry.size) : 0;
            if (!copyName(dest, capacity, token)) {
                // A cut-off name would silently refer to something else.
                copyName(dest, capacity, "");
                std::cerr << "ERROR: value of flag " << entry.flag << " longer than "
                          << (entry.size > 0 ? entry.size - 1 : 0) << " characters: " << token << std::endl;
                return fail(in);
            }
            break;
        }
        case FLAG_NAME: {
            readToken(in, token, kTokenSize);
            std::string& dest = *static_cast<std::string*>(entry.value);
            const std::size_t capacity = entry.size > 0 ? static_cast<std::size_t>(entry.size) : 0;
            const std::size_t length = std::strlen(token);
            // The size counts a terminating zero, as for FLAG_STRING: size 8 takes 7 characters
            // and refuses 8, and a size of 0 or less refuses even an empty value.
            if (length >= capacity) {
                dest.clear();
                std::cerr << "ERROR: value of flag " << entry.flag << " longer than "
                          << (entry.size > 0 ? entry.size - 1 : 0) << " characters: " << token << std::endl;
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
            std::cerr << "ERROR: invalid flag type: " << entry.type << std::endl;
            return fail(in);
        }

        // Catches a string flag with no value after it. For the number and bool types token still
        // holds the flag's own name, so this test passes.
        if (token[0] == '\0') {
            std::cerr << "ERROR: couldn't read next token" << std::endl;
            return fail(in);
        }
        ++flagCount;
    }

    // A list cut short without "--" is only a warning; the check for required flags still decides
    // the result.
    if (!endSeen) std::cerr << "WARNING: -- never reached" << std::endl;

    // Has to wait until the whole list is read, because flags come in any order. An optional flag
    // that was not given leaves its destination untouched, so callers can put defaults there
    // beforehand.
    for (int i = 0; i < n; ++i) {
        if (table[i].required && !seen[i]) {
            std::cerr << "ERROR: missing required flag: " << table[i].flag << std::endl;
            return fail(in);
        }
    }
    return 0;
}
