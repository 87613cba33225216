#pragma once

#include "module/ui/PopUp.h"

#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// Shown instead of a call by a user with neither VIP nor level 1: buy VIP, or read how to
// raise one's level in the note of one's language group.
class PopUpLowLvl : public PopUp {
    Q_OBJECT
    QML_ELEMENT
public:
    static inline const QString HELP_NOTE_URL_RU =
        QStringLiteral("https://zembrio.app/help/level-up?lang=ru");
    static inline const QString HELP_NOTE_URL_AR =
        QStringLiteral("https://zembrio.app/help/level-up?lang=ar");
    static inline const QString HELP_NOTE_URL_EN =
        QStringLiteral("https://zembrio.app/help/level-up?lang=en");

    explicit PopUpLowLvl(QQuickItem* parent = nullptr);

    // The note for a language group: "ru" and "ar" have their own, every other the English.
    static QString helpNoteUrl(const QString& langGroup);
    // Whether a user of that VIP expiry and level is held back from calling.
    static bool holdsBack(double vip, int level);

    Q_INVOKABLE void buyClicked();
    Q_INVOKABLE void helpClicked();
    Q_INVOKABLE void closeClicked();
    Q_INVOKABLE QString str(const QString& key) const;

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& now, const QRectF& before) override;

private:
    void ensureLook();
    QPointer<QQuickItem> m_look;
};

} // namespace lumo
