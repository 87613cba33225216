/*
 * Hosts text fields for input tests: page() sets the screen metrics, wraps the given QML in a
 * column and shows it, and field() finds a control in it by object name. The input helpers then
 * send mouse and key events to the window, so focus decides which field gets them. The window and
 * its layers come from the base fixture.
 */
#pragma once

#include "QmlFixture.h"
#include "module/ui/UiMetrics.h"
#include "module/ui/inputs/TextInputs.h"
#include "module/ui/inputs/TextSkins.h"

#include <QKeyEvent>

// Text fields made from QML in a column of an offscreen window, driven by real mouse and
// key events.
class FieldFixture : public QmlFixture {
protected:
    void TearDown() override
    {
        QmlFixture::TearDown();
        // The scale is global and would carry over into the next test. Readers are notified after
        // the value is written.
        Settings::SCALE_N = 1.0;
        UiMetrics::notifyChanged();
    }
    // A page of `width` points holding `body`, at `scale`.
    QQuickItem* page(const QByteArray& body, double scale = 1, int width = 320, bool rtl = false)
    {
        // The metrics are set and announced before the QML is created, so its first bindings
        // already see them. Sizes in the page are multiplied by hand: 320 points at scale 1.5
        // become 480.
        Settings::SCALE_N = scale;
        Settings::W = width;
        Settings::H = 400;
        UiMetrics::notifyChanged();
        makeLayers();
        const QByteArray w = QByteArray::number(width * scale);
        QQuickItem* p = create<QQuickItem>(
            "import QtQuick\nimport Lumo.Ui\nRectangle { color: '#F2F3F5'; width: " + w +
            "; height: " + QByteArray::number(400 * scale) + "\n LayoutMirroring.enabled: " +
            (rtl ? "true" : "false") + "; LayoutMirroring.childrenInherit: true\n Column { x: " +
            QByteArray::number(10 * scale) + "; y: " + QByteArray::number(10 * scale) +
            "; width: parent.width - 2 * x; spacing: " + QByteArray::number(12 * scale) + "\n" +
            body + "\n} }\n");
        if (!p)
            return nullptr;
        p->setParentItem(root);
        // stackBefore() works among siblings, so the parent is set first. It keeps the popup layer
        // above the page.
        p->stackBefore(popup);
        settle();
        return p;
    }
    template <class T> T* field(QQuickItem* p, const char* name)
    {
        // Gives null for a failed page, an unknown name or a different type, so callers should
        // check the result.
        return p ? p->findChild<T*>(QLatin1String(name)) : nullptr;
    }
    void settle()
    {
        (void)window->grabWindow(); // polishes and lays out
        QCoreApplication::processEvents();
    }
    void clickInto(QQuickItem* item)
    {
        const QPointF c = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, c.toPoint());
        QCoreApplication::processEvents();
    }
    // Each character as a key press carrying its text, as a keyboard sends it.
    void type(const QString& text)
    {
        // Going through UCS-4 keeps a character outside the basic plane in one key press instead
        // of two surrogate halves. For ASCII the key code is the upper-case letter, so 'a' is sent
        // as 0x41 with the text "a"; other characters have code 0 and travel as text alone.
        for (char32_t c : text.toUcs4()) {
            const QString one = QString::fromUcs4(&c, 1);
            const int code = c < 128 ? int(QChar(c).toUpper().unicode()) : 0;
            QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, one);
            QCoreApplication::sendEvent(window.get(), &press);
            QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, one);
            QCoreApplication::sendEvent(window.get(), &release);
        }
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(window.get(), k, mods); }
};
