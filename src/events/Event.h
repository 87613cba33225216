#pragma once

#include <functional>

#include <QObject>
#include <QString>

// The launcher exports these to the module; everything else in either program stays private.
#pragma GCC visibility push(default)

namespace zb::events {

// An event with a string type, as the two programs exchange them. Listeners sit on a target
// object; a bubbling event then rises through the target's parents (visual parents for items).
class Event : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString type READ type CONSTANT)
    Q_PROPERTY(bool bubbles READ bubbles CONSTANT)
    Q_PROPERTY(bool cancelable READ cancelable CONSTANT)
public:
    explicit Event(const QString& type, bool bubbles = false, bool cancelable = false);
    ~Event() override;

    QString type() const { return m_type; }
    bool bubbles() const { return m_bubbles; }
    bool cancelable() const { return m_cancelable; }

    // The object the event was dispatched on, and the one whose listeners run now.
    QObject* target() const { return m_target; }
    QObject* currentTarget() const { return m_currentTarget; }
    bool wasDispatched() const { return m_dispatched; }

    // The copy made when an already dispatched event is dispatched again: same type and
    // fields, the class's default bubbling.
    virtual Event* clone() const;

private:
    friend void dispatch(QObject* target, Event& event);
    QString m_type;
    bool m_bubbles;
    bool m_cancelable;
    bool m_dispatched = false;
    QObject* m_target = nullptr;
    QObject* m_currentTarget = nullptr;
};

using Listener = std::function<void(Event&)>;

// Registers `listener` for events of `type` reaching `target`. It is dropped when the
// target or the context is destroyed, or by removeListener with the returned id.
int addListener(QObject* target, const QString& type, QObject* context, Listener listener);
void removeListener(int id);
int listenerCount(QObject* target);

// Runs the listeners on `target`, then, for a bubbling event, on each parent in turn. An
// event that was dispatched before travels as its clone, so receivers never share it.
void dispatch(QObject* target, Event& event);

} // namespace zb::events

#pragma GCC visibility pop
