#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// The level heart: a small picture of a user's level (0 to 24), letterboxed into its box, and
// greyed and half transparent while the user is offline. Its pictures also fly as like hearts.
class Hart : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(int lvl READ lvl WRITE setLvl NOTIFY lvlChanged)
    Q_PROPERTY(bool online READ online WRITE setOnline NOTIFY onlineChanged)
    QML_ELEMENT
public:
    static constexpr int WIDTH = 27;
    static constexpr int HEIGHT = 24;
    static constexpr int MAX_LEVEL = 24;
    // The largest width a flying heart is drawn at.
    static constexpr int FLY_WIDTH = 28;

    // The heart of a level in the screen's size class, decoded once and kept for the app's
    // life; null for a level without a picture.
    static const QImage* getHartSource(int level);
    // The picture's name: "hart" + level + "_" + size class.
    static QString pictureName(int level, const QString& sizeClass);
    // The pixel size of a heart in a size class ("s", "m", "l").
    static QSize pixelSize(const QString& sizeClass);
    // The offline look: grey from the luminance weights, alpha halved.
    static QImage offlineFilter(const QImage& source);

    explicit Hart(QQuickItem* parent = nullptr);

    int lvl() const { return m_lvl; }
    void setLvl(int level);
    bool online() const { return !m_filtered; }
    void setOnline(bool on);
    // What is drawn now; null when nothing.
    const QImage* picture() const { return m_picture; }
    // How often the offline filter was put on (it is put on only when none is set).
    int filterSetCount() const { return m_filterSets; }

    void paint(QPainter* painter) override;

signals:
    void lvlChanged();
    void onlineChanged();

private:
    int m_lvl = -1;
    const QImage* m_picture = nullptr;
    bool m_filtered = false;
    QImage m_offline;
    int m_filterSets = 0;
};

} // namespace lumo
