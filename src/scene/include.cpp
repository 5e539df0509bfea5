// "#rayfile_include": reads another ray file as a scene of its own, kept in
// this scene's table of included scenes under its -n name.
#include <array>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "lexer/flags.h"
#include "lexer/paths.h"
#include "lexer/report.h"
#include "scene/group.h"
#include "scene/included_files.h"
#include "lexer/reading.h"
#include "lexer/source_file.h"
#include "scene/ray_file.h"

namespace {

// Deeper nesting than this is refused even when the paths differ, so a loop
// that no path comparison catches still ends.
constexpr std::size_t kMaxIncludeDepth = 64;

// The files being read right now, outermost first: the scene that started
// the includes (its path may be empty when it was read from a stream without
// a file), then every included file whose reading has not finished.
std::vector<std::string>& includeChain() {
    static std::vector<std::string> chain;
    return chain;
}

// Holds one entry of the chain for as long as the file is being read.
class ChainEntry {
public:
    explicit ChainEntry(std::string path) { includeChain().push_back(std::move(path)); }
    ~ChainEntry() { includeChain().pop_back(); }
    ChainEntry(const ChainEntry&) = delete;
    ChainEntry& operator=(const ChainEntry&) = delete;
};

}  // namespace

int RayFile::linkPlaced() {
    const int depth = Group::linkDepth();
    if (placedLinked_ && depth <= placedLinkDepth_) return Group::addPlacedNodes(placedNodes_) ? 0 : -1;
    // A tree that failed to link has said why. From as deep or deeper it
    // fails again, so it is not walked again: each level of includes above
    // it would repeat the messages, and every instance of it as well.
    if (linkFailed_ && depth >= failedLinkDepth_) {
        Group::failAgain(failedLinkRefused_);
        return -1;
    }
    const std::int64_t before = Group::placedNodes();
    const int result = root_->makeLinks(*this);
    placedLinked_ = result == 0;
    if (placedLinked_) {
        placedLinkDepth_ = depth;
        placedNodes_ = Group::placedNodes() - before;
    } else {
        noteLinkFailure(depth);
    }
    return result;
}

void RayFile::noteLinkFailure(int depth) {
    if (linkFailed_ && failedLinkDepth_ <= depth) return;
    linkFailed_ = true;
    failedLinkDepth_ = depth;
    failedLinkRefused_ = Group::linkRefused();
}

bool RayFile::countNode() {
    if (!included_ || !includedFiles_) return true;
    return includedFiles_->countNode(includeChain().empty() ? std::string(fileName()) : includeChain().back());
}

std::istream& RayFile::include(std::istream& in) {
    const SourcePlace directive = currentPlace();  // "#rayfile_include", for the included file's messages
    auto scene = std::make_shared<RayFile>();
    FlagSpec table[] = {{"-n", FLAG_STRING, true, kNameSize, scene->name_.data()},
                        {"-f", FLAG_STRING, true, kPathSize, scene->fileName_.data()}};
    int flagCount = 2;
    if (parseFlags(in, table, flagCount) == -1) {
        report::error(report::here(), "RayFile : flag parsing failed!");
        return in;
    }

    RayFile& included = *scene;
    const std::string key(included.name());
    rayFiles_[key] = scene;

    // The included file's directory is this scene's directory (or "." when it
    // has none) joined with the directory part of the -f path.
    const std::string requested(included.fileName());
    if (included.splitPath(directory()) != 0) {
        report::error(report::here(), "RayFile: couldn't include rayfile ", included.name(), " : ", requested);
        in.setstate(std::ios::failbit);
        return in;
    }
    std::array<char, kPathSize> path{};
    if (!joinPath(path, included.directory(), included.fileName())) {
        report::error(report::here(), "RayFile: path of included rayfile ", included.name(), " longer than ",
                      (kPathSize - 1), " characters: ", included.directory(), "/", included.fileName());
        in.setstate(std::ios::failbit);
        return in;
    }

    // The message names the path that was tried, directory and all, so the
    // reader sees where the file was looked for. Only a regular file is
    // read: a directory, a pipe or a device would fail, wait or never end.
    // A file that does not open (missing, no permission) or opens but cannot
    // be read (/proc/self/mem) gives the system's reason on a line of its
    // own, as the scene named by -s does.
    SourceFile file;
    std::string reason;
    if (!file.open(path.data(), SourceKind::Regular, reason, "included scene")) {
        if (file.failure() == SourceFile::Failure::NotRegular) {
            report::error(report::here(), "RayFile: included rayfile ", included.name(), " : ", path.data(),
                          " is not a regular file");
        } else {
            report::error(report::here(), "RayFile: couldn't open included rayfile ", included.name(), " : ",
                          path.data(), report::Reason{reason});
        }
        in.setstate(std::ios::failbit);
        return in;
    }

    // The outermost scene starts the chain with its own file.
    std::unique_ptr<ChainEntry> outermost;
    if (includeChain().empty()) {
        std::array<char, kPathSize> ownPath{};
        const bool known = fileName_[0] != '\0' &&
                           (directory_[0] == '\0' ? copyName(ownPath.data(), ownPath.size(), fileName())
                                                  : joinPath(ownPath, directory(), fileName()));
        outermost = std::make_unique<ChainEntry>(known ? canonicalPath(ownPath.data()) : std::string());
    }

    const std::string canonical = canonicalPath(path.data());
    for (const std::string& open : includeChain()) {
        if (open == canonical) {
            report::error(report::here(), "RayFile: cyclic include of rayfile ", included.name(), " : ", path.data());
            in.setstate(std::ios::failbit);
            return in;
        }
    }
    if (includeChain().size() > kMaxIncludeDepth) {
        report::error(report::here(), "RayFile: includes nested more than ", kMaxIncludeDepth, " deep at rayfile ",
                      included.name(), " : ", path.data());
        in.setstate(std::ios::failbit);
        return in;
    }

    // A file read already for this outermost scene is placed again, not read
    // again: includes that name one file many times, or files that include
    // the next one twice over, would otherwise read it once per path through
    // the includes, exponentially often.
    if (!includedFiles_) includedFiles_ = std::make_shared<IncludedFiles>(includedNodeBudget_, includedByteBudget_);
    if (std::shared_ptr<RayFile> known = includedFiles_->find(canonical)) {
        rayFiles_[key] = std::move(known);
        return in;
    }
    included.includedFiles_ = includedFiles_;
    included.images_ = images_;
    included.meshes_ = meshes_;
    included.included_ = true;
    includedFiles_->add(canonical, scene);

    // The included scene reads and links itself with its own messages; how
    // that went does not stop this scene's reading, unless reading has to
    // stop altogether (a budget is spent or memory ran out): then the
    // include is refused and this scene's reading stops too. A file whose
    // reading failed is an include that could not be read: this scene's
    // reading stops.
    bool unreadable = false;
    if (file.limit(includedFiles_.get(), canonical)) {
        const ChainEntry entry(canonical);
        const SourceReading reading(file.stream(), path.data(), directive);
        included.read(file.stream());
        unreadable = file.stream().bad();
    }
    if (unreadable) in.setstate(std::ios::failbit);
    if (includedFiles_->stopped()) {
        includedFiles_->remove(canonical);
        rayFiles_.erase(key);
        in.setstate(std::ios::failbit);
    }
    return in;
}
