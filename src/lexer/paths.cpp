/*
 * Builds path strings and matches them against the file system, keeping no state between calls.
 * Joining a directory and a name is pure text work; saving goes one step further and resolves the
 * joined path where it can. Identity prefers what the system says about an existing file and falls
 * back on the resolved or plain spelling. References from scene files are first normalised, then
 * looked up part by part without regard to case. Relative paths depend on the current directory,
 * and answers hold only for the moment of the call.
 */
#include "lexer/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Returns false with dest zero-filled when the result does not fit. For example "scenes" and
// ".//a.txt" give "scenes/a.txt", 12 characters, so capacity must be at least 13.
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
    // A name that comes down to nothing means the directory itself.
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
        // dir is never empty here, since an empty directory became ".", so back() is valid.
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
    // Given a null buffer, realpath allocates the result with malloc, so it must be released with
    // free. It fails for a file that does not exist, and the path then comes back unchanged.
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

// Two spellings, symbolic links or hard links of one existing file share device and inode and so
// compare equal. The "file " and "path " prefixes keep the two kinds of answer from being mistaken
// for each other.
std::string fileIdentity(const std::string& path) {
    struct stat info {};
    if (!path.empty() && ::stat(path.c_str(), &info) == 0)
        return "file " + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    return "path " + canonicalPath(path);
}

bool savedPath(char* dest, std::size_t capacity, const char* directory, const char* name) {
    if (!joinPath(dest, capacity, directory, name)) return false;
    char resolved[PATH_MAX];
    // A resolved path that is unavailable or too long is no failure: dest keeps the joined path,
    // as for a file not yet created.
    if (realpath(dest, resolved) != nullptr && std::strlen(resolved) < capacity) {
        std::memset(dest, 0, capacity);
        std::memcpy(dest, resolved, std::strlen(resolved));
    }
    return true;
}

namespace {

bool sameIgnoringCase(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    // tolower is undefined for negative values other than EOF, hence the casts to unsigned char.
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

// An exact path wins at once. Otherwise "Maps/WOOD.png" with only "maps/wood.png" on disk grows
// found from "" to "maps/" to "maps/wood.png". An empty result means nothing matched.
std::string findIgnoringCase(const std::string& path) {
    if (path.empty()) return std::string();
    if (exists(path)) return path;
    // Walks the parts from the start, each matched in the directory found so far.
    std::string found = path[0] == '/' ? "/" : "";
    std::size_t at = path[0] == '/' ? 1 : 0;
    while (at < path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(at, end - at);
        at = end + 1;
        if (part.empty()) continue;
        const std::string exact = found + part;
        if (part == "." || part == ".." || exists(exact)) {
            // at is one past the slash, or size + 1 after the last part, so the slash is added
            // only where path had one: in "a/b" after "a" (2 <= 3), not after "b" (4 > 3).
            found = exact + (at <= path.size() ? "/" : "");
            continue;
        }
        DIR* dir = ::opendir(found.empty() ? "." : found.c_str());
        if (dir == nullptr) return std::string();
        std::vector<std::string> matches;
        while (const dirent* entry = ::readdir(dir))
            if (sameIgnoringCase(part, entry->d_name)) matches.emplace_back(entry->d_name);
        ::closedir(dir);
        if (matches.empty()) return std::string();
        // readdir gives no fixed order; sorting makes the choice repeatable when several names
        // differ only in case.
        std::sort(matches.begin(), matches.end());
        found += matches.front() + (at <= path.size() ? "/" : "");
    }
    if (!found.empty() && found.back() == '/' && path.back() != '/') found.pop_back();
    // A listed name can still be a dangling link, which stat rejects.
    return exists(found) ? found : std::string();
}

// "a.txt" gives ".", "/a.txt" gives "/", and "x/a.txt" gives "x".
std::string directoryOfFile(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// wanted is filled in even when nothing is found, so the caller can still tell which path was
// sought. With directory "scenes", the name ".\Tex\a.png" makes it "scenes/Tex/a.png".
std::string findReferencedFile(const std::string& directory, std::string name, std::string& wanted) {
    std::replace(name.begin(), name.end(), '\\', '/');
    while (name.size() >= 2 && name[0] == '.' && name[1] == '/') name.erase(0, 2);
    wanted = name.empty() || name[0] == '/' ? name : directory + "/" + name;
    return findIgnoringCase(wanted);
}
