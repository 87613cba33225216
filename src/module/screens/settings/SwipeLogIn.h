#pragma once

#include "module/ui/menu/SwipeSkinContainer.h"

#include <QList>

namespace lumo {

// The ways to sign in. The sheet signs in nobody itself: a tap asks the launcher to sign in
// with that provider and the sheet slides away at once; the outcome comes through the bridge.
class SwipeLogIn : public SwipeSkinContainer {
    Q_OBJECT
    Q_PROPERTY(QVariantList providers READ providerList CONSTANT)
    Q_PROPERTY(QString agreement READ agreement CONSTANT)
    QML_ELEMENT
public:
    static inline const QString HELLO_GUEST_KEY = QStringLiteral("success_activated_guest_account");
    static inline const QString HELLO_KEY = QStringLiteral("hello_message_main");

    struct Provider {
        QString social; // the code the launcher knows the network by
        QString labelKey;
        QString icon;
    };
    static const QList<Provider>& providers();
    QVariantList providerList() const;

    explicit SwipeLogIn(QQuickItem* parent = nullptr);

    // The welcome for the next successful sign-in: a guest's session becomes an account.
    static QString helloKeyFor(bool temporaryAccount);
    // The agreement text with its two links' texts in place, as rich text.
    QString agreement() const { return m_agreement; }
    static QString agreementText();

    Q_INVOKABLE QString label(const QString& key) const;
    Q_INVOKABLE void providerClicked(const QString& social);
    // A link in the agreement text: the launcher's web view opens the maker's page.
    Q_INVOKABLE void linkActivated(const QString& link);

protected:
    QUrl defaultSkinUrl() const override;

private:
    QString m_agreement;
};

} // namespace lumo
