/*
 * Gives the list tests a signed-in user, a window with one list in it and helpers that make lines
 * and move time. A test builds lines with line(), hands them to the list and then calls frame() or
 * settle(), since the list does part of its work in deferred calls and per-frame steps. Hooks,
 * deferred calls and the signed-in user are shared by the whole process, so the destructor clears
 * the hooks and calls after taking the list and window down.
 */
#pragma once

#include "TextFixture.h"
#include "module/chat/list/ChatRenderer.h"
#include "module/chat/list/ChatScrollerBased.h"
#include "module/chat/text/MessageRender.h"
#include "module/ui/FrameTicker.h"
#include "module/users/My.h"
#include "module/utils/FunctionUtils.h"

#include <memory>

#include <QQuickWindow>

namespace lumo::test {

inline const QString kMe = QStringLiteral("c0000000000000000000000000000003");

// A signed-in user, a window holding one chat list, and lines from Anna, Boris or the user.
class ListTest : public TextTest {
protected:
    ListTest()
    {
        me = user(kMe, QStringLiteral("Me"), true, 1);
        My::setInfo(me);
        window = std::make_unique<QQuickWindow>();
        window->resize(400, 700);
        list = new ChatScrollerBased(window->contentItem());
        list->setSize(QSizeF(300, 200));
    }
    ~ListTest() override
    {
        // The list sits inside the window's content item, so it is deleted before the window. The
        // hooks may capture the test and are emptied afterwards.
        delete list;
        window.reset();
        ChatRenderer::setHooks({});
        ChatScrollerBased::setSwitchFullScreen({});
        FunctionUtils::reset();
    }

    // Without an id the model gets an empty one; tests that delete posts pass their own.
    static MessageModelPtr model(const QString& from, const QString& text, const QString& to = {},
                                 bool isPrivate = false, const QString& id = {})
    {
        auto m = MessageModel::make();
        m->setFromId(from);
        m->setText(text);
        m->setToId(to);
        m->setIsPrivate(isPrivate);
        m->setId(id);
        return m;
    }
    static std::unique_ptr<MessageRender> line(const QString& from, const QString& text,
                                               const QString& to = {}, bool isPrivate = false,
                                               const QString& id = {})
    {
        return MessageRender::generate(model(from, text, to, isPrivate, id));
    }

    // One frame: the deferred calls due by now, then the per-frame steps.
    void frame(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            // The clock moves before the tick, so a call due at this millisecond runs in the same
            // frame.
            clock.advance(1);
            FrameTicker::instance().tick();
        }
    }
    // Frames until the scroll animation is over.
    void settle() { frame(ChatScrollerBased::MOVER_FRAMES + 2); }

    // Other users' lines, settled at the newest end.
    void fill(int n)
    {
        for (int i = 0; i < n; ++i) {
            list->addMsg(line(i % 2 ? kAnna : kBoris, QStringLiteral(" line %1").arg(i)));
            // Settling after each line lets its scroll end; a line added during the animation
            // would wait in the queue.
            settle();
        }
    }
    double distanceFromEnd() const { return list->newestEnd() - list->scrollPosition(); }
    QString textAt(int i) const { return texts(*list->messagesCollection().at(i)); }

    UserPtr me;
    std::unique_ptr<QQuickWindow> window;
    ChatScrollerBased* list = nullptr;
};

} // namespace lumo::test
