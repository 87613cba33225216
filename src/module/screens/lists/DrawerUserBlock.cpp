/*
 * Draws a short list of users into rows kept between draws, and holds the label text and the
 * normal or empty state. drawUsers fits the number of rows, gives each its user and lets the
 * derived block add its part through rowDrawn. Rows may come before the skin: they then sit on the
 * block itself until skinReady moves them into the skin's column.
 */
#include "module/screens/lists/DrawerUserBlock.h"

#include "module/screens/catalogue/PostersScreen.h"
#include "module/screens/lists/ReusedRows.h"

#include <QLoggingCategory>

namespace lumo {

// What the drawer shows, also for runs without it on screen (the module's state log).
Q_LOGGING_CATEGORY(lcListsState, "lumo.state", QtWarningMsg)

void logShown(const char* block, const QList<UserPtr>& users)
{
    // The category starts at warning level, so unless info is switched on the names are not even
    // gathered.
    if (!lcListsState().isInfoEnabled())
        return;
    QStringList shown;
    for (const UserPtr& u : users)
        shown << u->name() + (PostersScreen::getBroadcast(u->iid()) ? QStringLiteral(" (live)")
                                                                    : QString());
    qCInfo(lcListsState, "drawer %s: %s", block, qPrintable(shown.join(QStringLiteral(", "))));
}

DrawerUserBlock::DrawerUserBlock(QQuickItem* parent) : SkinnableComponent(parent)
{
    declareState(NORMAL);
    declareState(EMPTY);
    setCurrentState(NORMAL);
}

void DrawerUserBlock::setSpecialText(const QString& text)
{
    if (m_special == text)
        return;
    m_special = text;
    emit specialChanged();
}

DrawerItemSubscription* DrawerUserBlock::row(int i) const
{
    return i >= 0 && i < m_rows.size() ? m_rows[i].data() : nullptr;
}

void DrawerUserBlock::drawUsers(const QList<UserPtr>& users, bool placeholders)
{
    const qsizetype wanted = std::min<qsizetype>(users.size(), MAX_ROWS);
    // Going from three users to five makes two rows and keeps three; going back to three lets the
    // last two go.
    fitRows(m_rows, wanted, [this] {
        auto* made = new DrawerItemSubscription;
        made->setParent(this);
        placeRow(made);
        return made;
    });
    for (qsizetype i = 0; i < wanted; ++i) {
        DrawerItemSubscription* r = m_rows[i];
        // With placeholders the entries are ignored, and a reused row loses the user it had.
        r->setUser(placeholders ? UserPtr() : users[i]);
        rowDrawn(r);
    }
    emit rowsChanged();
}

void DrawerUserBlock::placeRow(DrawerItemSubscription* row)
{
    QQuickItem* column = part(QStringLiteral("rows"));
    row->setParentItem(column ? column : this);
    if (column) {
        const auto fit = [row, column] { row->setWidth(column->width()); };
        // The row is the connection's context, so the connection ends with the row and the
        // captured pointer is not used after that.
        connect(column, &QQuickItem::widthChanged, row, fit);
        fit();
    }
    row->prepareSkin(engineFor(this));
}

QUrl DrawerUserBlock::defaultSkinUrl() const
{
    return QUrl(QStringLiteral("qrc:/Lumo/Screens/skins/DrawerUserBlockSkin.qml"));
}

void DrawerUserBlock::skinReady()
{
    // Rows drawn before the skin existed move into it.
    for (const auto& r : m_rows)
        if (r)
            placeRow(r);
}

void DrawerUserBlock::stateEntered(const QString& state)
{
    (void)state;
    // A block's specialShown() may depend on the state, as the viewers block's does, so bindings
    // must read it again on a state change.
    emit specialChanged();
}

} // namespace lumo
