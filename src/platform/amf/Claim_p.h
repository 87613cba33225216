#pragma once

#include <QtGlobal>

namespace zb::amf::detail {

// Input a container's unread elements still need, at least `each` bytes apiece. A decoder
// keeps the sum over its open containers, and a new count must fit the input left beside
// it, so nested levels cannot each be sized against the same bytes. The claim shrinks as
// elements are read and is given back whole when the container is left, read or not.
class Claim {
public:
    Claim(qsizetype& claimed, quint32 count, qsizetype each)
        : m_claimed(claimed), m_each(each), m_left(qsizetype(count) * each)
    {
        m_claimed += m_left;
    }
    ~Claim() { m_claimed -= m_left; }
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

    // The next element is being read: its bytes come out of the input from here on.
    void next()
    {
        m_left -= m_each;
        m_claimed -= m_each;
    }

private:
    qsizetype& m_claimed;
    const qsizetype m_each;
    qsizetype m_left;
};

} // namespace zb::amf::detail
