#pragma once

#include "PayoutRules.h"
#include "module/ui/menu/SwipeSkinContainer.h"

#include <QtQml/qqmlregistration.h>

namespace lumo {

// The payout menu: the balance and a row per payout kind; a balance under 100 shows the note.
class SwipeMenuPayout : public SwipeSkinContainer {
    Q_OBJECT
    Q_PROPERTY(QString balanceText READ balanceText CONSTANT)
    QML_ELEMENT
public:
    explicit SwipeMenuPayout(QQuickItem* parent = nullptr);
    // What the drawer's payout link opens.
    static void installMaker();

    QString balanceText() const;
    Q_INVOKABLE QString label(const QString& key) const;
    // A tap on the PayPal ("paypal") or the Yandex ("yandex") row.
    Q_INVOKABLE void rowClicked(const QString& kind);

protected:
    QUrl defaultSkinUrl() const override;
};

// The request form of one payout kind: the account's input, the send button and the error
// line of the error states.
class SwipeMenuPayourRequest : public SwipeSkinContainer {
    Q_OBJECT
    Q_PROPERTY(QString inputText READ inputText WRITE setInputText NOTIFY inputTextChanged)
    Q_PROPERTY(bool errorShown READ errorShown NOTIFY currentStateChanged)
    Q_PROPERTY(bool yandex READ yandex NOTIFY currentStateChanged)
    Q_PROPERTY(int maxChars READ maxChars NOTIFY currentStateChanged)
    QML_ELEMENT
public:
    explicit SwipeMenuPayourRequest(QQuickItem* parent = nullptr);

    PayoutKind kind() const;
    bool yandex() const { return kind() == PayoutKind::Yandex; }
    bool errorShown() const;
    int maxChars() const;
    QString inputText() const { return m_text; }
    // What the input keeps of it; any change shows the normal state of the kind.
    void setInputText(const QString& text);
    Q_INVOKABLE QString label(const QString& key) const;
    // The send button (`moderationLink`).
    Q_INVOKABLE void sendClicked();

signals:
    void inputTextChanged();

protected:
    QUrl defaultSkinUrl() const override;

private:
    QString m_text;
};

} // namespace lumo
