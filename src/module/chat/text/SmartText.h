#pragma once

#include "module/chat/text/TemplateValues.h"
#include "module/chat/text/TextFormat.h"

#include <functional>
#include <memory>
#include <optional>

#include <QImage>
#include <QList>
#include <QQuickItem>
#include <QRectF>
#include <QSizeF>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QTextDocument;
class QTextLayout;

namespace lumo {

class SmartTextObjects;

// The one rich text line of the client: text runs and inline pictures, some of them active,
// laid out with Qt's text layout into wrapped bidirectional lines at a width. The paragraph is
// built once from the elements and re-broken for each new width; a repeated width costs
// nothing. It paints itself through a QImage, which toImage() gives to shots as well.
// Geometry of elements is in points; widths and heights of the item are pixels (points x
// SCALE_N).
class SmartText : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    using Action = std::function<void()>;

    struct Element {
        enum class Kind { Text, Picture };
        Kind kind = Kind::Text;
        QString text;
        TextFormat format;
        // Pictures: the advance box and where the picture is drawn in it, in points.
        QImage picture;
        QSizeF box;
        QRectF drawRect;
        Action action; // none: inactive
        bool active() const { return bool(action); }
    };
    using ElementPtr = std::shared_ptr<Element>;

    // Where an active element lies on one laid-out line, in that line's coordinates.
    struct Region {
        int line = 0;
        QRectF rect;
        ElementPtr element;
    };

    static constexpr int STICKER_HEIGHT = 80;
    static constexpr int PRESENT_HEIGHT = 80;
    static constexpr double fontSize = 14;

    static const TextFormat& baseFormat();
    static const TextFormat& bigBaseFormat();
    static const TextFormat& nameOnlineFormat();
    static const TextFormat& nameOfflineFormat();
    static const TextFormat& privateFormat();
    static const TextFormat& systemFormat();
    static const TextFormat& invisibleFormat();
    static const TextFormat& linkFormat();
    static const TextFormat& baseFormatKorean();
    static const TextFormat& nameOnlineFormatKorean();
    static const TextFormat& nameOfflineFormatKorean();
    static const TextFormat& privateFormatKorean();
    static const TextFormat& systemFormatKorean();
    static const TextFormat& linkFormatKorean();
    static const TextFormat& senderFormat();
    static const TextFormat& senderFormatSystem();
    // The Korean twin of a shared default format; the format itself when it has none.
    static const TextFormat& koreanTwin(const TextFormat& format);

    // The level heart picture beside names; none for a level without one. The start-up may
    // install the hearts' own source; the default draws a plain heart for levels 0 to 24.
    static void setHeartSource(std::function<QImage(int level)> source);
    static QImage heartSource(int level);

    explicit SmartText(QQuickItem* parent = nullptr);
    ~SmartText() override;

    int type() const { return m_type; }
    void setType(int type) { m_type = type; }
    const Action& clickCallback() const { return m_clickCallback; }
    void setClickCallback(Action callback) { m_clickCallback = std::move(callback); }
    int contentWidth() const { return m_contentWidth; }
    bool haveHart() const { return m_haveHart; }
    bool isNeedReRender() const { return m_isNeedReRender; }
    void setNeedReRender(bool value) { m_isNeedReRender = value; }
    const QList<ElementPtr>& elementsVector() const { return m_elements; }
    // The owner renders with force afterwards, or marks the line when it is off screen.
    void setElementsVector(QList<ElementPtr> elements);
    const QList<Region>& regions() const { return m_regions; }
    int lineCount() const;
    int linkCount() const { return m_linkCount; }
    // The paragraph's text as built (what a copy takes).
    QString rawText() const;
    bool rightToLeft() const { return m_rtl; }
    // Fields of markup underline a link under the pointer, not only while pressed.
    void setUnderlineOnHover(bool on);
    // The element shown pressed (or hovered), if any.
    const ElementPtr& overElement() const { return m_overElement; }

    void addText(const QString& text, std::optional<TextFormat> format = {});
    void addFontelloIcon(const QString& glyph, quint32 color, int sizeStep = 0);
    // box: advance width and height in points (height 0: the picture's); none: the picture's
    // own size. drawRect: where it is drawn in the box; none: the box.
    ElementPtr addGraphic(const QImage& picture, std::optional<QSizeF> box = {},
                          std::optional<QRectF> drawRect = {});
    ElementPtr addGraphicLink(const QImage& picture, Action onClick,
                              std::optional<QSizeF> box = {});
    ElementPtr addLink(const QString& text, Action onClickCallback,
                       std::optional<TextFormat> format = {}, bool userNick = false);
    void addUserNick(const UserPtr& user, bool isHeart = true,
                     std::optional<TextFormat> format = {});
    void addCard(const CardPtr& card);
    void addCardIcon(const CardIcon& icon);
    void addPresent(const PresentModel& gift);
    void addSmartText(const QString& base, const QVariantMap& values,
                      std::optional<TextFormat> format = {}, bool systemNicks = false);

    // Lays the line out at `width` pixels and answers its height.
    int render(int width, bool force = false);
    // The active element whose region, widened by 8 points, holds the point (item pixels).
    ElementPtr getElementUnderMouse(const QPointF& pos) const;
    // With exactly one user-name link, runs the last link's action and answers true.
    bool isOneAction();

    // Where touches land: the laid-out lines widened by 4 points.
    QRectF hitArea() const { return m_hitArea; }
    bool contains(const QPointF& point) const override;
    // What the line shows, painted into a picture; `origin` gets where its top-left sits in
    // the item (it may lie above or left of the item for descents and glows).
    QImage toImage(qreal devicePixelRatio = 1, QPointF* origin = nullptr) const;
    // Pixels per point.
    static double scale();

protected:
    // The default format of a text run in this kind of line.
    virtual const TextFormat& kindFormat(bool korean) const;
    // Element list edits (the moderator deletion) reset this.
    void setHaveHart(bool value) { m_haveHart = value; }

    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;

private:
    friend class SmartTextObjects;
    struct Laid;

    void rebuild();
    void layoutLines(int width);
    void paintContent(QPainter& p) const;
    void changed();
    ElementPtr append(ElementPtr element);
    void setOver(const ElementPtr& element);

    int m_type = 0;
    Action m_clickCallback;
    int m_contentWidth = 0;
    int m_height = 0;
    bool m_haveHart = false;
    bool m_isNeedReRender = false;
    bool m_rtl = false;
    QList<ElementPtr> m_elements;
    QList<Region> m_regions;
    ElementPtr m_overElement;
    int m_linkCount = 0;
    Action m_onlyAction;
    QRectF m_hitArea;
    std::unique_ptr<Laid> m_laid;
    bool m_imageDirty = true;
    bool m_hoverUnderline = false;
};

} // namespace lumo
