import QtQuick
import Lumo.Ui

// The activity log's last row: a link for more lines, or the spinner while they load.
Item {
    id: skin
    required property MoreButRenderer hostComponent
    readonly property MoreButRenderer host: hostComponent
    readonly property bool loading: host.currentState === "loading"
    implicitHeight: Ui.sp(44)
    implicitWidth: moreBut.implicitWidth + Ui.sp(24)

    Button {
        id: moreBut
        objectName: "moreBut"
        anchors.centerIn: parent
        visible: !skin.loading
        enabled: !skin.loading
        styleName: skin.loading ? "buttonFlatGray" : "buttonBlue"
        label: host.label
        onClicked: host.moreClicked()
    }
    IndeterminateIndicator {
        objectName: "busyIndicator"
        visible: skin.loading
    }
}
