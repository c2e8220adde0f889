import QtQuick
import QtTest
import Elvent.Desktop

// The notification banner and the update notice follow their controllers and
// call them back; stand-ins take the controllers' place.
Item {
    id: root
    width: 800
    height: 600

    QtObject {
        id: notifications
        property bool bannerVisible: true
        property int requests: 0
        function requestPermission() { requests += 1 }
        function dismissBanner() { bannerVisible = false }
    }

    QtObject {
        id: updates
        property string status: "available"
        property bool noticeVisible: true
        property int progress: 0
        property string message: "La version 0.7.0 d'Elvent est prête à être installée."
        property string primaryLabel: "Installer et redémarrer"
        property int installs: 0
        property int hides: 0
        function install() { installs += 1; status = "downloading" }
        function hide() { hides += 1 }
        function postpone() { noticeVisible = false }
    }

    NotificationBanner { id: banner; width: root.width; controller: notifications }
    UpdateNotice { id: notice; controller: updates }

    function child(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = child(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    TestCase {
        name: "DesktopNotices"
        when: windowShown

        function test_banner() {
            updates.noticeVisible = false // the notice would cover the banner
            verify(banner.visible)
            verify(banner.height > 0)
            mouseClick(child(banner, "notification-banner-enable"))
            compare(notifications.requests, 1)
            mouseClick(child(banner, "notification-banner-close"))
            verify(!banner.visible)
            compare(banner.height, 0)
        }

        function test_notice() {
            updates.noticeVisible = true
            verify(notice.visible)
            const install = child(notice, "update-notice-install")
            compare(install.text, "Installer et redémarrer")
            verify(!child(notice, "update-notice-progress").visible)
            mouseClick(install)
            compare(updates.installs, 1)
            // Downloading: a bar, and only the button that hides the notice.
            verify(child(notice, "update-notice-progress").visible)
            verify(!install.visible)
            verify(!child(notice, "update-notice-later").visible)
            const hide = child(notice, "update-notice-hide")
            verify(hide.visible)
            mouseClick(hide)
            compare(updates.hides, 1)
            updates.status = "error"
            verify(!hide.visible)
            mouseClick(child(notice, "update-notice-later"))
            verify(!notice.visible)
        }
    }
}
