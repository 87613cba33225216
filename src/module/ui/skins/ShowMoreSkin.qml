import QtQuick
import Lumo.Ui

// The show-more row: its button, then the spinner while the next page loads.
Item {
    id: skin
    required property ShowMore hostComponent
    readonly property ShowMore host: hostComponent
    implicitHeight: Ui.sp(60)

    LabelButton {
        id: labelButton
        objectName: "labelButton"
        anchors.centerIn: parent
        color: "blue"
        showed: true
        setLbl: host.label
        onClicked: host.labelButtonClicked()
    }
    IndeterminateIndicator {
        objectName: "busyIndicator"
        visible: host.loading
    }
}
