import QtQuick
import QtQuick.Window
import Elvent.Services

// The single application window: loading, sign-in, or the signed-in frame.
Window {
    id: window
    objectName: "main"
    title: "elvent"
    width: 1200
    height: 800
    minimumWidth: 800
    minimumHeight: 600
    visible: true
    color: Theme.background

    // Control+Q quits from anywhere in the window, the sign-in screen included.
    Shortcut {
        objectName: "quit-shortcut"
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: Qt.quit()
    }

    Item {
        id: root
        objectName: "root"
        anchors.fill: parent

        // Loading, then the sign-in screen or the signed-in application.
        StartupFlow {
            id: startupFlow
            objectName: "startup-flow"
        }
        Component.onCompleted: startupFlow.start()

        Component {
            id: loadingPage
            LoadingScreen {}
        }
        Component {
            id: signInPage
            SignInScreen { flow: startupFlow }
        }
        Component {
            id: signedInPage
            Loader {
                objectName: "signed-in-loader"
                Component.onCompleted: setSource(Qt.resolvedUrl("SignedInPage.qml"),
                                                 { flow: startupFlow, portal: modalPortal })
            }
        }

        Loader {
            id: page
            objectName: "page"
            anchors.fill: parent
            sourceComponent: startupFlow.page === StartupFlow.SignedIn ? signedInPage
                           : startupFlow.page === StartupFlow.SignIn ? signInPage : loadingPage
        }

        // Files dragged from the desktop reach the views as drop events.
        DropArea {
            anchors.fill: parent
            keys: ["text/uri-list"]
            onDropped: (drop) => {
                if (drop.hasUrls) {
                    WindowEvents.filesDropped(drop.urls)
                    drop.acceptProposedAction()
                }
            }
        }

        // Dialogs and pop-ups draw in this layer, above everything else.
        Item {
            id: modalPortal
            objectName: "modal-portal"
            anchors.fill: parent
            z: 1000
        }
    }
}
