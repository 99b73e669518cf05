#include "platform/copy_mark.h"

namespace copy_mark {

QByteArray of(const QString &original, const volume_copy::Identity &identity)
{
    return "1 " + QByteArray::number(identity.fileNumber) + ' ' + QByteArray::number(identity.length) + ' '
        + QByteArray::number(identity.writtenAt) + ' ' + QByteArray::number(identity.changedAt) + ' '
        + original.toUtf8();
}

bool says(const QByteArray &mark, const QString &original, const volume_copy::Identity &identity)
{
    return !mark.isEmpty() && mark == of(original, identity);
}

} // namespace copy_mark
