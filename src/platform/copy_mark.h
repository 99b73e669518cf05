#pragma once

#include "platform/copy_across_volumes_private.h"

#include <QByteArray>
#include <QString>

// The mark a copy carries from its final rename until its original is
// removed: the original's path and identity, so that only that very file is
// ever taken for the other half of the move, and a code that only this
// user's runs can make, so that no other user can forge it.
namespace copy_mark {

// The mark of a copy of the file at `original`, as it is now (`identity`);
// empty when this user's secret can be neither read nor made.
QByteArray of(const QString &original, const volume_copy::Identity &identity);
// Whether `mark` is that of a copy of the file at `original` as it is now.
bool says(const QByteArray &mark, const QString &original, const volume_copy::Identity &identity);

} // namespace copy_mark
