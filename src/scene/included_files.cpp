/*
 * Keeps scenes by canonical path and adds nodes and bytes to two running totals; whichever total
 * passes its budget first sets one shared flag, and from then on both counters refuse without a
 * further message.
 */
#include "scene/included_files.h"

#include <istream>

#include "lexer/report.h"
#include "scene/ray_file.h"

std::shared_ptr<RayFile> IncludedFiles::find(const std::string& path) const {
    const auto it = scenes_.find(path);
    // An entry whose scene has been released locks to null, just like an unknown path; the caller
    // then reads the file again and add() overwrites the entry.
    return it == scenes_.end() ? nullptr : it->second.lock();
}

void IncludedFiles::add(const std::string& path, const std::shared_ptr<RayFile>& scene) { scenes_[path] = scene; }

void IncludedFiles::remove(const std::string& path) { scenes_.erase(path); }

bool IncludedFiles::countNode(const std::string& path) {
    if (overBudget_) return false;
    if (++nodesRead_ <= nodeBudget_) return true;
    overBudget_ = true;
    report::error(report::here(), "RayFile: included rayfiles hold more than ", nodeBudget_,
                  " nodes; include refused: ", path);
    return false;
}

bool IncludedFiles::allow(std::size_t bytes, const std::string& path) {
    if (overBudget_) return false;
    // Added before the comparison: with a budget of 100, reads of 60 and 40 pass and one more byte
    // is refused.
    bytesRead_ += static_cast<std::int64_t>(bytes);
    if (bytesRead_ <= byteBudget_) return true;
    overBudget_ = true;
    report::error(report::here(), "RayFile: included rayfiles hold more than ", byteBudget_,
                  " bytes; include refused: ", path);
    return false;
}
