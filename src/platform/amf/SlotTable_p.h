#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace zb::amf::detail {

// A decoder's reference table: most messages hold a few containers, which the inline part
// keeps without allocating; the rest go to the heap. Only the slots in use are ever built or
// destroyed, since a decoder is made for every message.
template <typename T, size_t N> class SlotTable {
public:
    SlotTable() = default;
    SlotTable(const SlotTable& other) { *this = other; }
    SlotTable& operator=(const SlotTable& other)
    {
        if (this != &other) {
            clear();
            for (size_t i = 0; i < other.size(); ++i)
                push_back(other[i]);
        }
        return *this;
    }
    ~SlotTable() { clear(); }

    size_t size() const { return m_size; }
    T& operator[](size_t i) { return i < N ? inlineAt(i) : m_more[i - N]; }
    const T& operator[](size_t i) const { return i < N ? inlineAt(i) : m_more[i - N]; }

    void push_back(T item) { emplace_back(std::move(item)); }
    template <typename... Args> void emplace_back(Args&&... args)
    {
        if (m_size < N)
            ::new (static_cast<void*>(m_inline + m_size * sizeof(T)))
                T(std::forward<Args>(args)...);
        else
            m_more.emplace_back(std::forward<Args>(args)...);
        ++m_size;
    }

    void clear()
    {
        for (size_t i = 0; i < m_size && i < N; ++i)
            std::destroy_at(&inlineAt(i));
        m_more.clear();
        m_size = 0;
    }

private:
    T& inlineAt(size_t i) { return *std::launder(reinterpret_cast<T*>(m_inline + i * sizeof(T))); }
    const T& inlineAt(size_t i) const
    {
        return *std::launder(reinterpret_cast<const T*>(m_inline + i * sizeof(T)));
    }

    alignas(T) unsigned char m_inline[N * sizeof(T)];
    std::vector<T> m_more;
    size_t m_size = 0;
};

} // namespace zb::amf::detail
