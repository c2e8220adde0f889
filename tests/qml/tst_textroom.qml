import QtQuick
import QtTest
import Elvent.Services
import Elvent.Conversation

// Rows of the sidebar at its width with long names: the words that carry the
// meaning keep their room, the names give way.
TestCase {
    id: testCase
    name: "TextRoom"
    width: 400
    height: 600
    visible: true
    when: windowShown

    IconSet {}

    function find(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
    // The text is drawn whole and inside `row`.
    function verifyWhole(text, row, what) {
        verify(text, what)
        verify(text.visible, what + " shown")
        verify(!text.truncated, what + " is not elided")
        fuzzyCompare(text.width, text.implicitWidth, 1, what + " has its width")
        const at = text.mapToItem(row, 0, 0)
        verify(at.x >= 0 && at.x + text.width <= row.width + 0.5,
               what + " lies within its row (" + at.x + " + " + text.width + " > " + row.width + ")")
    }

    Component {
        id: activityComponent
        ActivitySection {
            width: 256
            feed: ListModel {
                property bool loaded: true
                ListElement { itemId: "a1"; isMention: true; emoji: ""; actor: "Marie-Hélène Duchâteau-Villeneuve"
                              actionText: " vous a mentionné"; channelId: "c1"; channelName: "général-annonces-équipe-produit"
                              preview: "Tu peux relire ?"; time: "10:42"; dayLabel: "aujourd'hui"; showDay: false }
                ListElement { itemId: "a2"; isMention: true; emoji: ""; actor: "Léa"
                              actionText: " vous a mentionné"; channelId: "c2"; channelName: "général"
                              preview: ""; time: "09:05"; dayLabel: "aujourd'hui"; showDay: false }
            }
        }
    }

    function test_activityKeepsItsVerb() {
        const section = createTemporaryObject(activityComponent, testCase)
        waitForRendering(section)
        let rows = []
        const collect = (item) => {
            if (item.objectName === "activity-item")
                rows.push(item)
            for (let i = 0; i < item.children.length; ++i)
                collect(item.children[i])
        }
        collect(section)
        compare(rows.length, 2)
        for (const row of rows) {
            verifyWhole(find(row, "activity-verb"), row, "the verb")
            verifyWhole(find(row, "activity-time"), row, "the time")
            const channel = find(row, "activity-channel")
            const verb = find(row, "activity-verb")
            verify(channel.mapToItem(row, 0, 0).x >= verb.mapToItem(row, 0, 0).x + verb.width - 0.5,
                   "the channel follows the verb")
        }
    }

    Component {
        id: rowComponent
        ChannelRow {
            width: 256
            channelId: "c1"
            channelName: "support-clients-entreprises-grands-comptes"
            isDirect: false
            initial: "S"
            typeIcon: "hash"
            iconTone: ""
            preview: ""
            presence: ""
            attention: false
            showDraft: true
            unreadPill: ""
            unreadLabel: ""
            mentionPill: ""
            mentionLabel: ""
            missionDot: ""
            missionTooltip: ""
        }
    }

    function test_draftMarkKeepsItsWord_data() {
        return [
            { tag: "active, no pill", active: true, unread: "" },
            { tag: "active, with a pill", active: true, unread: "3" },
            { tag: "inactive, no pill", active: false, unread: "" },
        ]
    }
    function test_draftMarkKeepsItsWord(data) {
        const row = createTemporaryObject(rowComponent, testCase, { active: data.active, unreadPill: data.unread })
        waitForRendering(row)
        const mark = find(row, "draft-mark")
        verifyWhole(mark, row, "the draft mark")
        verify(mark.mapToItem(row, 0, 0).x + mark.width <= row.width - 4, "the mark stays off the row's edge")
        if (data.active)
            verify(!Qt.colorEqual(mark.color, Theme.sidebarMuted), "the mark is not grey on the active row")
    }

    // Two texts of one row do not cover each other.
    function verifyApart(left, right, row, what) {
        const l = left.mapToItem(row, 0, 0), r = right.mapToItem(row, 0, 0)
        verify(l.x + left.width <= r.x + 0.5, what + " (" + (l.x + left.width) + " > " + r.x + ")")
    }

    Component {
        id: documentRowComponent
        PickerDocumentRow {
            width: 320
            doc: ({ id: "d1", name: "Budget prévisionnel.xlsx", path: "Finances",
                    contentType: "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet" })
        }
    }

    function test_documentTypeGivesWayToTheName() {
        const row = createTemporaryObject(documentRowComponent, testCase)
        waitForRendering(row)
        const name = find(row, "doc-name"), type = find(row, "doc-type")
        verifyWhole(name, row, "the document's name")
        verifyApart(name, type, row, "the type label does not cover the name")
        verify(type.width <= row.width * 0.4 + 0.5, "the type takes at most 40 % of the row")
        verify(type.truncated, "the long type is the one elided")
    }

    Component {
        id: suggestionsComponent
        Item {
            property alias list: suggestions
            width: 400
            height: 400
            Item {
                id: standInEditor
                property bool popupOpen: true
                property alias textArea: area
                y: 300
                width: 300
                height: 40
                Item { id: area; anchors.fill: parent; property rect cursorRectangle: Qt.rect(8, 8, 1, 16) }
            }
            MentionList {
                id: suggestions
                editor: standInEditor
                model: ListModel {
                    property string kind: "documents"
                    property int currentIndex: 0
                    ListElement { itemId: "d1"; label: "Budget prévisionnel.xlsx"; notMember: false; agent: false; heading: false
                                  itemType: "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"; detail: "" }
                    ListElement { itemId: "d2"; label: "Compte rendu de la réunion de lancement.docx"; notMember: false; agent: false
                                  heading: false; itemType: "application/pdf"; detail: "" }
                }
            }
        }
    }

    function test_suggestionTypeGivesWayToTheLabel() {
        const root = createTemporaryObject(suggestionsComponent, testCase)
        const view = root.list.contentItem
        tryVerify(() => root.list.opened && view.count === 2)
        waitForRendering(view)
        for (let i = 0; i < 2; ++i) {
            const row = view.itemAtIndex(i)
            verify(row)
            const label = find(row, "suggestion-label"), type = find(row, "suggestion-type")
            verifyApart(label, type, row, "the type does not cover the label in row " + i)
            verify(type.width <= row.width * 0.4 + 0.5, "the type takes at most 40 % of row " + i)
        }
        verifyWhole(find(view.itemAtIndex(0), "suggestion-label"), view.itemAtIndex(0), "a short label")
    }
}
