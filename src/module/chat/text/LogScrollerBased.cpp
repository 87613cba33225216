/*
 * Keeps an ordered model of log rows, where a row is either a guarded pointer to a rich line or a
 * function that loads more. The component appends and removes rows through the model, and the skin
 * asks by row which renderer to build and has the function handed to it. The variant's held type
 * alone decides what a row is.
 */
#include "module/chat/text/LogScrollerBased.h"

#include "module/chat/text/SmartText.h"
#include "module/ui/Indicators.h"

namespace lumo {

int LogItems::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant LogItems::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_items.size())
        return {};
    const Item& item = m_items.at(index.row());
    switch (role) {
    case LineRole:
        // A line that was destroyed elsewhere leaves its row in place, and the role then gives a
        // null object, just as it does for a load-more row.
        if (const auto* line = std::get_if<QPointer<SmartText>>(&item))
            return QVariant::fromValue(static_cast<QObject*>(line->data()));
        return QVariant::fromValue(static_cast<QObject*>(nullptr));
    case MoreRole:
        return std::holds_alternative<std::function<void()>>(item);
    default:
        return {};
    }
}

QHash<int, QByteArray> LogItems::roleNames() const
{
    return {{LineRole, "line"}, {MoreRole, "more"}};
}

void LogItems::append(Item item)
{
    const int row = int(m_items.size());
    beginInsertRows({}, row, row);
    m_items.append(std::move(item));
    endInsertRows();
}

void LogItems::removeAt(int row)
{
    if (row < 0 || row >= m_items.size())
        return;
    beginRemoveRows({}, row, row);
    m_items.removeAt(row);
    endRemoveRows();
}

void LogItems::clear()
{
    if (m_items.isEmpty())
        return;
    beginResetModel();
    m_items.clear();
    endResetModel();
}

LogScrollerBased::LogScrollerBased(QQuickItem* parent) : SkinnableComponent(parent)
{
    setImplicitSize(100, 100);
}

LogScrollerBased::~LogScrollerBased()
{
    // Done while the model member still exists; child objects left to the base destructor would
    // outlive it.
    clearAll();
}

void LogScrollerBased::clearAll()
{
    // The pointers are copied first and the model emptied before the lines are deleted, so views
    // drop their rows while the lines still exist. A line listed twice is deleted once, since its
    // guarded pointer is null the second time.
    QList<QPointer<SmartText>> lines;
    for (const auto& item : m_items.items())
        if (const auto* line = std::get_if<QPointer<SmartText>>(&item))
            lines.append(*line);
    m_items.clear();
    for (const QPointer<SmartText>& line : lines)
        delete line.data();
}

void LogScrollerBased::addMsg(SmartText* line)
{
    if (!line)
        return;
    // This sets the owning parent only; the visual parent is left to the renderer that shows the
    // line.
    line->setParent(this);
    m_items.append(QPointer<SmartText>(line));
}

void LogScrollerBased::addBtn(std::function<void()> more)
{
    // An empty function would throw when called, so a function that does nothing takes its place
    // and the row still counts as load-more.
    m_items.append(more ? std::move(more) : std::function<void()>([] {}));
}

void LogScrollerBased::removeMoreBtn()
{
    const auto& items = m_items.items();
    if (!items.isEmpty() && std::holds_alternative<std::function<void()>>(items.last()))
        m_items.removeAt(int(items.size()) - 1);
}

QString LogScrollerBased::rendererFor(int row) const
{
    const auto& items = m_items.items();
    const bool more = row >= 0 && row < items.size() &&
                      std::holds_alternative<std::function<void()>>(items.at(row));
    return more ? QStringLiteral("MoreButRenderer") : QStringLiteral("SmartTextRender");
}

void LogScrollerBased::attachMore(MoreButRenderer* renderer, int row)
{
    const auto& items = m_items.items();
    if (!renderer || row < 0 || row >= items.size())
        return;
    // A row that holds a line is passed over, so the call is harmless for either kind of row.
    if (const auto* fn = std::get_if<std::function<void()>>(&items.at(row)))
        renderer->setLoader(*fn);
}

} // namespace lumo
