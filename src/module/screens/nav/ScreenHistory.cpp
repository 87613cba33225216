#include "module/screens/nav/ScreenHistory.h"

#include "module/core/ModuleState.h"

namespace lumo {

namespace {
struct State {
    QStringList history;
    std::optional<QString> lastType;
    std::optional<QString> heldBack;
};
State& st()
{
    static State s;
    return s;
}
} // namespace

void ScreenHistory::addToScreenHistory(const QString& type)
{
    State& s = st();
    if (s.lastType == type)
        return;
    if (s.heldBack) {
        s.history.append(*s.heldBack);
        s.heldBack.reset();
    }
    s.lastType = type;
    if (s.history.size() > MaxEntries - 1)
        s.history.removeFirst();
    s.history.append(type);
}

const QStringList& ScreenHistory::screenHistory()
{
    return st().history;
}
void ScreenHistory::clearHistory()
{
    st().history.clear();
}
std::optional<QString> ScreenHistory::lastHistoryType()
{
    return st().lastType;
}
std::optional<QString> ScreenHistory::lastoneBack()
{
    return st().heldBack;
}
void ScreenHistory::backButtonClick() {}
bool ScreenHistory::specialKeyAction(QKeyEvent* event)
{
    (void)event;
    return false;
}
void ScreenHistory::reset()
{
    st() = State{};
}

namespace {
const ModuleReset registered{ResetOrder::ScreenHistory, &ScreenHistory::reset};
} // namespace

} // namespace lumo
