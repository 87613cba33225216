/*
 * Keeps the process-wide filter record, tests users, broadcasts and the poster index against it,
 * and runs the sheet that edits it. A button or slider change ends in scheduleApply, which copies
 * the sheet's choices into the shared State and starts a delayed call; applyPendingNow then builds
 * the record, runs the applied action and writes the record to the user's store.
 * setIndividualFilters goes the other way and puts a given record into the State. The static tests
 * read that State alone, so they need no living sheet and ignore choices not yet applied.
 */
#include "module/screens/catalogue/SwipeMenuFilters.h"

#include "module/screens/catalogue/FilterButton.h"
#include "module/ui/sliders/Sliders.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "module/utils/FunctionUtils.h"
#include "module/video/stream/BroadcastData.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <platform/store/Store.h>

namespace lumo {

namespace {

const QString kMale = QStringLiteral("male");
const QString kFemale = QStringLiteral("female");
const QString kVip = QStringLiteral("vip");
const QString kWithCam = QStringLiteral("withCam");
const QString kMinAge = QStringLiteral("minAge");
const QString kMaxAge = QStringLiteral("maxAge");
const QString kNoCam = QStringLiteral("noCam");
const QStringList kLanguages{QStringLiteral("en"), QStringLiteral("ru"), QStringLiteral("ar"),
                             QStringLiteral("asian")};
const QUrl kContent(QStringLiteral("qrc:/Lumo/Screens/skins/SwipeMenuFiltersContent.qml"));

struct State {
    QVariantMap record = SwipeMenuFilters::defaultFilters();
    bool onlyWithCam = false;
    int minAge = SwipeMenuFilters::MIN_AGE;
    int maxAge = SwipeMenuFilters::MAX_AGE;
    std::function<void()> applied;
    // What the sheet showed at its last change; applied once the taps have settled, even
    // after the sheet has gone.
    QSet<QString> pendingSelection;
    int pendingMin = SwipeMenuFilters::MIN_AGE;
    int pendingMax = SwipeMenuFilters::MAX_AGE;
};
State& st()
{
    static State s;
    return s;
}

// Five-year groups with an open end: 18 to 22 give 0, 23 gives 1, 42 gives 4, and 43 and above
// stay at 5. Callers must deal with ages under MIN_AGE first, since (17 - 18) / 5 truncates to 0
// and would pass as the youngest group.
int ageGroupIndex(int age)
{
    return std::min((age - SwipeMenuFilters::MIN_AGE) / 5, 5);
}

// One tree of the index: every key of the record tried at each of the three levels.
void collect(const QVariantMap& tree, const QVariantMap& record, QStringList& out)
{
    // The presence of a key counts here, not its value: a key stored as false would still match,
    // and buildRecord leaves unselected ids out. An id listed on several matching branches is
    // appended once for each.
    for (auto k1 = record.cbegin(); k1 != record.cend(); ++k1) {
        const QVariantMap level1 = tree.value(k1.key()).toMap();
        if (level1.isEmpty())
            continue;
        for (auto k2 = record.cbegin(); k2 != record.cend(); ++k2) {
            const QVariantMap level2 = level1.value(k2.key()).toMap();
            if (level2.isEmpty())
                continue;
            for (auto k3 = record.cbegin(); k3 != record.cend(); ++k3) {
                const auto ids = level2.constFind(k3.key());
                if (ids == level2.cend())
                    continue;
                for (const QVariant& id : ids->toList()) {
                    if (id.typeId() == QMetaType::QString)
                        out.append(id.toString());
                }
            }
        }
    }
}

} // namespace

SwipeMenuFilters::SwipeMenuFilters(QQuickItem* parent) : SwipeSkinContainer(parent)
{
    setScreenNameP(QStringLiteral("filters"));
}

SwipeMenuFilters::~SwipeMenuFilters() = default;

QVariantMap SwipeMenuFilters::defaultFilters()
{
    // vip and withCam are left out; a missing key reads as false, so by default neither narrows
    // the catalogue.
    QVariantMap r{{kMale, true}, {kFemale, true}, {kMinAge, MIN_AGE}, {kMaxAge, MAX_AGE}};
    // These must cover every index ageGroupIndex can return, or users of the group left out would
    // fail checkUser.
    for (int i = 0; i <= 5; ++i)
        r.insert(QStringLiteral("age%1").arg(i), true);
    for (const QString& l : kLanguages)
        r.insert(l, true);
    return r;
}

void SwipeMenuFilters::setIndividualFilters(const std::optional<QVariantMap>& record)
{
    State& s = st();
    if (!record) {
        s.record = defaultFilters();
        s.minAge = MIN_AGE;
        s.maxAge = MAX_AGE;
        s.onlyWithCam = false;
        return;
    }
    s.record = *record;
    const int min = record->value(kMinAge).toInt();
    const int max = record->value(kMaxAge).toInt();
    // toInt gives 0 for a missing or non-numeric entry, so a record without ages falls back to the
    // full range.
    s.minAge = min == 0 ? MIN_AGE : min;
    s.maxAge = max == 0 ? MAX_AGE : max;
    s.onlyWithCam = record->value(kWithCam).toBool();
}

const QVariantMap& SwipeMenuFilters::filters()
{
    // A reference to the live record: its contents change with the next apply, so a caller that
    // needs the old filters must copy them.
    return st().record;
}

bool SwipeMenuFilters::onlyWithCam()
{
    return st().onlyWithCam;
}

int SwipeMenuFilters::minAge()
{
    return st().minAge;
}

int SwipeMenuFilters::maxAge()
{
    return st().maxAge;
}

bool SwipeMenuFilters::checkBroadcast(const BroadcastData& record)
{
    const QString& state = record.state();
    if (state == kNoCam && st().onlyWithCam)
        return false;
    if (!record.user())
        return false;
    // A photo is demanded only for a non-empty state other than noCam; an empty state goes on to
    // the user test without one.
    if (!state.isEmpty() && state != kNoCam && record.user()->photo().isEmpty())
        return false;
    return checkUser(*record.user());
}

bool SwipeMenuFilters::checkUser(const User& user)
{
    const QVariantMap& r = st().record;
    if (!r.value(user.sex() ? kMale : kFemale).toBool())
        return false;
    // Ages are matched by whole group, not against minAge and maxAge. An age under 18 gives
    // "underage", a key the defaults do not hold, so it reads as false.
    if (!r.value(getAgeGroup(user.age())).toBool())
        return false;
    // A profile without the field (NaN) is no VIP.
    return !r.value(kVip).toBool() || user.vip() > 0;
}

QString SwipeMenuFilters::getAgeGroup(int age)
{
    if (age < MIN_AGE)
        return QStringLiteral("underage");
    return QStringLiteral("age%1").arg(ageGroupIndex(age));
}

QStringList SwipeMenuFilters::getFiltered(const QVariantMap& index)
{
    QStringList out;
    const QVariantMap& record = st().record;
    collect(index.value(QStringLiteral("vip")).toMap(), record, out);
    // VIP entries are collected either way; the vip filter only removes the others.
    if (!record.value(kVip).toBool())
        collect(index.value(QStringLiteral("noVip")).toMap(), record, out);
    return out;
}

QVariantMap SwipeMenuFilters::buildRecord(const QSet<QString>& selected, int selectedMin,
                                          int selectedMax)
{
    QVariantMap r;
    for (const QString& id : selected)
        r.insert(id, true);
    // Each group the range touches is switched on whole: 25 to 34 gives indexes 1 to 3, so ages 23
    // to 37 pass. The clamp to MIN_AGE keeps a low value from producing a negative index and a key
    // such as "age-1".
    for (int i = ageGroupIndex(std::max(selectedMin, int(MIN_AGE)));
         i <= ageGroupIndex(std::max(selectedMax, int(MIN_AGE))); ++i)
        r.insert(QStringLiteral("age%1").arg(i), true);
    r.insert(kMinAge, selectedMin);
    r.insert(kMaxAge, selectedMax);
    // The sheet has no language buttons, so every language stays on; without these keys collect
    // could not match a language level.
    for (const QString& l : kLanguages)
        r.insert(l, true);
    return r;
}

void SwipeMenuFilters::setAppliedAction(std::function<void()> action)
{
    st().applied = std::move(action);
}

const QStringList& SwipeMenuFilters::buttonIds()
{
    static const QStringList ids{kMale, kFemale, kVip, kWithCam};
    return ids;
}

FilterButton* SwipeMenuFilters::button(const QString& id) const
{
    return m_buttons.value(id);
}

bool SwipeMenuFilters::applyPending()
{
    return FunctionUtils::isCallLater(&SwipeMenuFilters::applyPendingNow);
}

void SwipeMenuFilters::skinReady()
{
    SwipeSkinContainer::skinReady();
    // A skin that becomes ready again must not build the content and connect its buttons a second
    // time.
    if (content())
        return;
    QQmlEngine* engine = SkinnableComponent::engineFor(this);
    if (!engine)
        return;
    QQmlComponent component(engine, kContent, QQmlComponent::PreferSynchronous);
    QObject* made = component.create(engine->rootContext());
    auto* item = qobject_cast<QQuickItem*>(made);
    if (!item) {
        if (component.isError())
            qWarning().noquote() << "filter sheet:" << component.errorString();
        delete made;
        return;
    }
    // The C++ parent set next deletes the item with the sheet; the QML engine must not collect it
    // before that.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParent(this);
    const QVariantMap& record = st().record;
    for (const QString& id : buttonIds()) {
        auto* b = item->findChild<FilterButton*>(id);
        if (!b)
            continue;
        m_buttons.insert(id, b);
        // Set before connecting, so that showing the current record cannot schedule an apply.
        b->setSelected(record.value(id).toBool());
        connect(b, &FilterButton::toggled, this, [this, id] { buttonToggled(id); });
    }
    m_slider = item->findChild<SliderDualButtonsWithLable*>(QStringLiteral("slider"));
    if (m_slider) {
        // The inner slider may not exist yet, so this runs now and again at each partsChanged. It
        // reads the applied ages at that moment rather than values captured here.
        const auto range = [this] {
            if (SliderDualButtons* s = m_slider ? m_slider->slider() : nullptr) {
                s->setMinValue(MIN_AGE);
                s->setMaxValue(MAX_AGE);
                s->setDefault(st().minAge, st().maxAge);
            }
        };
        range();
        connect(m_slider, &SliderDualButtonsWithLable::partsChanged, this, range);
        connect(m_slider, &SliderDualButtonsWithLable::selectionChanged, this,
                &SwipeMenuFilters::scheduleApply);
    }
    setContent(item);
}

void SwipeMenuFilters::buttonToggled(const QString& id)
{
    const auto selected = [this](const QString& b) {
        const FilterButton* button = m_buttons.value(b);
        return button && button->selected();
    };
    // Nobody of either sex would leave the catalogue empty: the other one comes back.
    if ((id == kFemale || id == kMale) && !selected(kFemale) && !selected(kMale)) {
        // With only female on, tapping it off brings male on, and the other way round.
        if (FilterButton* other = m_buttons.value(id == kFemale ? kMale : kFemale))
            other->setSelected(true);
    }
    scheduleApply();
}

void SwipeMenuFilters::scheduleApply()
{
    State& s = st();
    const SliderDualButtons* slider = m_slider ? m_slider->slider() : nullptr;
    // Without a slider the applied ages are carried over, so a button tap does not reset the
    // range.
    s.pendingMin = slider ? slider->selectedMin() : s.minAge;
    s.pendingMax = slider ? slider->selectedMax() : s.maxAge;
    s.pendingSelection.clear();
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it) {
        if (it.value() && it.value()->selected())
            s.pendingSelection.insert(it.key());
    }
    // A later request replaces the pending one: a burst of taps applies once.
    FunctionUtils::callLater(&SwipeMenuFilters::applyPendingNow, APPLY_DELAY_MS);
}

void SwipeMenuFilters::applyPendingNow()
{
    State& s = st();
    // Drops the delayed call when this is run directly, which would otherwise apply the same
    // choices a second time.
    FunctionUtils::clear(&SwipeMenuFilters::applyPendingNow);
    s.minAge = s.pendingMin;
    s.maxAge = s.pendingMax;
    s.record = buildRecord(s.pendingSelection, s.pendingMin, s.pendingMax);
    s.onlyWithCam = s.pendingSelection.contains(kWithCam);
    // Runs after the record, ages and camera flag are all set, so the action already sees the new
    // filters through the static getters.
    if (s.applied)
        s.applied();
    if (const auto& store = My::lso())
        store->setValue(STORE_KEY, s.record); // a failed write leaves the filters unsaved
}

void SwipeMenuFilters::reset()
{
    // This also drops the applied action, which has to be installed again afterwards.
    st() = State{};
}

} // namespace lumo
