// Answers typed at the console in reply to the menu prompts. Each read
// leaves the input ready for the next prompt: the rest of the answer's line
// is discarded, and a failed read also clears the stream's failed state, so
// one typo does not spoil every later prompt. At the end of the input every
// read simply fails again; nothing retries.
#pragma once

#include <array>
#include <iosfwd>

#include "model/settings.h"

using PathField = std::array<char, RenderOptions::kPathCapacity>;

// The rest of the current line (its line end dropped) into field. A line of
// kPathCapacity characters or more is refused. On failure field is empty.
bool readLineAnswer(std::istream& in, PathField& field);

// One whitespace-delimited word into field, leading white space skipped. A
// word of kPathCapacity characters or more is refused. On failure field is
// empty.
bool readWordAnswer(std::istream& in, PathField& field);

// Formatted extraction of one number; value is changed only on success.
bool readNumberAnswer(std::istream& in, int& value);
bool readNumberAnswer(std::istream& in, double& value);
// Two integers typed on one line.
bool readNumberAnswer(std::istream& in, int& first, int& second);
bool readNumberAnswer(std::istream& in, double& first, double& second);

// A name typed with a leading double quote loses its quotes: the name is
// the text up to the next double quote, or to the end when there is none.
// A name without a leading quote is kept whole, blanks included.
void unquoteName(PathField& field);
