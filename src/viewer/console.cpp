#include "viewer/console.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iomanip>
#include <istream>
#include <limits>

namespace {

// Leaves the stream at the start of the next line and, after a failed read,
// usable again. At the end of the input this stops at once.
void finishAnswer(std::istream& in) {
    in.clear();
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
}

bool refuse(std::istream& in, PathField& field) {
    field.fill('\0');
    finishAnswer(in);
    return false;
}

}  // namespace

bool readLineAnswer(std::istream& in, PathField& field) {
    PathField line{};
    // getline fails when the line does not fit: kPathCapacity - 1 characters
    // are stored and the next one is not the line end. It consumes the line
    // end of a line that fits, so nothing more is discarded then.
    in.getline(line.data(), static_cast<std::streamsize>(line.size()));
    if (in.fail()) return refuse(in, field);
    field = line;
    return true;
}

bool readWordAnswer(std::istream& in, PathField& field) {
    PathField word{};
    in >> std::setw(static_cast<int>(word.size())) >> word.data();
    if (in.fail()) return refuse(in, field);
    // The width stops the read one short of the field's size; a word that
    // goes on behind that is too long to keep.
    const std::istream::int_type next = in.peek();
    if (next != std::istream::traits_type::eof() && !std::isspace(next)) return refuse(in, field);
    field = word;
    finishAnswer(in);
    return true;
}

bool readNumberAnswer(std::istream& in, int& value) {
    int answer = 0;
    const bool ok = static_cast<bool>(in >> answer);
    finishAnswer(in);
    if (ok) value = answer;
    return ok;
}

bool readNumberAnswer(std::istream& in, double& value) {
    double answer = 0.0;
    const bool ok = static_cast<bool>(in >> answer);
    finishAnswer(in);
    if (ok) value = answer;
    return ok;
}

namespace {

// Two numbers of one answer line; both are stored only when both were read.
template <typename Number>
bool readTwoNumbers(std::istream& in, Number& first, Number& second) {
    Number a{};
    Number b{};
    const bool ok = static_cast<bool>(in >> a >> b);
    finishAnswer(in);
    if (ok) {
        first = a;
        second = b;
    }
    return ok;
}

}  // namespace

bool readNumberAnswer(std::istream& in, int& first, int& second) { return readTwoNumbers(in, first, second); }

bool readNumberAnswer(std::istream& in, double& first, double& second) { return readTwoNumbers(in, first, second); }

void unquoteName(PathField& field) {
    if (field[0] != '"') return;
    const std::size_t length = std::strlen(field.data());
    const char* closing = std::strchr(field.data() + 1, '"');
    const std::size_t nameLength = closing ? static_cast<std::size_t>(closing - field.data()) - 1 : length - 1;
    std::memmove(field.data(), field.data() + 1, nameLength);
    std::fill(field.begin() + static_cast<std::ptrdiff_t>(nameLength), field.end(), '\0');
}
