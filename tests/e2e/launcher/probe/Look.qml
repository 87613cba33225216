import QtQuick

// Compiled at run time (a plain resource, not a QML module): its colour is what a cached
// compiled copy would change.
Rectangle {
    color: "#ffffff"
}
