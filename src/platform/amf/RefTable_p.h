#pragma once

#include <array>
#include <memory>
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
    int find(const Node* node) const
    {
        if (m_map.empty()) {
            for (int i = 0; i < m_count; ++i) {
                if (m_small[size_t(i)].node == node)
                    return m_small[size_t(i)].index;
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
            m_small[size_t(m_count++)] = {key, index, std::move(node)};
            return;
        }
        if (m_map.empty()) {
            m_map.reserve(64);
            for (int i = 0; i < m_count; ++i)
                m_map.emplace(m_small[size_t(i)].node, m_small[size_t(i)].index);
        }
        m_map.emplace(key, index);
        m_keep.push_back(std::move(node));
    }

    void clear()
    {
        for (int i = 0; i < m_count; ++i)
            m_small[size_t(i)].keep.reset();
        m_count = 0;
        m_map.clear();
        m_keep.clear();
    }

private:
    static constexpr int kSmall = 8;
    struct Entry {
        const Node* node = nullptr;
        int index = 0;
        std::shared_ptr<const Node> keep;
    };
    std::array<Entry, kSmall> m_small;
    int m_count = 0;
    std::unordered_map<const Node*, int> m_map;
    std::vector<std::shared_ptr<const Node>> m_keep;
};

} // namespace zb::amf::detail
