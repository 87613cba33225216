import QtQuick
import Lumo.Ui
import Lumo.Economy

// PriceButton's look: the label, the icon and the price in one row over the tinted fill.
PriceButtonSkin {
    id: skin
    readonly property PriceButton host: hostComponent
    implicitWidth: row.implicitWidth + 24
    implicitHeight: 36

    Rectangle {
        objectName: "bg"
        anchors.fill: parent
        radius: skin.radius
        color: skin.fill
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Text {
            objectName: "label"
            text: skin.host ? skin.host.label : ""
            color: skin.host ? skin.host.color : "#212121"
            font.family: Ui.textFont
            font.pixelSize: 14
        }
        Text {
            objectName: "icon"
            text: skin.host ? skin.host.icon : ""
            color: "#F9A825"
            font.pixelSize: 14
        }
        Text {
            objectName: "price"
            text: skin.host && skin.host.price > 0 ? skin.host.price : ""
            color: skin.host ? skin.host.color : "#212121"
            font.family: Ui.textFont
            font.pixelSize: 14
            font.bold: true
        }
    }
}
