#pragma once

#include <QString>

// The sidebar preview of a message text: mention tokens become their labels,
// Markdown marks go, white space runs shrink to one space; at most 80 characters.
QString messagePreview(const QString &content);
