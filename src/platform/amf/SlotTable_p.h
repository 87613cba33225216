#pragma once

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace zb::amf::detail {

// A decoder's reference table: most messages hold a few containers, which the inline part
// keeps without allocating; the rest go to the heap.
template <typename T, size_t N>
class SlotTable {
public:
    size_t size() const { return m_size; }
    T& operator[](size_t i) { return i < N ? m_inline[i] : m_more[i - N]; }
    const T& operator[](size_t i) const { return i < N ? m_inline[i] : m_more[i - N]; }

    void push_back(T item)
    {
        if (m_size < N)
            m_inline[m_size] = std::move(item);
        else
            m_more.push_back(std::move(item));
        ++m_size;
    }

    void clear()
    {
        for (size_t i = 0; i < m_size && i < N; ++i)
            m_inline[i] = T();
        m_more.clear();
        m_size = 0;
    }

private:
    std::array<T, N> m_inline{};
    std::vector<T> m_more;
    size_t m_size = 0;
};

} // namespace zb::amf::detail
