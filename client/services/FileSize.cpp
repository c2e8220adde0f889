/*
 * Turns a byte count into short display text, choosing the unit by fixed thresholds.
 */
#include "FileSize.h"

using namespace Qt::Literals::StringLiterals;

namespace FileSize {

QString text(qint64 bytes, Kilobytes kilobytes)
{
    if (bytes < 0)
        return {};
    if (bytes < 1024)
        return QString::number(bytes) + " B"_L1;
    if (bytes < 1048576) {
        // 1536 bytes make 1.5, shown as "2 KB" rounded or "1.5 KB" with one decimal.
        const double k = double(bytes) / 1024.0;
        return (kilobytes == Kilobytes::Rounded ? QString::number(qRound64(k)) : QString::number(k, 'f', 1)) + " KB"_L1;
    }
    return QString::number(double(bytes) / 1048576.0, 'f', 1) + " MB"_L1;
}

} // namespace FileSize
