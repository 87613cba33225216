#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace lumo {

// A grid of fixed cells: every row, a short last one too, is centred on its own, and the
// container grows by whole rows.
class CardLedsLayout : public QObject {
    Q_OBJECT
    Q_PROPERTY(int columnWidth READ columnWidth WRITE setColumnWidth NOTIFY changed)
    Q_PROPERTY(int rowHeight READ rowHeight WRITE setRowHeight NOTIFY changed)
    Q_PROPERTY(QString columnAlign READ columnAlign WRITE setColumnAlign NOTIFY changed)
    Q_PROPERTY(int paddingBottom READ paddingBottom WRITE setPaddingBottom NOTIFY changed)
    Q_PROPERTY(int paddingTop READ paddingTop WRITE setPaddingTop NOTIFY changed)
    Q_PROPERTY(int paddingLeft READ paddingLeft WRITE setPaddingLeft NOTIFY changed)
    Q_PROPERTY(int paddingRight READ paddingRight WRITE setPaddingRight NOTIFY changed)
    Q_PROPERTY(QString horizontalAlign MEMBER m_horizontalAlign)
    QML_ELEMENT
public:
    // The columnAlign that spreads the cells over the inner width.
    static inline const QString JUSTIFY = QStringLiteral("justifyUsingWidth");

    struct Cell {
        int x, y, width, height;
        bool operator==(const Cell&) const = default;
    };
    struct Pass {
        QList<Cell> cells;
        int height = 0;
    };

    using QObject::QObject;

    int columnWidth() const { return m_columnWidth; }
    int rowHeight() const { return m_rowHeight; }
    const QString& columnAlign() const { return m_columnAlign; }
    int paddingBottom() const { return m_paddingBottom; }
    int paddingTop() const { return m_paddingTop; }
    int paddingLeft() const { return m_paddingLeft; }
    int paddingRight() const { return m_paddingRight; }
    const QString& horizontalAlign() const { return m_horizontalAlign; }
    void setColumnWidth(int v) { set(m_columnWidth, v); }
    void setRowHeight(int v) { set(m_rowHeight, v); }
    void setColumnAlign(const QString& v) { set(m_columnAlign, v); }
    void setPaddingBottom(int v) { set(m_paddingBottom, v); }
    void setPaddingTop(int v) { set(m_paddingTop, v); }
    void setPaddingLeft(int v) { set(m_paddingLeft, v); }
    void setPaddingRight(int v) { set(m_paddingRight, v); }
    void setHorizontalAlign(const QString& v) { m_horizontalAlign = v; }

    // The cells of `count` children at width w, and the container's height.
    Pass measure(double w, int count) const;
    // Places the visible children of the container and sets its height; the height.
    int layout(QQuickItem* container, double w) const;

signals:
    void changed(); // the container measures and draws again

private:
    template <class T> void set(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        emit changed();
    }

    int m_columnWidth = 50;
    int m_rowHeight = 60;
    QString m_columnAlign = QStringLiteral("left");
    int m_paddingBottom = 0;
    int m_paddingTop = 0;
    int m_paddingLeft = 0;
    int m_paddingRight = 0;
    QString m_horizontalAlign = QStringLiteral("center");
};

} // namespace lumo
