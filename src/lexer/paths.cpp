#include "lexer/paths.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

bool joinPath(char* dest, std::size_t capacity, const char* directory, const char* name) {
    if (capacity == 0) return false;
    std::string_view dir = (directory == nullptr || directory[0] == '\0') ? "." : directory;
    std::string_view file = name == nullptr ? "" : name;

    // "./x" names the same file as "x"; drop such leading parts (and the
    // extra slashes of ".//x").
    while (file.size() >= 2 && file[0] == '.' && file[1] == '/') {
        file.remove_prefix(2);
        while (!file.empty() && file[0] == '/') file.remove_prefix(1);
    }
    if (file == ".") file = "";

    std::string_view first;
    std::string_view separator;
    std::string_view second;
    if (!file.empty() && file[0] == '/') {
        first = file;  // an absolute name does not depend on the directory
    } else if (file.empty()) {
        first = dir;
    } else {
        first = dir;
        separator = dir.back() == '/' ? "" : "/";
        second = file;
    }

    // Built apart from dest first, so dest may be one of the inputs.
    std::string joined;
    joined.reserve(first.size() + separator.size() + second.size());
    joined.append(first).append(separator).append(second);
    if (joined.size() >= capacity) {
        std::memset(dest, 0, capacity);
        return false;
    }
    std::memcpy(dest, joined.data(), joined.size());
    std::memset(dest + joined.size(), 0, capacity - joined.size());
    return true;
}

std::string canonicalPath(const std::string& path) {
    if (path.empty()) return path;
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

std::string fileIdentity(const std::string& path) {
    struct stat info {};
    if (!path.empty() && ::stat(path.c_str(), &info) == 0)
        return "file " + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    return "path " + canonicalPath(path);
}

bool savedPath(char* dest, std::size_t capacity, const char* directory, const char* name) {
    if (!joinPath(dest, capacity, directory, name)) return false;
    char resolved[PATH_MAX];
    if (realpath(dest, resolved) != nullptr && std::strlen(resolved) < capacity) {
        std::memset(dest, 0, capacity);
        std::memcpy(dest, resolved, std::strlen(resolved));
    }
    return true;
}
