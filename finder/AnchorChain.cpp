#include "finder/AnchorChain.h"

#include <algorithm>
#include <tuple>

namespace Veskor::Deconcat {
namespace {

// Best (score, anchor index) in a prefix of y ranks; ties on score go to the larger index.
class PrefixBest
{
public:
    explicit PrefixBest(size_t size) : nodes_(size + 1, Node{0, 0}) {}

    void Update(size_t position, int32_t score, int32_t index)
    {
        for (; position < nodes_.size(); position += position & (~position + 1)) {
            Node& node = nodes_[position];
            if (node.score < score || (node.score == score && node.index < index)) node = Node{score, index};
        }
    }

    std::pair<int32_t, int32_t> Query(size_t position) const
    {
        Node best{0, 0};
        for (; position > 0; position -= position & (~position + 1)) {
            const Node& node = nodes_[position];
            if (node.score > best.score || (node.score == best.score && node.index > best.index)) best = node;
        }
        return {best.score, best.index};
    }

private:
    struct Node
    {
        int32_t score;
        int32_t index;
    };
    std::vector<Node> nodes_;
};

}  // namespace

std::vector<int32_t> LongestAnchorChain(const std::vector<Anchor>& anchors)
{
    const auto n = static_cast<int32_t>(anchors.size());
    if (n == 0) return {};

    // The tree is keyed by the rank of y among the distinct y values, so its size follows
    // the number of anchors rather than the largest read position; ranks keep y's order.
    std::vector<int32_t> ys;
    ys.reserve(anchors.size());
    for (const auto& a : anchors) ys.push_back(a.second);
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    const auto rank = [&](int32_t y) {
        return static_cast<size_t>(std::lower_bound(ys.begin(), ys.end(), y) - ys.begin());
    };

    // Query events at (x, y), insertions at (x + 1, y + 1): anchor i precedes j exactly when
    // x_i < x_j and y_i < y_j. Ids at or above n are queries.
    std::vector<std::tuple<int64_t, int64_t, int32_t>> events;
    events.reserve(2 * anchors.size());
    for (int32_t i = 0; i < n; ++i) {
        const auto [x, y] = anchors[static_cast<size_t>(i)];
        events.emplace_back(x, y, n + i);
        events.emplace_back(int64_t{x} + 1, int64_t{y} + 1, i);
    }
    std::sort(events.begin(), events.end());

    std::vector<int32_t> score(anchors.size(), 0);
    std::vector<int32_t> back(anchors.size(), -1);
    PrefixBest tree(ys.size() + 1);
    int32_t bestScore = 0;
    int32_t chainEnd = -1;
    for (const auto& [x, y, id] : events) {
        if (id >= n) {
            const int32_t j = id - n;
            // Prefix of the ranks below y_j (rank r is stored at r + 1).
            const auto [s, from] = tree.Query(rank(anchors[static_cast<size_t>(j)].second));
            score[static_cast<size_t>(j)] = s > 0 ? s + 1 : 1;
            back[static_cast<size_t>(j)] = s > 0 ? from : -1;
        } else {
            tree.Update(rank(anchors[static_cast<size_t>(id)].second) + 1, score[static_cast<size_t>(id)], id);
            if (score[static_cast<size_t>(id)] > bestScore) {
                bestScore = score[static_cast<size_t>(id)];
                chainEnd = id;
            }
        }
    }

    std::vector<int32_t> chain;
    for (int32_t i = chainEnd; i >= 0; i = back[static_cast<size_t>(i)]) chain.push_back(i);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

}  // namespace Veskor::Deconcat
