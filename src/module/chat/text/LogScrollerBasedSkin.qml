import QtQuick
import Lumo.Ui
import Lumo.Chat

// The activity log: its rich lines at the list's width, the load-more row last, the scroll
// bar always shown.
Item {
    id: skin
    required property LogScrollerBased hostComponent
    readonly property LogScrollerBased host: hostComponent
    implicitWidth: 100
    implicitHeight: 100

    ListView {
        id: dataGroup
        objectName: "dataGroup"
        anchors.fill: parent
        anchors.rightMargin: bar.width
        clip: true
        model: skin.host.items
        delegate: Item {
            id: row
            required property int index
            required property bool more
            required property var line
            width: ListView.view.width
            height: more ? moreRow.height : textRow.height
            SmartTextRender {
                id: textRow
                visible: !row.more
                width: row.width
                line: row.more ? null : row.line
            }
            MoreButRenderer {
                id: moreRow
                visible: row.more
                width: row.width
                height: row.more ? implicitHeight : 0
                Component.onCompleted: if (row.more) skin.host.attachMore(moreRow, row.index)
            }
        }
    }
    CustomVScrollBar {
        id: bar
        objectName: "scrollBar"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        viewport: dataGroup
    }
}
