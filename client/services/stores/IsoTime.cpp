/*
 * Converts between ISO 8601 texts and milliseconds since the epoch. parseMs reads the fixed-width
 * date and time by position, then walks through an optional fraction and zone; only a text whose
 * first 19 characters don't fit that layout is handed to QDateTime. Instant::fromMs keeps the
 * number it was given beside the text it formats, so nothing is parsed again.
 */
#include "IsoTime.h"

#include <QDateTime>

namespace {
// Days since 1970-01-01 of a civil date (proleptic Gregorian).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Years run from March here, so the leap day falls at a year's end. 2026-01-02 becomes year
    // 2025, era 5, yoe 25, doy 307 and doe 9438, which gives 20455.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

bool digits(QStringView s, qsizetype at, int count, int &out)
{
    if (at + count > s.size())
        return false;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = s[at + i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
    }
    out = v;
    return true;
}
} // namespace

qint64 IsoTime::parseMs(QStringView s)
{
    int y, mo, d, h, mi, se;
    if (s.size() < 19 || !digits(s, 0, 4, y) || s[4] != u'-' || !digits(s, 5, 2, mo) || s[7] != u'-'
        || !digits(s, 8, 2, d) || (s[10] != u'T' && s[10] != u' ') || !digits(s, 11, 2, h) || s[13] != u':'
        || !digits(s, 14, 2, mi) || s[16] != u':' || !digits(s, 17, 2, se)) {
        const QDateTime dt = QDateTime::fromString(s.toString(), Qt::ISODateWithMs);
        return dt.isValid() ? dt.toMSecsSinceEpoch() : Invalid;
    }
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60)
        return Invalid;
    qsizetype i = 19;
    int ms = 0;
    if (i < s.size() && (s[i] == u'.' || s[i] == u',')) {
        ++i;
        int scale = 100, n = 0;
        // Digits weigh 100, 10, 1 and then 0, so ".5" is 500 ms and ".6789" is cut to 678.
        while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
            ms += (s[i].unicode() - u'0') * scale;
            scale /= 10;
            ++i;
            ++n;
        }
        if (n == 0)
            return Invalid;
    }
    qint64 offsetMin = 0;
    if (i < s.size()) {
        if (s[i] == u'Z' || s[i] == u'z') {
            ++i;
        } else if (s[i] == u'+' || s[i] == u'-') {
            const int sign = s[i] == u'-' ? -1 : 1;
            int oh, om = 0;
            if (!digits(s, i + 1, 2, oh))
                return Invalid;
            i += 3;
            if (i < s.size() && s[i] == u':')
                ++i;
            // The minutes of an offset may be left out: "+01" counts as 60 minutes. A text without
            // a zone keeps offset 0 and is read as UTC.
            if (i < s.size() && !digits(s, i, 2, om))
                return Invalid;
            if (i < s.size())
                i += 2;
            offsetMin = sign * (oh * 60 + om);
        }
    }
    // Anything left after the zone makes the whole text unreadable.
    if (i != s.size())
        return Invalid;
    const qint64 days = daysFromCivil(y, unsigned(mo), unsigned(d));
    return ((days * 24 + h) * 60 + mi - offsetMin) * 60000 + qint64(se) * 1000 + ms;
}

QString IsoTime::nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

Instant Instant::fromMs(qint64 ms)
{
    Instant at;
    at.m_text = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
    at.m_ms = ms;
    return at;
}
