import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services

// A drop-down drawn for the dark settings dialog: dark field and list,
// light text, the focus ring from the keyboard.
ComboBox {
    id: box
    implicitHeight: 32
    font { family: Theme.fontFamily; pixelSize: 13 }
    contentItem: Text {
        leftPadding: 10
        rightPadding: box.indicator.width + 6
        text: box.displayText
        textFormat: Text.PlainText
        color: Theme.textOnDark
        font: box.font
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    indicator: Text {
        textFormat: Text.PlainText
        x: box.width - width - 10
        anchors.verticalCenter: parent.verticalCenter
        text: "▾"
        color: Theme.sidebarText
        font.pixelSize: 12
    }
    background: Rectangle {
        radius: 6
        color: box.hovered ? Theme.menuHover : Theme.sidebarBackground
        border.width: box.visualFocus ? 2 : 1
        border.color: box.visualFocus ? Theme.indigo : Theme.menuBorder
    }
    delegate: ItemDelegate {
        required property int index
        width: ListView.view ? ListView.view.width : implicitWidth
        highlighted: box.highlightedIndex === index
        contentItem: Text {
            text: box.textAt(index)
            textFormat: Text.PlainText
            color: Theme.textOnDark
            font: box.font
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: Rectangle { radius: 4; color: highlighted ? Theme.menuHover : "transparent" }
    }
    popup.background: Rectangle { radius: 8; color: Theme.menuBackground; border.color: Theme.menuBorder }
}
