#pragma once

#include <array>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <typeinfo>

#include <QObject>
#include <QPointer>
#include <QString>

namespace lumo {

// Deferred calls run at frame ends: at most one pending call per function, a new request
// replacing the pending one (due time and arguments alike). The window calls update() once
// per frame.
//
// A function is identified by what it is: a free or static function by its address, a
// member function by the object and the member, so taking the same member from the same
// object twice names the same pending call. Lambdas have no identity of their own and are
// queued under an explicit Key.
class FunctionUtils {
public:
    class Key {
    public:
        template <typename R, typename... P> static Key of(R (*fn)(P...))
        {
            Key k;
            k.setCode(fn);
            return k;
        }
        template <typename O, typename C, typename M> static Key of(const O* object, M C::*member)
        {
            Key k;
            k.m_object = static_cast<const void*>(object);
            k.setCode(member);
            return k;
        }
        static Key named(const QString& name)
        {
            Key k;
            k.m_name = name;
            return k;
        }

        auto operator<=>(const Key& other) const
        {
            if (auto c = m_object <=> other.m_object; c != 0)
                return c;
            if (auto c = m_type <=> other.m_type; c != 0)
                return c;
            if (auto c = std::memcmp(m_code.data(), other.m_code.data(), m_code.size()); c != 0)
                return c <=> 0;
            return QString::compare(m_name, other.m_name) <=> 0;
        }
        bool operator==(const Key& other) const { return (*this <=> other) == 0; }

    private:
        template <typename F> void setCode(F f)
        {
            static_assert(sizeof(F) <= sizeof(m_code));
            std::memcpy(m_code.data(), &f, sizeof(F));
            m_type = typeid(F).hash_code();
        }
        const void* m_object = nullptr;
        std::size_t m_type = 0;
        std::array<unsigned char, 2 * sizeof(void*)> m_code{};
        QString m_name;
    };

    // Free or static function.
    template <typename R, typename... P, typename... A>
    static void callLater(R (*fn)(P...), qint64 delay = 0, A&&... args)
    {
        schedule(Key::of(fn), delay, [fn, t = std::make_tuple(std::forward<A>(args)...)]() mutable {
            std::apply([fn](auto&... a) { fn(a...); }, t);
        });
    }

    // Member function of an object. A QObject that is destroyed first drops its call.
    template <typename O, typename C, typename M, typename... A>
    requires std::is_member_function_pointer_v<M C::*> && std::is_base_of_v<C, O>
    static void callLater(O* object, M C::*member, qint64 delay = 0, A&&... args)
    {
        auto target = guard(static_cast<C*>(object));
        schedule(Key::of(object, member), delay,
                 [target, member, t = std::make_tuple(std::forward<A>(args)...)]() mutable {
                     if (C* o = target())
                         std::apply([o, member](auto&... a) { (o->*member)(a...); }, t);
                 });
    }

    // Member function of a shared object, kept alive while the call is pending.
    template <typename O, typename C, typename M, typename... A>
    requires std::is_member_function_pointer_v<M C::*> && std::is_base_of_v<C, O>
    static void callLater(const std::shared_ptr<O>& object, M C::*member, qint64 delay = 0,
                          A&&... args)
    {
        schedule(Key::of(object.get(), member), delay,
                 [object, member, t = std::make_tuple(std::forward<A>(args)...)]() mutable {
                     std::apply([&object,
                                 member](auto&... a) { (static_cast<C&>(*object).*member)(a...); },
                                t);
                 });
    }

    // Any callable under an explicit key.
    static void callLater(const Key& key, std::function<void()> fn, qint64 delay = 0)
    {
        schedule(key, delay, std::move(fn));
    }

    template <typename R, typename... P> static void clear(R (*fn)(P...)) { clear(Key::of(fn)); }
    template <typename O, typename C, typename M> static void clear(const O* object, M C::*member)
    {
        clear(Key::of(object, member));
    }
    template <typename O, typename C, typename M>
    static void clear(const std::shared_ptr<O>& object, M C::*member)
    {
        clear(Key::of(object.get(), member));
    }
    static void clear(const Key& key);

    template <typename R, typename... P> static bool isCallLater(R (*fn)(P...))
    {
        return isCallLater(Key::of(fn));
    }
    template <typename O, typename C, typename M>
    static bool isCallLater(const O* object, M C::*member)
    {
        return isCallLater(Key::of(object, member));
    }
    template <typename O, typename C, typename M>
    static bool isCallLater(const std::shared_ptr<O>& object, M C::*member)
    {
        return isCallLater(Key::of(object.get(), member));
    }
    static bool isCallLater(const Key& key);

    // Runs the calls whose due time lies strictly before the clock's reading.
    static void update()
    {
        if (s_mayBePending)
            runPass();
    }

    // Where an exception thrown by a deferred function goes (the application's handler of
    // uncaught errors); without one it is logged. The pass goes on with the other calls.
    static void setErrorHandler(std::function<void(std::exception_ptr)> handler);
    // Hands an error to that handler (or the log).
    static void reportError(std::exception_ptr error);

    // Drops every pending call.
    static void reset();
    static int pendingCount();
    // The earliest due time of a pending call (process clock), none when nothing waits.
    static std::optional<qint64> nextDue();
    // Called whenever a call is queued: frames are drawn only on demand, so the frame source
    // must know that a deferred call waits for one.
    static void setWakeup(std::function<void()> wakeup);

private:
    static void schedule(const Key& key, qint64 delay, std::function<void()> fn);
    static void runPass();

    template <typename C> static auto guard(C* object)
    {
        if constexpr (std::is_base_of_v<QObject, C>) {
            QPointer<QObject> p(const_cast<std::remove_const_t<C>*>(object));
            return [p, object]() -> C* { return p ? object : nullptr; };
        } else {
            return [object]() -> C* { return object; };
        }
    }

    static inline bool s_mayBePending = false;
};

} // namespace lumo
