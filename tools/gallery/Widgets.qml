import QtQuick
import QtQuick.Layouts
import Lumo.Ui

// Every button and spinner of the kit on one page.
Rectangle {
    id: page
    color: "#F5F6FA"
    anchors.fill: parent

    GridLayout {
        anchors.fill: parent
        anchors.margins: Ui.sp(16)
        columns: 3
        columnSpacing: Ui.sp(16)
        rowSpacing: Ui.sp(12)

        Repeater {
            model: [
                { c: "orange", t: "coin", l: "Buy" }, { c: "green", t: "energy", l: "Charge" },
                { c: "purple", t: "magik", l: "Draw" }, { c: "blue", t: "cam", l: "Broadcast" },
                { c: "red", t: "call", l: "Call" }, { c: "gray", t: "none", l: "Later" }
            ]
            LabelButton {
                Layout.preferredWidth: Ui.sp(200)
                showed: true
                color: modelData.c
                imgType: modelData.t
                money: 250
                setLbl: modelData.l
            }
        }
        LabelButton {
            Layout.preferredWidth: Ui.sp(200)
            showed: true
            color: "blue"
            imgType: "custom"
            customIcon: "\ue801"
            fontSize: 20
            setLbl: "Custom"
        }
        LabelButton {
            Layout.preferredWidth: Ui.sp(200)
            showed: true
            color: "orange"
            currentState: "over"
            setLbl: "Over"
        }
        LabelButton {
            Layout.preferredWidth: Ui.sp(60)
            showed: true
            allowInvisLbl: true
            imgType: "coin"
            money: 5
            setLbl: "Dropped label"
        }
        Button { label: "Button"; Layout.preferredWidth: Ui.sp(120) }
        Button { label: "Rounded"; cornerRadius: 8; backgroundColor: 0x009CFF; color: "white"; borderColor: 0x005C99; borderAlpha: 1; Layout.preferredWidth: Ui.sp(120) }
        Button { label: "Link"; styleName: "linkButton"; Layout.preferredWidth: Ui.sp(120) }
        RowLayout {
            spacing: Ui.sp(4)
            FontelloButton {}
            FontelloButton { text: "\ue826" }
            FontelloButton { text: "\ue825" }
            FontelloButton { text: "\ue848"; color: "#F8A30A" }
            FontelloButton { text: "\ue889" }
            FontelloButton { text: "\ue804" }
        }
        ButtonWithIcon { label: "Google"; icon: "\ue802"; style: "buttonBlue" }
        FloatingButton { Layout.preferredWidth: Ui.sp(56); Layout.preferredHeight: Ui.sp(56) }
        Item {
            Layout.preferredWidth: Ui.sp(120); Layout.preferredHeight: Ui.sp(48)
            IndeterminateIndicator { objectName: "arc" }
        }
        Item {
            Layout.preferredWidth: Ui.sp(120); Layout.preferredHeight: Ui.sp(48)
            BusyIndicator { objectName: "dots"; anchors.centerIn: parent; color: 0x212121 }
        }
        Item {
            Layout.preferredWidth: Ui.sp(120); Layout.preferredHeight: Ui.sp(72)
            Spinner { anchors.centerIn: parent }
        }
        ShowMore { Layout.preferredWidth: Ui.sp(200) }
        MoreButRenderer { Layout.preferredWidth: Ui.sp(200) }
        Row {
            spacing: Ui.sp(8)
            Repeater {
                model: 3
                GroupFilled {
                    width: Ui.sp(56); height: Ui.sp(40)
                    color: [0xF8A30A, 0x4CAF50, 0x9E3CAF][index]
                    topLeftRadius: Ui.sp(12); bottomRightRadius: Ui.sp(12)
                    allRadius: index === 2 ? Ui.sp(20) : NaN
                }
            }
        }
    }
}
