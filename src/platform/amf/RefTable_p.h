#pragma once

#include "platform/amf/Value.h"

#include <array>
#include <unordered_map>
#include <utility>

namespace zb::amf::detail {

// Containers an encoder has written, by address and serial. A container freed during the
// message may hand its address to a new one; the serial tells them apart, so the new one is
// never sent as a reference, and the table need not keep anything alive. Most messages hold a
// handful, which a short array finds faster than a hash and without allocating; big graphs
// move to a hash map.
class RefTable {
public:
    RefTable() = default;
    RefTable(const RefTable&) = delete;
    RefTable& operator=(const RefTable&) = delete;

    // The index of this very container, or -1. Only a live container is ever passed in.
    int find(const Node* node) const
    {
        if (m_map.empty()) {
            for (int i = 0; i < m_count; ++i) {
                const Entry& e = m_small[size_t(i)];
                if (e.node == node && e.serial == node->m_serial)
                    return e.index;
            }
            return -1;
        }
        auto it = m_map.find(node);
        return it != m_map.end() && it->second.first == node->m_serial ? it->second.second : -1;
    }

    void add(const Node* node, int index)
    {
        if (m_map.empty() && m_count < kSmall) {
            m_small[size_t(m_count++)] = Entry{node, node->m_serial, index};
            return;
        }
        if (m_map.empty()) {
            m_map.reserve(64);
            for (int i = 0; i < m_count; ++i) {
                const Entry& e = m_small[size_t(i)];
                m_map[e.node] = {e.serial, e.index};
            }
        }
        m_map[node] = {node->m_serial, index}; // a reused address takes the newer container
    }

    void clear()
    {
        m_count = 0;
        m_map.clear();
    }

private:
    static constexpr int kSmall = 8;
    struct Entry {
        const Node* node;
        quint64 serial;
        int index;
    };
    // Made for every message, so the entries are left unbuilt until used.
    std::array<Entry, kSmall> m_small;
    int m_count = 0;
    std::unordered_map<const Node*, std::pair<quint64, int>> m_map;
};

} // namespace zb::amf::detail
