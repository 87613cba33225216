#pragma once

#include "module/ui/SkinnableComponent.h"
#include "module/ui/banner/UpMessageQueueItem.h"

#include <functional>
#include <optional>

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QStringList>

namespace lumo {

class BannerTween;
class GroupFilled;

// The top banner itself: a card that slides down over the chat column, counts frames down to
// its own close unless it has buttons, and closes on any click in the application. Used once:
// every banner UpMessager puts on screen is a new one.
class UpMessage : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool hasTitle READ hasTitle CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QImage bitmap READ bitmap CONSTANT)
    Q_PROPERTY(bool hasBitmap READ hasBitmap CONSTANT)
    Q_PROPERTY(QStringList buttonLabels READ buttonLabels CONSTANT)
    Q_PROPERTY(bool noClick READ noClick CONSTANT)
    Q_PROPERTY(bool autoClose READ autoClose CONSTANT)
    Q_PROPERTY(int autoCloseTimer READ autoCloseTimer NOTIFY autoCloseTimerChanged)
    Q_PROPERTY(int autoCloseDelay READ autoCloseDelay CONSTANT)
    Q_PROPERTY(QString timeLabel READ timeLabel NOTIFY timeLabelChanged)
    Q_PROPERTY(bool mouseOver READ mouseOver NOTIFY mouseOverChanged)
    Q_PROPERTY(bool imageOver READ imageOver NOTIFY imageOverChanged)
    Q_PROPERTY(double imageHeight READ imageHeight NOTIFY imageOverChanged)
    Q_PROPERTY(double imageTop READ imageTop NOTIFY imageOverChanged)
    QML_ELEMENT
    QML_UNCREATABLE("made by UpMessager")
public:
    static constexpr int SHOW_TIMER_DELAY = 200;
    static constexpr int IMAGE_HEIGHT = 62;
    // How long a slide takes; clicks' actions and the removal wait for it.
    static constexpr qint64 kSlideMs = 300;
    static constexpr double kDimmerAlpha = 0.6;

    // The close delay D in frames for a title (empty: none) and a text.
    static int closeDelay(const QString& title, const QString& text);
    // One frame of the countdown: the counter after a frame with the pointer over the banner or
    // not, for a close delay d.
    static int nextCount(int count, int delay, bool pointerOver);
    // The countdown digit shown at counter c, or none before the last SHOW_TIMER_DELAY frames.
    static std::optional<int> countdownDigit(int count, int delay);

    explicit UpMessage(QQuickItem* parent = nullptr);
    ~UpMessage() override;

    // Fills the banner from a request (the picture already loaded or none).
    void setup(const UpMessageQueueItem& item, const QImage& picture);

    QString title() const { return m_title.value_or(QString()); }
    bool hasTitle() const { return m_title.has_value() && !m_title->isEmpty(); }
    QString text() const { return m_text; }
    QImage bitmap() const { return m_bitmap; }
    bool hasBitmap() const { return !m_bitmap.isNull(); }
    QStringList buttonLabels() const;
    const std::optional<QList<ButtonModel>>& buttons() const { return m_buttons; }
    QQuickItem* content() const { return m_content; }
    bool noClick() const { return m_noClick; }
    bool autoClose() const { return m_autoClose; }
    int autoCloseTimer() const { return m_autoCloseTimer; }
    int autoCloseDelay() const { return m_autoCloseDelay; }
    QString timeLabel() const { return m_timeLabel; }
    bool mouseOver() const { return m_mouseOver; }
    bool imageOver() const { return m_imageOver; }
    double imageHeight() const { return m_imageOver ? IMAGE_HEIGHT + 2 : IMAGE_HEIGHT; }
    double imageTop() const { return m_imageOver ? 22 : 24; }

    // Slide in, start counting (when it closes by itself) and listen to the application's clicks.
    void start();
    // Slide out; UpMessager::close takes it off once the slide's time has passed.
    void close();
    void animateDown();
    void animateUp();

    bool isSliding() const;
    bool isCounting() const { return m_counter != 0; }
    bool isClosing() const { return m_closing; }
    // The modal dimmer while it is on the application, else null.
    QQuickItem* dimmer() const;

    // From the skin: the button at `index` of the row was clicked.
    Q_INVOKABLE void buttonClicked(int index);

signals:
    void autoCloseTimerChanged();
    void timeLabelChanged();
    void mouseOverChanged();
    void imageOverChanged();

protected:
    QUrl defaultSkinUrl() const override
    {
        return QUrl(QStringLiteral("qrc:/Lumo/Banner/UpMessageSkin.qml"));
    }
    void skinReady() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;

private:
    void countFrame();
    void setTimeLabel(const QString& label);
    void setMouseOver(bool over);
    void setImageOver(bool over);
    bool onPicture(QPointF local) const;
    void listen(QQuickWindow* window);
    void leaveScreen();
    static void runAfterSlide(std::function<void()> fn);

    std::optional<QString> m_title;
    QString m_text;
    std::function<void()> m_action, m_imageAction;
    QImage m_bitmap;
    std::optional<QList<ButtonModel>> m_buttons;
    QPointer<QQuickItem> m_content;
    bool m_noClick = false;
    bool m_autoClose = true;

    int m_autoCloseTimer = 0;
    int m_autoCloseDelay = 0;
    int m_counter = 0; // FrameTicker id while counting
    QString m_timeLabel;
    bool m_mouseOver = false;
    bool m_imageOver = false;
    bool m_started = false;
    bool m_closing = false;
    QPointF m_pressAt;

    BannerTween* m_mover = nullptr;
    BannerTween* m_fade = nullptr;
    GroupFilled* m_dimmer = nullptr;
    QPointer<QQuickWindow> m_listening;
};

} // namespace lumo
