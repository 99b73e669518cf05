#include "platform/clock.h"

#include <QDateTime>
#include <QRegularExpression>

using namespace Qt::StringLiterals;
using namespace std::chrono;

Timestamp SystemClock::now() const
{
    return time_point_cast<microseconds>(system_clock::now());
}

QString toLocalIsoText(Timestamp moment)
{
    const auto wholeMs = floor<milliseconds>(moment);
    const auto extraUs = (moment - wholeMs).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(wholeMs.time_since_epoch().count(), Qt::LocalTime);
    QString text = local.toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
    if (extraUs != 0)
        text += u"%1"_s.arg(int(extraUs), 3, 10, QChar(u'0'));
    return text;
}

std::optional<Timestamp> fromLocalIsoText(const QString &text)
{
    static const QRegularExpression form(
        uR"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})\.(\d{3})(\d{3})?$)"_s);
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&](int group) { return match.capturedView(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6), number(7));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime local(date, time, Qt::LocalTime);
    if (!local.isValid())
        return std::nullopt;
    const int extraUs = match.hasCaptured(8) ? number(8) : 0;
    return Timestamp(milliseconds(local.toMSecsSinceEpoch()) + microseconds(extraUs));
}
