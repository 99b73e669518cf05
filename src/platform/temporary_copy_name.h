#pragma once

#include <QString>
#include <QStringView>

// A copy is written under a temporary name in its target folder and renamed to
// its real name only once it is complete, so that a copy cut short (a crash,
// a power cut) never leaves a truncated file under a name the user would take
// for a real file. The name is hidden (a leading dot; on Windows the hidden
// attribute as well) and follows one fixed pattern, ".varnel-copy-" then 16
// lower-case hex digits then ".tmp", so that a scan can leave such files out
// and a later run can clear leftovers without ever touching any other file.

// A new name of that pattern, random.
QString newTemporaryCopyName();
// Whether `name` (a file name, not a path) follows exactly that pattern.
bool isTemporaryCopyName(QStringView name);
