#pragma once

#include "module/ui/PopUp.h"

#include <functional>

#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// The birthday picker of the profile editor: one list of days, months or years; a tap on a row
// sets that part of my birthday and my age in my record and closes. The save happens when my
// profile closes.
class PopupBuyPresent : public PopUp {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString newState READ newState WRITE setNewState NOTIFY listChanged)
    Q_PROPERTY(QVariantMap dayInfo READ dayInfo WRITE setDayInfo NOTIFY dayInfoChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY listChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY listChanged)
    Q_PROPERTY(int bgrW READ bgrW NOTIFY listChanged)
    Q_PROPERTY(int bgrH READ bgrH NOTIFY listChanged)
    Q_PROPERTY(bool mobile READ mobile NOTIFY mobileChanged)
public:
    static inline const QString DAY = QStringLiteral("day");
    static inline const QString MONTH = QStringLiteral("month");
    static inline const QString YEAR = QStringLiteral("year");
    static constexpr int FIRST_YEAR = 1900;
    static constexpr int ROW_HEIGHT = 40;
    static constexpr unsigned OVER_STROKE = 0xDDDDDD;
    static constexpr unsigned OVER_FILL = 0xEEEEEE;

    struct Services {
        std::function<void(bool)> setEditedProfile;
        // The UI language's name of month 0..11; the system locale's when unset.
        std::function<QString(int month)> monthName;
    };
    static void installServices(Services services);

    struct Row {
        QString label;
        int value = 0;
    };
    // The list of a state and its current row, for `currentYear` (UTC).
    static QList<Row> rowsFor(const QString& state, int currentYear);
    static int currentIndexFor(const QString& state, const QList<Row>& rows,
                               const QVariantMap& dayInfo);
    // UTC ms of year, month (0..11) and day, a day past its month's end running on.
    static double birthdayMs(int year, int month, int day);
    // dayInfo of a birthday in UTC ms; year 0 for none.
    static QVariantMap dayInfoOf(double birthdayMs);

    explicit PopupBuyPresent(QQuickItem* parent = nullptr);

    // As the birthday row opens it: the part tapped, with the birthday shown.
    static PopupBuyPresent* open(const QVariantMap& dayInfo, const QString& state);

    QString newState() const { return m_state; }
    // "day", "month" or "year" fills the list; another name is ignored.
    void setNewState(const QString& state);
    QVariantMap dayInfo() const { return m_dayInfo; }
    void setDayInfo(const QVariantMap& info);
    QVariantList rows() const;
    int currentIndex() const { return m_currentIndex; }
    int bgrW() const { return m_bgrW; }
    int bgrH() const { return m_bgrH; }
    bool mobile() const { return m_mobile; }

    Q_INVOKABLE void rowTapped(int index);
    Q_INVOKABLE QString str(const QString& key) const;

signals:
    void listChanged();
    void dayInfoChanged();
    void mobileChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void ensureLook();
    void updateMobile();

    QString m_state;
    QVariantMap m_dayInfo;
    QList<Row> m_rows;
    int m_currentIndex = 0;
    int m_bgrW = 300;
    int m_bgrH = 400;
    bool m_mobile = false;
    QPointer<QQuickItem> m_look;
    bool m_lookTried = false;
};

} // namespace lumo
