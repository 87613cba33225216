#pragma once

#include "module/screens/catalogue/PostersScreen.h"
#include "module/ui/SkinnableComponent.h"

#include <functional>
#include <optional>

#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// One navigation row of the drawer: a glyph, a label, an optional badge, an unread mark and a
// camera mark. The drawer's layout sets the display fields; a tap emits clicked().
class NavBarItem : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY displayChanged)
    Q_PROPERTY(QString iconText READ iconText WRITE setIconText NOTIFY displayChanged)
    Q_PROPERTY(
        int iconYCorrection READ iconYCorrection WRITE setIconYCorrection NOTIFY displayChanged)
    Q_PROPERTY(QString specialText READ specialText WRITE setSpecialText NOTIFY displayChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY displayChanged)
    Q_PROPERTY(int num READ num WRITE setNum NOTIFY displayChanged)
    Q_PROPERTY(bool numHighlight READ numHighlight WRITE setNumHighlight NOTIFY displayChanged)
    Q_PROPERTY(bool translation READ translation WRITE setTranslation NOTIFY displayChanged)
    Q_PROPERTY(bool unreadMessageFlag READ unreadMessageFlag WRITE setUnreadMessageFlag NOTIFY
                   displayChanged)
    Q_PROPERTY(
        int unreadMessages READ unreadMessages WRITE setUnreadMessages NOTIFY unreadMessagesChanged)
    Q_PROPERTY(bool unvisibleNumb READ unvisibleNumb NOTIFY unreadMessagesChanged)
    // The camera mark (`icon`); only validateCamIcon() switches it.
    Q_PROPERTY(bool camMark READ camMark NOTIFY camMarkChanged)
    QML_ELEMENT
public:
    using Broadcasts = QVector<BroadcastPtr>;
    // Whether the signed-in user has reported a user's video. The moderation records are not
    // built yet (UserModeration::checkClaims): without a check nobody counts as reported.
    using ClaimsCheck = std::function<bool(const QString& uid)>;

    explicit NavBarItem(QQuickItem* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& v) { setAndNotify(m_text, v, &NavBarItem::displayChanged); }
    QString iconText() const { return m_iconText; }
    void setIconText(const QString& v) { setAndNotify(m_iconText, v, &NavBarItem::displayChanged); }
    int iconYCorrection() const { return m_iconY; }
    void setIconYCorrection(int v) { setAndNotify(m_iconY, v, &NavBarItem::displayChanged); }
    QString specialText() const { return m_special; }
    void setSpecialText(const QString& v)
    {
        setAndNotify(m_special, v, &NavBarItem::displayChanged);
    }
    bool active() const { return m_active; }
    void setActive(bool v) { setAndNotify(m_active, v, &NavBarItem::displayChanged); }
    int num() const { return m_num; }
    void setNum(int v) { setAndNotify(m_num, v, &NavBarItem::displayChanged); }
    bool numHighlight() const { return m_numHighlight; }
    void setNumHighlight(bool v) { setAndNotify(m_numHighlight, v, &NavBarItem::displayChanged); }
    bool translation() const { return m_translation; }
    void setTranslation(bool v) { setAndNotify(m_translation, v, &NavBarItem::displayChanged); }
    bool unreadMessageFlag() const { return m_unreadFlag; }
    void setUnreadMessageFlag(bool v)
    {
        setAndNotify(m_unreadFlag, v, &NavBarItem::displayChanged);
    }
    int unreadMessages() const { return m_unread; }
    // Also sets unvisibleNumb: true while the count is not 0.
    void setUnreadMessages(int count);
    bool unvisibleNumb() const { return m_unvisibleNumb; }
    bool camMark() const { return m_camMark; }

    // Shows the own-room row's camera mark when another user broadcasts with video in the
    // signed-in user's room and the user does not broadcast there himself.
    Q_INVOKABLE void validateCamIcon();

    // The rule of the mark: `inOwnRoom` is the own room's list (the owner's slot first),
    // `broadcastingIn` the room of the own broadcast.
    static bool ownRoomCamMark(const Broadcasts& inOwnRoom, const QString& broadcastingIn,
                               const QString& ownId, const ClaimsCheck& reported);
    static void setClaimsCheck(ClaimsCheck check);
    static void reset();

signals:
    void displayChanged();
    void unreadMessagesChanged();
    void camMarkChanged();
    void clicked();

protected:
    QUrl defaultSkinUrl() const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setCamMark(bool on) { setAndNotify(m_camMark, on, &NavBarItem::camMarkChanged); }

    QString m_text;
    QString m_iconText;
    int m_iconY = -2;
    QString m_special;
    bool m_active = false;
    int m_num = 0;
    bool m_numHighlight = false;
    bool m_translation = false;
    bool m_unreadFlag = false;
    int m_unread = 0;
    bool m_unvisibleNumb = false;
    bool m_camMark = false;
};

} // namespace lumo
