import QtQuick
import Elvent.Services
import Elvent.Conversation
import Elvent.Workspace

// The three presence groups of a member list, each headed by its name in
// capitals and its size.
Column {
    id: groups
    required property MemberList list
    property bool compact: false
    property bool removeShown: false
    width: parent ? parent.width : implicitWidth
    spacing: 8
    Repeater {
        model: groups.list.groups
        Column {
            objectName: "member-group-" + modelData.key
            width: groups.width
            spacing: 2
            Text {
                textFormat: Text.PlainText
                leftPadding: 8
                text: modelData.title
                color: Theme.textMuted
                font { family: Theme.fontFamily; pixelSize: 11; weight: Font.DemiBold; letterSpacing: 0.5 }
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Repeater {
                model: modelData.members
                MemberRow {
                    member: modelData
                    compact: groups.compact
                    removeShown: groups.removeShown
                    onRemoveRequested: id => groups.list.remove(id)
                }
            }
        }
    }
}
