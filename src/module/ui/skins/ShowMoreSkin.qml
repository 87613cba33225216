import QtQuick
import Lumo.Ui

// The show-more row: its button, then the spinner while the next page loads.
Item {
    id: skin
    property var hostComponent
    readonly property var host: hostComponent
    implicitHeight: Ui.sp(60)

    LabelButton {
        id: labelButton
        objectName: "labelButton"
        anchors.centerIn: parent
        color: "blue"
        showed: true
        setLbl: host.loading ? "" : (host.label.length > 0 ? host.label : "Show more")
        onClicked: host.labelButtonClicked()
    }
    IndeterminateIndicator {
        objectName: "busyIndicator"
        visible: host.loading
    }
}
