import QtQuick
import Lumo.Ui
import Lumo.Screens
import "qrc:/Lumo/Ui/skins"

// The language sheet: one row per language, each with its flag.
SwipeSkinContainerSkin {
    id: frame
    readonly property SwipeChangeLanguage sheet: hostComponent as SwipeChangeLanguage

    Column {
        objectName: "vGroup"
        width: parent ? parent.width : 0
        topPadding: Ui.sp(8)
        bottomPadding: Ui.sp(16)
        Repeater {
            model: frame.sheet.languages
            LanguageSettingButton {
                required property var modelData
                required property int index
                objectName: "lang_" + modelData.code
                width: parent ? parent.width : 0
                locale: modelData.code
                text: modelData.name
                isFirst: index === 0
                prevElement: FlagPicture { code: modelData.code }
                onClicked: frame.sheet.choose(locale)
            }
        }
    }
}
