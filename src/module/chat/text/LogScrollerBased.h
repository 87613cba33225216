#pragma once

#include "module/ui/Indicators.h"
#include "module/ui/SkinnableComponent.h"

#include <functional>
#include <variant>

#include <QAbstractListModel>
#include <QPointer>

namespace lumo {

class SmartText;

// The rows of a paged log: rich lines and load-more functions, in order.
class LogItems : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { LineRole = Qt::UserRole + 1, MoreRole };
    using Item = std::variant<QPointer<SmartText>, std::function<void()>>;

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void append(Item item);
    void removeAt(int row);
    void clear();
    const QList<Item>& items() const { return m_items; }

private:
    QList<Item> m_items;
};

// A scrolling list of rich lines that ends in a load-more row (the activity log). The lines it
// is given become its own.
class LogScrollerBased : public SkinnableComponent {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractListModel* items READ items CONSTANT)
public:
    explicit LogScrollerBased(QQuickItem* parent = nullptr);
    ~LogScrollerBased() override;

    QAbstractListModel* items() { return &m_items; }
    const LogItems& rows() const { return m_items; }

    void clearAll();
    void addMsg(SmartText* line);
    void addBtn(std::function<void()> more);
    // Drops the load-more row at the end, if the list ends in one.
    void removeMoreBtn();

    // The renderer a row takes: "MoreButRenderer" for a function, else "SmartTextRender".
    Q_INVOKABLE QString rendererFor(int row) const;
    // Hands a load-more row its function.
    Q_INVOKABLE void attachMore(lumo::MoreButRenderer* renderer, int row);

protected:
    QUrl defaultSkinUrl() const override
    {
        return QUrl(QStringLiteral("qrc:/Lumo/Chat/skins/LogScrollerBasedSkin.qml"));
    }

private:
    LogItems m_items;
};

} // namespace lumo
