#pragma once

#include "module/ui/menu/SwipeSkinContainer.h"
#include "module/ui/sliders/Sliders.h"

#include <optional>

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace lumo {

inline namespace live {
class BroadcastData;
}
class FilterButton;
class User;

// The catalogue's filters: the bottom sheet that sets them, and the one filter record of the
// process with the tests every catalogue entry must pass. The record lives in the signed-in
// user's store under "filters", so each user on a device keeps their own.
class SwipeMenuFilters : public SwipeSkinContainer {
    Q_OBJECT
    QML_ELEMENT
public:
    static constexpr int MIN_AGE = 18;
    static constexpr int MAX_AGE = 45;
    static constexpr int APPLY_DELAY_MS = 500;
    static inline const QString STORE_KEY = QStringLiteral("filters");

    explicit SwipeMenuFilters(QQuickItem* parent = nullptr);
    ~SwipeMenuFilters() override;

    // A record becomes the filter record as it is; none installs the defaults.
    static void setIndividualFilters(const std::optional<QVariantMap>& record);
    static const QVariantMap& filters();
    static QVariantMap defaultFilters();
    static bool onlyWithCam();
    static int minAge();
    static int maxAge();

    static bool checkBroadcast(const BroadcastData& record);
    static bool checkUser(const User& user);
    static QString getAgeGroup(int age);
    // The photo-poster candidates of the "online" index {vip, noVip}.
    static QStringList getFiltered(const QVariantMap& index);
    // The record the sheet writes for its selection and the slider's range.
    static QVariantMap buildRecord(const QSet<QString>& selected, int selectedMin, int selectedMax);

    // What an apply does beyond the record: the catalogue's paging reset and re-sort.
    static void setAppliedAction(std::function<void()> action);

    // The buttons' ids, in their row's order.
    static const QStringList& buttonIds();
    FilterButton* button(const QString& id) const;
    SliderDualButtonsWithLable* slider() const { return m_slider; }
    // The debounced apply is waiting; applyPendingNow runs it at once.
    static bool applyPending();
    static void applyPendingNow();

    static void reset();

protected:
    void skinReady() override;

private:
    void buttonToggled(const QString& id);
    void scheduleApply();

    QPointer<SliderDualButtonsWithLable> m_slider;
    QHash<QString, QPointer<FilterButton>> m_buttons;
};

} // namespace lumo
