// What every scene read for one outermost scene shares: the included files,
// each read once (by its real path) and placed by every include of it, and
// the budgets of nodes and of bytes read across all included files. Reading
// stops once a budget is spent or memory runs out, and the include being
// read is then refused.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "lexer/source_file.h"

class RayFile;

class IncludedFiles : public ReadAllowance {
public:
    // Nodes (groups, shapes and instances, macro bodies included) that all
    // included files together may hold.
    static constexpr std::int64_t kDefaultNodeBudget = 10000000;
    // Bytes that all included files together may hold (4 GiB).
    static constexpr std::int64_t kDefaultByteBudget = std::int64_t(1) << 32;

    explicit IncludedFiles(std::int64_t nodeBudget = kDefaultNodeBudget, std::int64_t byteBudget = kDefaultByteBudget)
        : nodeBudget_(nodeBudget), byteBudget_(byteBudget) {}

    // The scene read from the file with this real path, or null.
    std::shared_ptr<RayFile> find(const std::string& path) const;
    void add(const std::string& path, const std::shared_ptr<RayFile>& scene);
    void remove(const std::string& path);

    // Counts one node read in an included file (the one named by path).
    // Past the budget it writes one "ERROR: " line naming that file and
    // returns false; reading then stops.
    bool countNode(const std::string& path);
    // Counts bytes read from an included file (the one named by path).
    // Past the budget it writes one "ERROR: " line naming that file and
    // returns false; reading then stops.
    bool allow(std::size_t bytes, const std::string& path) override;
    // Reading ran out of memory; reading then stops.
    void setOutOfMemory() { outOfMemory_ = true; }
    // Whether reading has to stop: a budget is spent or memory ran out.
    bool stopped() const { return overBudget_ || outOfMemory_; }
    bool outOfMemory() const { return outOfMemory_; }
    std::int64_t nodesRead() const { return nodesRead_; }

private:
    // Only weak references: the including scenes own what they include.
    std::map<std::string, std::weak_ptr<RayFile>> scenes_;
    std::int64_t nodeBudget_;
    std::int64_t nodesRead_ = 0;
    std::int64_t byteBudget_;
    std::int64_t bytesRead_ = 0;
    bool overBudget_ = false;
    bool outOfMemory_ = false;
};
