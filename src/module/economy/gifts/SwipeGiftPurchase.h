/*
 * Declares the gift form as a QML type: the skin reads the gift, recipient and comment through
 * properties and calls the invokable methods. Only the comment can be written from QML; gift and
 * recipient are set from C++.
 */
#pragma once

#include "module/ui/menu/SwipeSkinContainer.h"
#include "module/users/User.h"

#include <QtQml/qqmlregistration.h>

namespace lumo {

// The send form of one gift to one user, with an optional comment.
class SwipeGiftPurchase : public SwipeSkinContainer {
    Q_OBJECT
    Q_PROPERTY(QString gift READ gift NOTIFY giftChanged)
    Q_PROPERTY(QString giftPicture READ giftPicture NOTIFY giftChanged)
    Q_PROPERTY(QString giftName READ giftName NOTIFY giftChanged)
    Q_PROPERTY(QString priceText READ priceText NOTIFY giftChanged)
    Q_PROPERTY(QString recipientName READ recipientName NOTIFY userChanged)
    Q_PROPERTY(QString recipientAvatar READ recipientAvatar NOTIFY userChanged)
    Q_PROPERTY(QString comment READ comment WRITE setComment NOTIFY commentChanged)
    QML_ELEMENT
public:
    // Screen width, not form width, above which commentPadding treats a side sheet as one.
    static constexpr double PAD_MIN_PX = 620;

    explicit SwipeGiftPurchase(QQuickItem* parent = nullptr);
    ~SwipeGiftPurchase() override;

    QString gift() const { return m_gift; }
    void setGift(const QString& giftId);
    const UserPtr& user() const { return m_user; }
    void setUser(const UserPtr& user);
    QString giftPicture() const;
    QString giftName() const;
    QString priceText() const;
    // Empty until a recipient is set, so the skin can bind to it from the start.
    QString recipientName() const { return m_user ? m_user->name() : QString(); }
    QString recipientAvatar() const;
    QString comment() const { return m_comment; }
    void setComment(const QString& text);

    // The send button: the session spends the coins and sends.
    Q_INVOKABLE void buyThisPresent();
    Q_INVOKABLE QString str(const QString& key) const;
    // The comment input's left and right text padding.
    Q_INVOKABLE double commentLeftPadding() const { return commentPadding().x(); }
    // Left and right each compute the whole pair anew, so they follow the current width and
    // direction, but only when called: no signal announces a change.
    Q_INVOKABLE double commentRightPadding() const { return commentPadding().y(); }
    QPointF commentPadding() const;
    static QPointF commentPaddingFor(bool rightToLeft, bool sideSheet, double formWidth,
                                     double screenWidth);
    // The argument is not looked at, so the answer is true for any pop-up, null included.
    bool compare(IPopUp*) override { return true; }

signals:
    // Also announces the picture, name and price, which all derive from the gift id.
    void giftChanged();
    void userChanged();
    void commentChanged();

protected:
    void skinReady() override;

private:
    QString m_gift;
    // Null until setUser is called; the name and avatar getters and buyThisPresent all check for
    // that.
    UserPtr m_user;
    QString m_comment;
};

} // namespace lumo
