#pragma once

#include "module/ui/GroupFilled.h"
#include "module/ui/SkinnableComponent.h"

#include <functional>

#include <QHash>
#include <QPointer>
#include <QQuickPaintedItem>

namespace lumo {

class FontelloButton;

// One line of text drawn by the item itself, so rows made before they reach a QML engine
// still show it.
class MenuLabel : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY lookChanged)
    Q_PROPERTY(bool underline READ underline WRITE setUnderline NOTIFY lookChanged)
public:
    explicit MenuLabel(QQuickItem* parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString& t);
    bool underline() const { return m_underline; }
    void setUnderline(bool on);
    QFont font() const;
    void paint(QPainter* painter) override;

signals:
    void lookChanged();

private:
    void measure();
    QString m_text;
    bool m_underline = false;
};

// Fades the menu in once it is on screen, stepped per frame.
class MenuFade : public QObject {
    Q_OBJECT
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget)
    Q_PROPERTY(int frames MEMBER m_frames)
    Q_PROPERTY(double alphaFrom MEMBER m_from)
    Q_PROPERTY(double alphaTo MEMBER m_to)
public:
    explicit MenuFade(QObject* parent = nullptr) : QObject(parent) {}
    ~MenuFade() override;
    QQuickItem* target() const { return m_target; }
    void setTarget(QQuickItem* t) { m_target = t; }
    Q_INVOKABLE void play();
    bool playing() const { return m_step != 0; }

private:
    QPointer<QQuickItem> m_target;
    int m_frames = 10;
    double m_from = 0, m_to = 1;
    int m_done = 0;
    int m_step = 0;
};

// A text row of the overflow menu standing in for one icon button of the room bar: a click
// anywhere on the row is a click on that button.
class DropDownMenuButton : public HGroupFilled {
    Q_OBJECT
    Q_PROPERTY(FontelloButton* closeRoom READ closeRoom CONSTANT)
    Q_PROPERTY(MenuLabel* linkLabel READ linkLabel CONSTANT)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(FontelloButton* fontelloButton READ fontelloButton WRITE setFontelloButton NOTIFY
                   fontelloButtonChanged)
    QML_ELEMENT
public:
    explicit DropDownMenuButton(QQuickItem* parent = nullptr);

    FontelloButton* closeRoom() const { return m_icon; }
    MenuLabel* linkLabel() const { return m_label; }
    QString text() const { return m_text; }
    void setText(const QString& t);
    FontelloButton* fontelloButton() const { return m_button; }
    void setFontelloButton(FontelloButton* b);
    // Called after the row passed its click on.
    std::function<void()> remove;

    // Lays the icon and the label out; the row's preferred width follows.
    void layoutRow();

signals:
    void textChanged();
    void fontelloButtonChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    FontelloButton* m_icon;
    MenuLabel* m_label;
    QString m_text;
    QPointer<FontelloButton> m_button;
};

// The room bar's overflow menu: a text row for each icon button that did not fit. It closes on
// the first click anywhere in the application; a click outside its rows is used up by that.
// There is one open at a time.
class DropDownMenu : public VGroupFilled {
    Q_OBJECT
    Q_PROPERTY(MenuFade* fade READ fade CONSTANT)
    Q_PROPERTY(double right READ right WRITE setRight NOTIFY rightChanged)
    Q_PROPERTY(double minWidth READ minWidth CONSTANT)
    QML_ELEMENT
public:
    static constexpr double kDepth = 100001;

    explicit DropDownMenu(QQuickItem* parent = nullptr);
    ~DropDownMenu() override;

    MenuFade* fade() const { return m_fade; }
    double right() const { return m_right; }
    void setRight(double r);
    double minWidth() const { return m_minWidth; }

    // The string key of a button's glyph, or empty when the glyph has no row text.
    static QString keyForGlyph(const QString& glyph);

    // Rows for the buttons that take part in layout, between two 8-high spacers.
    void showButtons(const QList<FontelloButton*>& buttons);
    QList<DropDownMenuButton*> rows() const;

    // Puts the menu over the application object, hidden and above everything, and fades it in.
    void present(QQuickItem* app);
    // Takes the open menu off (it is deleted after) and lets go of the click catcher.
    static void remove();
    static DropDownMenu* openMenu();

signals:
    void rightChanged();
    // The menu left the application object (the room bar drops its reference).
    void closed();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    void layoutColumn();
    void place();
    void catchClicks(QQuickItem* app);
    void skinRows();

    MenuFade* m_fade;
    double m_right = 10;
    double m_minWidth = 182;
    bool m_listening = false;
    QPointer<QQuickItem> m_catcher;
};

// The user sheet's small action: an icon glyph over a caption. The glyph rises a little while
// the pointer is over it.
class TouchContextItem : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY iconChanged)
    Q_PROPERTY(int gap READ gap NOTIFY currentStateChanged)
    Q_PROPERTY(int paddingTop READ paddingTop NOTIFY currentStateChanged)
    Q_PROPERTY(QColor color READ color CONSTANT)
    QML_ELEMENT
public:
    explicit TouchContextItem(QQuickItem* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& t);
    QString icon() const { return m_icon; }
    void setIcon(const QString& i);
    bool over() const { return currentState() == QLatin1String("over"); }
    int gap() const { return over() ? 5 : 3; }
    int paddingTop() const { return over() ? 0 : 2; }
    static int paddingLeft() { return 6; }
    static int paddingRight() { return 6; }
    static int paddingBottom() { return 2; }
    QColor color() const { return QColor(0x21, 0x21, 0x21); }

signals:
    void textChanged();
    void iconChanged();
    void clicked();

protected:
    QUrl defaultSkinUrl() const override
    {
        return QUrl(QStringLiteral("qrc:/Lumo/Ui/skins/TouchContextItemSkin.qml"));
    }
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_text;
    QString m_icon;
};

} // namespace lumo
