#pragma once

#include <QCoroTask>

// What an automatic pass needs of the state holder: whether a folder is
// chosen and a run is under way, the scan of the folder, how many files it
// planned, and a real sort of them whatever the dry-run option says.
class AutoSortTarget
{
public:
    virtual bool hasSelectedFolder() const = 0;
    // A scan, sort or unsort.
    virtual bool isRunUnderWay() const = 0;
    virtual int previewCount() const = 0;
    virtual bool isDryRun() const = 0;
    virtual void toggleDryRun(bool value) = 0;
    virtual QCoro::Task<> scanFolder() = 0;
    virtual QCoro::Task<> sortFiles() = 0;

protected:
    ~AutoSortTarget() = default;
};
