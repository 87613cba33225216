import QtQuick

Rectangle {
    id: root
    color: "#ffffff"
}
