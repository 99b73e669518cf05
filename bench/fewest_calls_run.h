#pragma once

#ifndef __linux__
#error "Linux only: the benchmark is built on Linux alone (see the top-level CMakeLists.txt)"
#endif

#include "relative_floor_run.h"

// The third floor: the fewest calls that can do the work. The scan is the
// folder-relative floor's (one listing, one size question per file); the
// sort makes one no-replace rename per file and one folder creation per
// category, by whole path (a change must land where its record says, even
// if a folder was moved meanwhile), and reads the answer instead of asking
// first; the unsort makes one rename per file by whole path, then its scan.
class FewestCallsRun final : public RelativeFloorRun
{
public:
    using RelativeFloorRun::RelativeFloorRun;

    double sort() override;
    double unsort() override;

private:
    // `m_folder` + '/' + the category folder + '/' + `name`, in `path`.
    void categoryPath(std::size_t category, const std::string &name, std::string &path) const;
    void folderPath(const std::string &name, std::string &path) const;
};
