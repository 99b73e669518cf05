/*
 * Makes and recognises names of one fixed shape: prefix, sixteen lower-case hex digits, suffix.
 */
#include "platform/temporary_copy_name.h"

#include <QRandomGenerator>

namespace {

constexpr QStringView prefix = u".varnel-copy-";
constexpr QStringView suffix = u".tmp";
constexpr qsizetype hexDigits = 16;

bool isLowerHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
}

} // namespace

QString newTemporaryCopyName()
{
    const QString digits = QString::number(QRandomGenerator::global()->generate64(), 16);
    // The number comes without leading zeros: 0xab gives "ab", so fourteen zeros go before it.
    // Otherwise isTemporaryCopyName() would refuse the name for its length.
    return prefix + QString(hexDigits - digits.size(), u'0') + digits + suffix;
}

bool isTemporaryCopyName(QStringView name)
{
    if (name.size() != prefix.size() + hexDigits + suffix.size() || !name.startsWith(prefix) || !name.endsWith(suffix))
        return false;
    const QStringView digits = name.sliced(prefix.size(), hexDigits);
    return std::all_of(digits.begin(), digits.end(), isLowerHexDigit);
}
