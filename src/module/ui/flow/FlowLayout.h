#pragma once

#include <optional>
#include <vector>

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// Places the children of a group left to right at their preferred sizes, wraps them into rows
// of one fixed height and gives the group the height the rows need. Declared inside a group in
// QML it lays that group out; positions run from the left edge in either text direction.
class FlowLayout : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int paddingBottom READ paddingBottom WRITE setPaddingBottom NOTIFY layoutChanged)
    Q_PROPERTY(int paddingTop READ paddingTop WRITE setPaddingTop NOTIFY layoutChanged)
    Q_PROPERTY(int paddingLeft READ paddingLeft WRITE setPaddingLeft NOTIFY layoutChanged)
    Q_PROPERTY(int paddingRight READ paddingRight WRITE setPaddingRight NOTIFY layoutChanged)
    Q_PROPERTY(int horizontalGap READ horizontalGap WRITE setHorizontalGap NOTIFY layoutChanged)
    Q_PROPERTY(int verticalGap READ verticalGap WRITE setVerticalGap NOTIFY layoutChanged)
    Q_PROPERTY(int rowHeight READ rowHeight WRITE setRowHeight NOTIFY layoutChanged)
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
    QML_ELEMENT
public:
    struct Params {
        int paddingBottom = 0, paddingTop = 0, paddingLeft = 0, paddingRight = 0;
        int horizontalGap = 0, verticalGap = 0, rowHeight = 24;
    };
    struct Child {
        double width = 0, height = 0;
        bool included = true;
    };
    struct Placement {
        std::vector<std::optional<QPointF>> positions; // none for a child left out
        int height = 0;
    };
    // The placing itself, for a group of width w.
    static Placement place(const Params& p, double w, const std::vector<Child>& children);

    explicit FlowLayout(QObject* parent = nullptr);
    ~FlowLayout() override;

    int paddingBottom() const { return m_p.paddingBottom; }
    int paddingTop() const { return m_p.paddingTop; }
    int paddingLeft() const { return m_p.paddingLeft; }
    int paddingRight() const { return m_p.paddingRight; }
    int horizontalGap() const { return m_p.horizontalGap; }
    int verticalGap() const { return m_p.verticalGap; }
    int rowHeight() const { return m_p.rowHeight; }
    void setPaddingBottom(int v) { set(m_p.paddingBottom, v); }
    void setPaddingTop(int v) { set(m_p.paddingTop, v); }
    void setPaddingLeft(int v) { set(m_p.paddingLeft, v); }
    void setPaddingRight(int v) { set(m_p.paddingRight, v); }
    void setHorizontalGap(int v) { set(m_p.horizontalGap, v); }
    void setVerticalGap(int v) { set(m_p.verticalGap, v); }
    void setRowHeight(int v) { set(m_p.rowHeight, v); }

    QQuickItem* target() const { return m_target; }
    void setTarget(QQuickItem* target);

    // Sizes and places the target's children for width w and sets the target's height.
    void updateDisplayList(double w, double h);
    // Layouts done so far (each asked-for one runs once, on the next turn of the loop).
    int layouts() const { return m_layouts; }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void layoutChanged();
    void targetChanged();

private:
    void set(int& field, int value);
    void invalidate();
    void watchChildren();

    Params m_p;
    QPointer<QQuickItem> m_target;
    QList<QPointer<QQuickItem>> m_watched;
    bool m_pending = false;
    int m_layouts = 0;
};

} // namespace lumo
