#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QVector>

namespace lumo {

inline namespace live {
class BroadcastData;
}
using BroadcastPtr = std::shared_ptr<BroadcastData>;

// The catalogue's masonry: columns of equal width, each tile as high as its picture's aspect
// asks, a landscape tile now and then across two columns. In virtual mode only the tiles
// near the window are placed, and a pass that rebuilt nothing stops at the first tile below it.
class PostersLayout : public QObject {
    Q_OBJECT
public:
    int columnWidth = 180;
    int rowHeight = 180;
    int paddingBottom = 24;
    int paddingTop = 4;
    int paddingLeft = 4;
    int paddingRight = 10;
    int horizontalGap = 4;
    int verticalGap = 4;

    struct Placement {
        int index = 0;
        QRectF rect;
    };
    struct Pass {
        QVector<Placement> placed;
        double contentWidth = 0;
        double contentHeight = 0;
        bool full = false;
        int columns = 0;
        double column = 0;
    };

    explicit PostersLayout(QObject* parent = nullptr);

    // An insertion inside the list (not at the end of the `length` items now listed), or a
    // removal, shifts the cached ratios: they are dropped.
    void elementAdded(int index, int length);
    void elementRemoved(int index);

    // One pass over `items` (a null entry is an item that is not a record) for a container of
    // width w and height h scrolled to s.
    Pass updateDisplayList(const QList<BroadcastPtr>& items, double w, double h, double s,
                           bool virtualMode = true);

    // Height over width of a picture record: its video size, else its photo's sized URL,
    // clamped to 0.3..3 (0.75 when unknown), turned for a picture on its side.
    static double ratioOf(const BroadcastData& record);
    // Height over width read from a sized photo URL ("base_w_h.ext"); NaN without a size.
    static double proportionsByUrl(const QString& url);

    double contentHeight() const { return m_contentHeight; }
    int cachedRatios() const { return int(m_ratios ? m_ratios->size() : 0); }

private:
    std::optional<double> m_lastW, m_lastH;
    std::unique_ptr<QVector<double>> m_ratios;
    double m_contentHeight = 0;
    double m_contentWidth = 0;
};

} // namespace lumo
