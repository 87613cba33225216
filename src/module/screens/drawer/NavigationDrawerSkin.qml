import QtQuick
import QtQuick.Layouts
import Lumo.Ui
import Lumo.Screens

// The drawer: a dark panel whose content scrolls when it is taller than the screen.
Item {
    id: skin
    required property NavigationDrawer hostComponent
    readonly property NavigationDrawer host: hostComponent
    implicitWidth: Ui.sp(256)

    Rectangle {
        objectName: "background"
        anchors.fill: parent
        color: "#1C1D21"
    }
    Flickable {
        id: scroller
        objectName: "scroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            width: scroller.width
            spacing: 0

            DrawerHeadBlock {
                objectName: "drawerHeadBlock"
                Layout.fillWidth: true
            }
            BuffsGroup {
                id: buffs
                objectName: "buffsGroup"
                Layout.fillWidth: true
                Layout.preferredHeight: buffs.isEmpty ? 0 : buffs.implicitHeight
                layout.columnWidth: Ui.sp(60)
                layout.rowHeight: Ui.sp(66)
                layout.paddingLeft: Ui.sp(8)
                layout.paddingRight: Ui.sp(8)
                layout.horizontalAlign: "left"
            }
            Rectangle {
                objectName: "separator"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(1, Ui.sp(1))
                color: "#2C2D33"
            }
            Item { Layout.preferredHeight: Ui.sp(6) }

            NavBarItem {
                objectName: "catalogue"
                Layout.fillWidth: true
                text: skin.host.labels.catalogue ?? ""
                iconText: "\ue817"
            }
            NavBarItem {
                objectName: "myRoom"
                Layout.fillWidth: true
                text: skin.host.labels.myRoom ?? ""
                iconText: "\ue802"
                unreadMessages: skin.host.unreadMessages
            }
            NavBarItem {
                objectName: "dialogs"
                Layout.fillWidth: true
                text: skin.host.labels.dialogs ?? ""
                iconText: "\ue808"
                unreadMessages: skin.host.unreadDialogs
            }
            NavBarItem {
                objectName: "shopItem"
                Layout.fillWidth: true
                text: skin.host.labels.shopItem ?? ""
                iconText: "\ue806"
            }
            NavBarItem {
                objectName: "presentsItem"
                Layout.fillWidth: true
                text: skin.host.labels.presentsItem ?? ""
                iconText: "\ue807"
            }
            NavBarItem {
                objectName: "findUsers"
                Layout.fillWidth: true
                text: skin.host.labels.findUsers ?? ""
                iconText: "\ue804"
            }

            Item { Layout.preferredHeight: Ui.sp(6) }
            DrawerSubscriptionList {
                objectName: "onlineSubscriptionList"
                Layout.fillWidth: true
            }
            DrawerViewersList {
                objectName: "usersInRoom"
                Layout.fillWidth: true
            }
            DrawerHistoryList {
                objectName: "drawerHistory"
                Layout.fillWidth: true
            }
            Item { Layout.preferredHeight: Ui.sp(16) }
        }
    }
}
