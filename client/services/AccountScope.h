#pragma once

#include <QString>

// The instance and account that something kept on this computer belongs to
// (unsent messages, drafts): another account signed in on the same computer
// neither sees nor sends it, and it comes back when its own account signs in.
struct AccountScope {
    QString instance; // normalised instance URL
    QString userId;

    bool isValid() const { return !instance.isEmpty() && !userId.isEmpty(); }
    // Ends the local storage key of what belongs to this account: "@" and 16
    // hexadecimal digits naming the instance and the user. Empty when not valid.
    QString keySuffix() const;
    bool operator==(const AccountScope &) const = default;
};
