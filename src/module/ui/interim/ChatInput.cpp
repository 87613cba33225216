#include "module/ui/interim/ChatInput.h"

#include <QQmlEngine>

namespace {
bool g_visible = true;
}

ChatInput* ChatInput::instance()
{
    static ChatInput* one = new ChatInput;
    return one;
}

ChatInput* ChatInput::create(QQmlEngine*, QJSEngine*)
{
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

bool ChatInput::inputVisible() { return g_visible; }

void ChatInput::setInputVisible(bool visible)
{
    if (g_visible == visible)
        return;
    g_visible = visible;
    emit instance()->inputVisibleChanged();
}
