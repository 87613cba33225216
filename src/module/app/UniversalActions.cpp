#include "module/app/UniversalActions.h"

#include "module/app/Lumo.h"
#include "module/ui/Indicators.h"

namespace lumo {

namespace {
struct State {
    QPointer<Spinner> busy;
    QPointer<QQuickItem> parent;
};
State& st()
{
    static State s;
    return s;
}

void centre(QQuickItem* item, QQuickItem* in)
{
    item->setPosition(QPointF((in->width() - item->width()) / 2, (in->height() - item->height()) / 2));
}
} // namespace

QString UniversalActions::checkLanguageGroup(const QString& code)
{
    if (code == QLatin1String("ru") || code == QLatin1String("ar"))
        return code;
    if (code == QLatin1String("zh") || code == QLatin1String("ja") || code == QLatin1String("ko"))
        return QStringLiteral("as");
    return QStringLiteral("en");
}

void UniversalActions::progressDialog(bool show, bool visible)
{
    State& s = st();
    QQuickItem* parent = s.parent ? s.parent.data() : static_cast<QQuickItem*>(Lumo::app());
    if (!show) {
        if (s.busy) {
            s.busy->setParentItem(nullptr);
            s.busy->deleteLater();
        }
        s.busy = nullptr;
        return;
    }
    if (!parent)
        return;
    if (!s.busy) {
        s.busy = new Spinner(parent);
        s.busy->setZ(10000);
        QObject::connect(parent, &QQuickItem::widthChanged, s.busy, [b = s.busy.data(), parent] { centre(b, parent); });
        QObject::connect(parent, &QQuickItem::heightChanged, s.busy, [b = s.busy.data(), parent] { centre(b, parent); });
    }
    s.busy->setParentItem(parent);
    s.busy->setVisible(visible);
    centre(s.busy, parent);
}

Spinner* UniversalActions::busy() { return st().busy; }
void UniversalActions::setOverlayParent(QQuickItem* parent) { st().parent = parent; }

void UniversalActions::reset()
{
    progressDialog(false);
    st().parent = nullptr;
}

} // namespace lumo
