import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation
import Elvent.Workspace

// The quick switcher and search, over the whole window. Opened by the shell
// (header search, Control/Command+K); closes itself through closeRequested.
Item {
    id: overlay
    objectName: "search-modal"
    anchors.fill: parent
    // The frame's ShellState.
    property QtObject shell: null
    readonly property alias controller: search
    signal closeRequested()

    SearchController {
        id: search
        shell: overlay.shell
        onCloseRequested: overlay.closeRequested()
        onFocusRequested: field.forceActiveFocus()
        onQueryChanged: if (field.text !== query) field.text = query
    }
    Component.onCompleted: search.open()
    Keys.onEscapePressed: overlay.closeRequested()

    Rectangle {
        objectName: "search-modal-backdrop"
        anchors.fill: parent
        color: Theme.scrim
        MouseArea {
            anchors.fill: parent
            onClicked: overlay.closeRequested()
        }
    }

    Rectangle {
        id: panel
        objectName: "search-modal-panel"
        y: 80
        width: Math.min(672, overlay.width - 32)
        x: (overlay.width - width) / 2
        height: body.implicitHeight
        radius: 12
        color: Theme.background
        border.color: Theme.border
        clip: true
        // Presses on the panel stay in the panel.
        MouseArea { anchors.fill: parent }

        Column {
            id: body
            width: parent.width

            Item {
                width: parent.width
                height: 56
                ShellIcon {
                    id: magnifier
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    name: "search"
                    size: 20
                    color: Theme.textSubtle
                }
                TextField {
                    id: field
                    objectName: "search-modal-input"
                    anchors.left: magnifier.right
                    anchors.leftMargin: 8
                    anchors.right: closeButton.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    placeholderText: TextCatalogue.t("common.searchFullPlaceholder")
                    placeholderTextColor: Theme.textSubtle
                    color: Theme.text
                    font { family: Theme.fontFamily; pixelSize: 16 }
                    background: null
                    Accessible.name: placeholderText
                    onTextChanged: search.query = text
                    // Each of these keys is used up here.
                    Keys.onDownPressed: search.moveNext()
                    Keys.onUpPressed: search.movePrevious()
                    Keys.onReturnPressed: search.activateCurrent()
                    Keys.onEnterPressed: search.activateCurrent()
                    Keys.onEscapePressed: overlay.closeRequested()
                }
                ShellIconButton {
                    id: closeButton
                    objectName: "search-modal-close"
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: "x"
                    title: TextCatalogue.t("common.close")
                    onClicked: overlay.closeRequested()
                }
            }

            Rectangle { width: parent.width; height: 1; color: Theme.border }

            // Recent searches, while the query is blank.
            Column {
                id: recentList
                objectName: "search-modal-recent"
                visible: search.blank && search.recent.length > 0
                width: parent.width
                bottomPadding: 8
                Item {
                    width: parent.width
                    height: 36
                    Text {
                        textFormat: Text.PlainText
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        text: TextCatalogue.t("common.recentSearches")
                        color: Theme.textMuted
                        font { family: Theme.fontFamily; pixelSize: 11; weight: Font.DemiBold; capitalization: Font.AllUppercase }
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    FrameButton {
                        id: clearButton
                        objectName: "search-modal-clear-recent"
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: TextCatalogue.t("common.clearRecent")
                        implicitHeight: 24
                        implicitWidth: clearText.implicitWidth + 12
                        contentItem: Text {
                            id: clearText
                            textFormat: Text.PlainText
                            text: clearButton.text
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            color: clearButton.hovered ? Theme.text : Theme.textMuted
                            font { family: Theme.fontFamily; pixelSize: 12 }
                        }
                        background: null
                        onClicked: search.clearRecent()
                    }
                }
                Repeater {
                    model: search.recent
                    delegate: FrameButton {
                        required property string modelData
                        required property int index
                        objectName: "search-modal-recent-" + index
                        x: 8
                        width: recentList.width - 16
                        height: 36
                        text: modelData
                        background: Rectangle {
                            radius: 6
                            color: parent.hovered ? Theme.surface : "transparent"
                        }
                        contentItem: Item {
                            ShellIcon {
                                id: clock
                                x: 8
                                anchors.verticalCenter: parent.verticalCenter
                                name: "clock"
                                color: Theme.textSubtle
                            }
                            Text {
                                anchors.left: clock.right
                                anchors.leftMargin: 10
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                                color: Theme.text
                                font { family: Theme.fontFamily; pixelSize: 14 }
                            }
                        }
                        // Puts the text back in the field, which searches again.
                        onClicked: {
                            field.text = modelData
                            field.forceActiveFocus()
                        }
                    }
                }
            }

            // Offline, the results come from the local copy: said quietly.
            Text {
                objectName: "search-modal-local"
                textFormat: Text.PlainText
                visible: search.localResults && !search.blank
                x: 16
                width: parent.width - 32
                height: visible ? 28 : 0
                verticalAlignment: Text.AlignBottom
                elide: Text.ElideRight
                text: TextCatalogue.t("common.localResults")
                color: Theme.textSubtle
                font { family: Theme.fontFamily; pixelSize: 12 }
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            ListView {
                id: results
                objectName: "search-modal-results"
                visible: !search.blank && count > 0
                width: parent.width
                height: visible ? Math.min(320, contentHeight + 16) : 0
                topMargin: 4
                bottomMargin: 8
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: search.results
                currentIndex: search.currentIndex
                highlightFollowsCurrentItem: false
                onCurrentIndexChanged: if (currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)
                delegate: SearchResultRow {
                    required property var modelData
                    required property int index
                    width: results.width
                    entry: modelData
                    current: index === search.currentIndex
                    onActivated: search.activate(index)
                }
            }

            Text {
                objectName: "search-modal-empty"
                textFormat: Text.PlainText
                visible: search.showNoResults
                width: parent.width
                height: visible ? 64 : 0
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: TextCatalogue.t("common.noResults")
                color: Theme.textMuted
                font { family: Theme.fontFamily; pixelSize: 14 }
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Rectangle {
                visible: results.visible
                width: parent.width
                height: visible ? 36 : 0
                radius: 12
                color: Theme.surface
                // Square at the top, rounded with the panel at the bottom.
                Rectangle { width: parent.width; height: 12; color: Theme.surface }
                Rectangle { width: parent.width; height: 1; color: Theme.border }
                Row {
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 16
                    SearchKeyHint { key: "↑↓"; label: TextCatalogue.t("common.keyboardSelect") }
                    SearchKeyHint { key: "↵"; label: "open" }
                    SearchKeyHint { key: "esc"; label: "close" }
                }
            }
        }
    }
}
