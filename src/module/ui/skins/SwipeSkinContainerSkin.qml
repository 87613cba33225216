import QtQuick
import Lumo.Ui

// The ready frame of a sheet: a scrolling column whose card (white, rounded on top for a bottom
// sheet) holds the content, and a back button.
Item {
    id: skin
    required property SwipeSkinContainer hostComponent
    readonly property SwipeSkinContainer host: hostComponent
    default property alias cardContent: contentGroup.data
    readonly property real s: Ui.scale

    Flickable {
        id: viewport
        objectName: "viewport"
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(actions.height, height)
        boundsBehavior: Flickable.DragOverBounds
        flickableDirection: {
            const v = host.verticalScrollPolicy !== "off"
            const h = host.horizontalScrollPolicy === "on"
            return v && h ? Flickable.HorizontalAndVerticalFlick : h ? Flickable.HorizontalFlick
                          : v ? Flickable.VerticalFlick : Flickable.AutoFlickDirection
        }
        interactive: host.verticalScrollPolicy !== "off" || host.horizontalScrollPolicy === "on"

        Column {
            id: actions
            objectName: "actions"
            width: viewport.width
            topPadding: host.columnPaddingTop * skin.s

            // A bottom sheet's card ends at the screen's edge and its fill reaches 14 above it
            // into the column's padding; a side panel's card starts below the back button.
            Item {
                id: cardHolder
                width: parent.width
                height: contentGroup.y + contentGroup.height

                Rectangle {
                    objectName: "cardBackground"
                    x: contentGroup.x + host.cardBackground.x * skin.s
                    y: contentGroup.y + host.cardBackground.y * skin.s
                    width: host.cardBackground.width * skin.s
                    height: host.cardBackground.height * skin.s
                    radius: host.cardTopRadius * skin.s
                    color: host.backFill
                    // square bottom corners
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: parent.height / 2
                        color: parent.color
                    }
                }
                Item {
                    id: contentGroup
                    objectName: "contentGroup"
                    x: host.paddings * skin.s
                    y: host.position === 2 ? Ui.sp(47) : 0
                    width: parent.width - 2 * host.paddings * skin.s
                    height: childrenRect.height
                }
            }
        }
    }
    FontelloButton {
        id: backBtn
        objectName: "backBtn"
        text: "\ue825"
        // the back arrow stands at the reading start and points backwards in either direction
        x: LayoutMirroring.enabled ? skin.width - width - Ui.sp(4) : Ui.sp(4)
        transform: Scale { origin.x: backBtn.width / 2; xScale: backBtn.LayoutMirroring.enabled ? -1 : 1 }
        // a bottom sheet's arrow stands on the dimming just above the card's fill
        y: host.position === 2 ? Ui.sp(4)
                               : Math.max(0, (host.columnPaddingTop + host.cardBackground.y - viewport.contentY / skin.s) * skin.s - height)
        visible: host.position === 2 || y > 0
        color: host.position === 2 ? "#717171" : "#FFFFFF"
        onClicked: host.backClicked()
    }
}
