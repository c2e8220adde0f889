#pragma once

#include <QString>

// File sizes as every view shows them, in one unit system: under 1024 bytes
// the count and " B", under 1024 × 1024 the size in units of 1024 and " KB",
// otherwise in units of 1024 × 1024 with one decimal and " MB" (a decimal
// point). Lists that compare files (the documents tab) give kilobytes one
// decimal too; rows and chips round them. A negative size reads as unknown.
namespace FileSize {

enum class Kilobytes { Rounded, OneDecimal };

QString text(qint64 bytes, Kilobytes kilobytes = Kilobytes::Rounded);

} // namespace FileSize
