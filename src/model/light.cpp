/*
 * Parses and writes the opening line that light directives share, with the size flag's spelling
 * supplied by the caller.
 */
#include "model/light.h"

#include <array>
#include <ostream>

#include "lexer/flags.h"

int Light::parseLightFlags(std::istream& in, const char* sizeFlag, double& size) {
    std::array<FlagSpec, 2> flags{{{"-n", FLAG_STRING, false, kNameSize, name_.data()},
                                   {sizeFlag, FLAG_DOUBLE, false, static_cast<int>(sizeof(double)), &size}}};
    int count = static_cast<int>(flags.size());
    return parseFlags(in, flags.data(), count);
}

std::ostream& Light::writeHead(std::ostream& out, const char* keyword, const char* sizeFlag,
                                double size) const {
    out << '#' << keyword;
    // name_ starts zero-filled, so a light that was given no name has NUL here and gets no -n.
    if (name_[0] != '\0') out << " -n " << name_.data();
    if (size != 0.0) out << ' ' << sizeFlag << ' ' << size;
    return out << " --\n";
}
