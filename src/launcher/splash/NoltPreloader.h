#pragma once

#include "launcher/splash/ArabicStringUtils.h"
#include "launcher/splash/Density.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QQuickItem>
#include <QRectF>

namespace zb::launcher::splash {

class BusyIndicator;
class SplashLayer;

// What the splash reads of the device when it starts.
struct SplashDevice {
    QString language; // the first of the system's preferred language codes
    double dpi = 96;  // the screen's reported dots per inch
};

// The launcher's splash: a still header of the module's first screen (menu, the two tabs
// with explore selected, filter) over the backdrop, with the spinner in the middle. It is
// mirrored for Arabic. One at a time; the host sets the labels once and the size on every
// stage resize.
class NoltPreloader : public QQuickItem {
    Q_OBJECT
public:
    static constexpr QRgb kBackground = 0xF5F6FA;
    static constexpr QRgb kHeader = 0xF8A30A;
    static constexpr QRgb kTab = 0xFFFFFF;

    static inline double scaleMode = 1;
    static inline bool rightToLeft = false;

    // One of the two one-line text fields; its box lies in the tab group's coordinates.
    struct Label {
        QString text;
        QColor color;
        QFont font;
        QRectF box;
    };
    // A tab's shape in the tab group's coordinates: filled, or outlined by `stroke`.
    struct Tab {
        QRectF rect;
        bool roundedLeft = false; // else its right-hand corners are rounded
        qreal radius = 0;
        qreal stroke = 0; // 0: filled
    };

    explicit NoltPreloader(SplashDevice device, QQuickItem* parent = nullptr);
    ~NoltPreloader() override;

    int w = 0;
    int h = 0;

    void init();
    void postersTab(const QString& text);
    void chatTab(const QString& text);
    void resizeDisplay();

    const Density& density() const { return m_density; }
    qreal headerHeight() const;
    const Tab& filledTab() const { return m_filled; }
    const Tab& outlinedTab() const { return m_outlined; }
    const Label& leftLabel() const { return m_left; }
    const Label& rightLabel() const { return m_right; }
    QPointF tabGroupPosition() const;
    QRectF menuIconRect() const;
    QRectF filterIconRect() const;
    BusyIndicator* spinner() const { return m_spinner; }
    // Whether the labels are drawn in the bundled face (else in the device's).
    bool embeddedFont() const { return m_embeddedFont; }

private:
    void setLabel(Label& label, const QString& text);
    void drawBackdrop(QPainter& p) const;
    void drawTabs(QPainter& p) const;

    SplashDevice m_device;
    Density m_density{120, 1, 's'};
    ArabicStringUtils m_shaper;
    Tab m_filled;
    Tab m_outlined;
    Label m_left;
    Label m_right;
    bool m_embeddedFont = true;
    QImage m_menu;
    QImage m_filter;
    SplashLayer* m_backdrop = nullptr;
    SplashLayer* m_tabGroup = nullptr;
    SplashLayer* m_menuLayer = nullptr;
    SplashLayer* m_filterLayer = nullptr;
    BusyIndicator* m_spinner = nullptr;
};

} // namespace zb::launcher::splash
