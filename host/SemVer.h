#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Semantic versions (MAJOR.MINOR.PATCH, optional pre-release and build parts),
// compared by precedence: a pre-release comes before its release, build
// metadata is ignored.
struct SemVer {
    quint64 major = 0, minor = 0, patch = 0;
    QStringList pre;

    static std::optional<SemVer> parse(const QString &text);
    // <0, 0, >0
    static int compare(const SemVer &a, const SemVer &b);
};
