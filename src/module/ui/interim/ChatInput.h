#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The chat input's visibility, which the overlays switch. Only `inputVisible` lives here until
// the chat's own input bar replaces this class.
class ChatInput : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool inputVisible READ inputVisible WRITE setInputVisible NOTIFY inputVisibleChanged)
    QML_ELEMENT
    QML_SINGLETON
public:
    static bool inputVisible();
    static void setInputVisible(bool visible);
    static ChatInput* instance();
    static ChatInput* create(QQmlEngine*, QJSEngine*);
    static void reset() { setInputVisible(true); }

signals:
    void inputVisibleChanged();

private:
    ChatInput() = default;
};
