#pragma once

#include <array>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

namespace zb::amf {
class Node;
}

namespace zb::amf::detail {

// Containers an encoder has written, by address. The table keeps each one alive, so a
// container freed during the message cannot hand its address to a new one that would then be
// sent as a reference. Most messages hold a handful, which a short array finds faster than a
// hash and without allocating; big graphs move to a hash map.
class RefTable {
public:
    RefTable() = default;
    RefTable(const RefTable&) = delete;
    RefTable& operator=(const RefTable&) = delete;
    ~RefTable() { clear(); }

    int find(const Node* node) const
    {
        if (m_map.empty()) {
            for (int i = 0; i < m_count; ++i) {
                if (m_nodes[size_t(i)] == node)
                    return m_indexes[size_t(i)];
            }
            return -1;
        }
        auto it = m_map.find(node);
        return it == m_map.end() ? -1 : it->second;
    }

    void add(std::shared_ptr<const Node> node, int index)
    {
        const Node* key = node.get();
        if (m_map.empty() && m_count < kSmall) {
            m_nodes[size_t(m_count)] = key;
            m_indexes[size_t(m_count)] = index;
            ::new (static_cast<void*>(m_keepInline + size_t(m_count) * sizeof(Keep)))
                Keep(std::move(node));
            ++m_count;
            return;
        }
        if (m_map.empty()) {
            m_map.reserve(64);
            for (int i = 0; i < m_count; ++i)
                m_map.emplace(m_nodes[size_t(i)], m_indexes[size_t(i)]);
        }
        m_map.emplace(key, index);
        m_keep.push_back(std::move(node));
    }

    void clear()
    {
        for (int i = 0; i < m_count; ++i)
            std::destroy_at(
                std::launder(reinterpret_cast<Keep*>(m_keepInline + size_t(i) * sizeof(Keep))));
        m_count = 0;
        m_map.clear();
        m_keep.clear();
    }

private:
    static constexpr int kSmall = 8;
    using Keep = std::shared_ptr<const Node>;
    // Made for every message, so only the entries in use are ever built or destroyed.
    std::array<const Node*, kSmall> m_nodes;
    std::array<int, kSmall> m_indexes;
    alignas(Keep) unsigned char m_keepInline[kSmall * sizeof(Keep)];
    int m_count = 0;
    std::unordered_map<const Node*, int> m_map;
    std::vector<Keep> m_keep;
};

} // namespace zb::amf::detail
