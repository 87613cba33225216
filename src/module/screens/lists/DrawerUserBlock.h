#pragma once

#include "module/screens/lists/DrawerItemSubscription.h"
#include "module/ui/SkinnableComponent.h"
#include "module/users/User.h"

#include <QList>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// Tells the state log who a block shows.
void logShown(const char* block, const QList<UserPtr>& users);

// What the drawer's two people blocks share: the header with its title and count label, the
// empty-state text, and rows reused from one drawing to the next.
class DrawerUserBlock : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QString specialText READ specialText NOTIFY specialChanged)
    Q_PROPERTY(bool specialShown READ specialShown NOTIFY specialChanged)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY rowsChanged)
    QML_ELEMENT
    QML_UNCREATABLE("base class")
public:
    static inline const QString NORMAL = QStringLiteral("normal");
    static inline const QString EMPTY = QStringLiteral("empty");
    static constexpr int MAX_ROWS = 5;

    explicit DrawerUserBlock(QQuickItem* parent = nullptr);

    virtual QString title() const = 0;
    virtual QString emptyText() const = 0;
    // The count label's text.
    QString specialText() const { return m_special; }
    void setSpecialText(const QString& text);
    virtual bool specialShown() const = 0;

    // One row per entry, the entry's user or, with `placeholders`, an empty row.
    void drawUsers(const QList<UserPtr>& users, bool placeholders = false);
    int rowCount() const { return int(m_rows.size()); }
    DrawerItemSubscription* row(int i) const;

    Q_INVOKABLE virtual void headerTap() = 0;

signals:
    void specialChanged();
    void rowsChanged();

protected:
    // What a drawn row takes besides its user.
    virtual void rowDrawn(DrawerItemSubscription* row) { (void)row; }
    QUrl defaultSkinUrl() const override;
    void skinReady() override;
    void stateEntered(const QString& state) override;

private:
    void placeRow(DrawerItemSubscription* row);

    QString m_special;
    QList<QPointer<DrawerItemSubscription>> m_rows;
};

} // namespace lumo
