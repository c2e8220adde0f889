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
        // The interface's zoom: laid out for the window's size over the zoom
        // and drawn that much larger. Text is drawn at the size it shows.
        width: window.width / Theme.zoom
        height: window.height / Theme.zoom
        scale: Theme.zoom
        transformOrigin: Item.TopLeft

        // Loading, then the sign-in screen or the signed-in application.
        StartupFlow {
            id: startupFlow
            objectName: "startup-flow"
        }
        // The first frame (the loading screen) is drawn first: reading
        // storage and building the next screen come after it.
        FirstFrame {
            window: window
            onDrawn: startupFlow.start()
        }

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
