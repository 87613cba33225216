import QtQuick
import QtQuick.Layouts
import Lumo.Ui
import Lumo.Screens

// The bar: a background, then one row of drawer button, filler, tabs, title, filler and the
// right-hand button. Parts that the state leaves out are not made at all.
Item {
    id: barSkin
    required property ActionBar hostComponent
    readonly property ActionBar host: hostComponent
    implicitWidth: Ui.sp(320)
    implicitHeight: Ui.sp(host.barHeight)

    GroupFilled {
        objectName: "background"
        anchors.fill: parent
        color: 0xFFFFFF
        bgalpha: barSkin.host.background.a
        topLeftRadius: Ui.sp(barSkin.host.topRadius)
        topRightRadius: Ui.sp(barSkin.host.topRadius)
        // a hairline under an opaque bar
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: "#E4E6EE"
            visible: barSkin.host.background.a > 0
        }
    }
    RowLayout {
        id: row
        objectName: "row"
        anchors.fill: parent
        anchors.leftMargin: Ui.sp(barSkin.host.rowInset)
        anchors.rightMargin: Ui.sp(barSkin.host.rowInset)
        spacing: 0

        Loader {
            active: barSkin.host.hasDrawerButton
            visible: active && barSkin.host.drawerButtonShown
            Layout.alignment: Qt.AlignVCenter
            sourceComponent: FontelloButton {
                id: drawerButton
                objectName: "drawerButton"
                text: barSkin.host.drawerGlyph
                transform: Scale {
                    origin.x: drawerButton.width / 2
                    xScale: barSkin.host.drawerGlyphMirrors && drawerButton.LayoutMirroring.enabled ? -1 : 1
                }
                onPressed: barSkin.host.drawerButtonDown()
            }
        }
        Loader {
            active: barSkin.host.hasFillers
            visible: active
            Layout.fillWidth: true
            sourceComponent: Item { objectName: "filler1" }
        }
        Row {
            id: tabGroup
            objectName: "tabGroup"
            visible: barSkin.host.tabsShown
            Layout.fillWidth: barSkin.host.tabsFullWidth
            Layout.fillHeight: true
            Layout.leftMargin: barSkin.host.tabsFullWidth ? Ui.sp(8) : 0
            Layout.rightMargin: barSkin.host.tabsFullWidth ? Ui.sp(8) : 0
            readonly property real tabW: barSkin.host.tabsFullWidth ? width / 2 : Ui.sp(barSkin.host.tabWidth)
            IOSTab {
                objectName: "firstTab"
                currentState: "start"
                width: tabGroup.tabW
                height: tabGroup.height
                text: barSkin.host.firstTabText
                active: barSkin.host.firstTabActive
                onPressed: barSkin.host.firstTabDown()
            }
            IOSTab {
                objectName: "secondTab"
                currentState: "end"
                width: tabGroup.tabW
                height: tabGroup.height
                text: barSkin.host.secondTabText
                active: barSkin.host.secondTabActive
                onPressed: barSkin.host.secondTabDown()
            }
        }
        Loader {
            active: barSkin.host.hasTitle
            visible: active && barSkin.host.titleShown
            Layout.fillHeight: true
            sourceComponent: Text {
                objectName: "geadLabel"
                verticalAlignment: Text.AlignVCenter
                text: barSkin.host.titleText
                elide: Text.ElideRight
                font.family: Ui.textFont
                font.pixelSize: Ui.sp(18)
                font.weight: Font.Medium
                color: "#212121"
            }
        }
        Loader {
            active: barSkin.host.hasFillers
            visible: active
            Layout.fillWidth: true
            sourceComponent: Item { objectName: "filler2" }
        }
        Loader {
            active: barSkin.host.hasButton
            visible: active && barSkin.host.buttonShown
            Layout.alignment: Qt.AlignVCenter
            sourceComponent: FontelloButton {
                objectName: "button"
                text: barSkin.host.buttonGlyph
                onClicked: barSkin.host.buttonClicked()
            }
        }
    }
}
