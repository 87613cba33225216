#include "module/ui/FrameTicker.h"

#include "module/utils/FunctionUtils.h"

#include <QQuickWindow>

#include <algorithm>

FrameTicker& FrameTicker::instance()
{
    static FrameTicker ticker;
    return ticker;
}

void FrameTicker::attach(QQuickWindow* window)
{
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    if (window) {
        connect(window, &QQuickWindow::afterAnimating, this, &FrameTicker::tick);
        // Keep frames coming while something animates per frame.
        connect(this, &FrameTicker::ticked, window, [this] {
            if (!m_entries.empty() && m_window)
                m_window->update();
        });
    }
}

void FrameTicker::tick()
{
    ++m_frames;
    FunctionUtils::update();
    // Steppers may add or remove steppers; run the ones present at the start of the frame.
    std::vector<int> ids;
    ids.reserve(m_entries.size());
    for (const Entry& e : m_entries)
        ids.push_back(e.id);
    for (int id : ids) {
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; });
        if (it == m_entries.end())
            continue;
        if (!it->owner) {
            m_entries.erase(it);
            continue;
        }
        Step step = it->step;
        step();
    }
    emit ticked();
}

int FrameTicker::add(QObject* owner, Step step)
{
    const int id = m_nextId++;
    m_entries.push_back({id, owner, std::move(step)});
    if (m_window)
        m_window->update();
    return id;
}

void FrameTicker::remove(int id)
{
    std::erase_if(m_entries, [id](const Entry& e) { return e.id == id; });
}

bool FrameTicker::contains(int id) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; });
}
