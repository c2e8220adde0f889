/*
 * Parses version text with one pattern and orders two versions by number, then by pre-release
 * identifiers. compare() relies on parse() having refused leading zeros.
 */
#include "SemVer.h"

#include <QRegularExpression>
#include <algorithm>

namespace {
bool numeric(const QString &s)
{
    // all_of is true for an empty range, hence the separate test for empty text.
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}
} // namespace

std::optional<SemVer> SemVer::parse(const QString &text)
{
    // At most 18 digits per number, so toULongLong() below cannot overflow. The build part is
    // matched but not captured.
    static const QRegularExpression form(QStringLiteral(
        R"(^(0|[1-9]\d{0,17})\.(0|[1-9]\d{0,17})\.(0|[1-9]\d{0,17})(?:-([0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?(?:\+[0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*)?$)"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    SemVer v;
    v.major = m.captured(1).toULongLong();
    v.minor = m.captured(2).toULongLong();
    v.patch = m.captured(3).toULongLong();
    if (m.hasCaptured(4) && !m.captured(4).isEmpty()) {
        v.pre = m.captured(4).split(u'.');
        for (const QString &id : v.pre)
            if (numeric(id) && id.size() > 1 && id.startsWith(u'0'))
                return std::nullopt; // leading zeros are not allowed in numbers
    }
    return v;
}

int SemVer::compare(const SemVer &a, const SemVer &b)
{
    if (a.major != b.major)
        return a.major < b.major ? -1 : 1;
    if (a.minor != b.minor)
        return a.minor < b.minor ? -1 : 1;
    if (a.patch != b.patch)
        return a.patch < b.patch ? -1 : 1;
    // A version without a pre-release part is the higher one: 1.0.0 against 1.0.0-rc.1 gives 1.
    if (a.pre.isEmpty() || b.pre.isEmpty())
        return a.pre.isEmpty() == b.pre.isEmpty() ? 0 : (a.pre.isEmpty() ? 1 : -1);
    for (qsizetype i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i) {
        const QString &x = a.pre[i];
        const QString &y = b.pre[i];
        const bool nx = numeric(x), ny = numeric(y);
        if (nx && ny) {
            // Without leading zeros the longer number is larger, so "9" comes before "10" without
            // conversion; equal lengths compare as text.
            if (x.size() != y.size())
                return x.size() < y.size() ? -1 : 1;
        } else if (nx != ny) {
            return nx ? -1 : 1; // numbers come before names
        }
        if (const int c = QString::compare(x, y); c != 0)
            return c < 0 ? -1 : 1;
    }
    // All shared identifiers are equal: alpha comes before alpha.1.
    return a.pre.size() == b.pre.size() ? 0 : (a.pre.size() < b.pre.size() ? -1 : 1);
}
