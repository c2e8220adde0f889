import QtQuick
import Elvent.Services
import Elvent.Conversation

// The interactive blocks of one message. Buttons and forms report
// interaction(messageId, blockId, actionId, values) upward.
Column {
    id: root

    property var blocks: []
    property string messageId: ""
    property string currentUserId: ""
    // Set when a handler answers interactions; otherwise presses do nothing.
    property bool interactive: false
    // An answer the server did not take ({blockId, text, count}), if any.
    property var failure: ({})

    signal interaction(string messageId, string blockId, string actionId, var values)
    signal linkRequested(string link)

    objectName: "block-list"
    spacing: 6

    BlockListModel {
        id: listModel
        blocks: root.blocks
        messageId: root.messageId
        currentUserId: root.currentUserId
        interactive: root.interactive
        failure: root.failure || ({})
        onInteraction: (blockId, actionId, values) => root.interaction(root.messageId, blockId, actionId, values)
    }

    Repeater {
        model: listModel.items
        delegate: Loader {
            id: loader
            required property var modelData
            required property int index
            width: root.width
            sourceComponent: {
                switch (modelData.type) {
                case "section": return sectionComponent
                case "header": return headerComponent
                case "context": return contextComponent
                case "divider": return dividerComponent
                case "progress": return progressComponent
                case "collapsible": return collapsibleComponent
                case "actions": return actionsComponent
                case "form": return formComponent
                }
                return null
            }

            Component { id: sectionComponent; BlockSection { item: loader.modelData } }
            Component {
                id: headerComponent
                Text {
                    text: loader.modelData.text
                    textFormat: Text.PlainText
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeBase
                    font.bold: true
                    color: Theme.text
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
            }
            Component { id: contextComponent; BlockContext { item: loader.modelData } }
            Component { id: dividerComponent; Rectangle { height: 1; color: Theme.border } }
            Component { id: progressComponent; BlockProgress { item: loader.modelData } }
            Component {
                id: collapsibleComponent
                BlockCollapsible {
                    item: loader.modelData
                    onLinkRequested: link => root.linkRequested(link)
                }
            }
            // The state is asked for again on every rebuild: one for another
            // message id gives new state, and the Repeater keeps its
            // delegates when the drawn items compare equal.
            Component {
                id: actionsComponent
                BlockActions { item: loader.modelData; controller: listModel.items && listModel.actions(loader.index) }
            }
            Component {
                id: formComponent
                BlockForm { item: loader.modelData; controller: listModel.items && listModel.form(loader.index) }
            }
        }
    }
}
