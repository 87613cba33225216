import QtQuick

// Placeholder splash: a plain backdrop, no progress and no text.
Rectangle {
    color: "#1f2a36"
}
