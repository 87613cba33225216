#pragma once

#include "module/ui/PopUp.h"

#include <functional>

#include <QHash>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// One action of the tips that a free-experience item links to.
struct RulesLink {
    QString text;
    std::function<void()> action;
};

// The service's rules as one rich text and, for a signed-in user, the free-experience actions
// not yet taken, each with a link that takes it. Both are built once, when the popup is made.
class RulesPopup : public PopUpSkinnable {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString freeExpMain READ freeExpMain CONSTANT)
    Q_PROPERTY(bool freeExpVisible READ freeExpVisible CONSTANT)
    Q_PROPERTY(QString rulesLabel READ rulesLabel CONSTANT)
public:
    static constexpr int WIDTH = 540;
    static constexpr int HEIGHT = 700;
    static inline const QString LINK_COLOUR = QStringLiteral("#018598");
    // Our own links carry this scheme; a rules anchor is followed only when it is https.
    static inline const QString EVENT_SCHEME = QStringLiteral("event:");

    // What the popup reads of the tips, the session and the settings.
    struct Services {
        std::function<QString()> rulesText;               // the tips' rules markup
        std::function<QHash<QString, RulesLink>()> links; // the tips' links by key
        std::function<bool()> logined;
        std::function<QString(const QString& key)> text; // the bundle's text; the key when missing
        std::function<void(const QString& url)> openUrl;
    };
    static void installServices(Services services);

    // One free-experience item: "• ", the pieces between "%" with link keys as anchors, then a
    // blank line. Every other piece is escaped; `used` gets the links met.
    static QString freeExpItem(const QString& resourceText, const QHash<QString, RulesLink>& links,
                               QHash<QString, RulesLink>& used);
    // The list for the actions not yet done (none for a signed-out user): markup and its links.
    static QString freeExpMarkup(const QVariantMap& actionsDone,
                                 QHash<QString, RulesLink>* used = nullptr);
    // The rules as display markup: text escaped, white space kept, https anchors alone kept.
    static QString rulesMarkup(const QString& markup);
    // Markup with its anchors coloured and the hovered one underlined.
    Q_INVOKABLE static QString styled(const QString& markup, const QString& hoveredLink = {});

    // The links of the list built last.
    static const QHash<QString, RulesLink>& allLinks();

    explicit RulesPopup(QQuickItem* parent = nullptr);

    QString text() const { return m_text; }
    QString freeExpMain() const { return m_freeExp; }
    bool freeExpVisible() const { return !m_freeExp.isEmpty(); }
    // The list's heading.
    QString rulesLabel() const;

    // A tap on an anchor of either text.
    Q_INVOKABLE void linkActivated(const QString& link);

protected:
    void skinReady() override;

private:
    QString m_text;
    QString m_freeExp;
    QQuickItem* m_content = nullptr;
};

} // namespace lumo
