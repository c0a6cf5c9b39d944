// Weighted majority vote over the taxa of a query's hits: every weight counts
// for its taxon and all ancestors; the most specific taxon that carries the
// required share wins.
#include <climits>
#include <cmath>
#include <limits>

#include "Debug.h"
#include "NcbiTaxonomy.h"

// Turns a hit's value into its voting weight: mode 0 gives each hit one vote, mode 1 takes the
// value as an E-value, mode 2 uses it as it is. Any other mode ends the run.
WeightedTaxHit::WeightedTaxHit(int taxon, float value, int voteMode) : taxonId(taxon), weight(0.0) {
    switch (voteMode) {
    case 0:
        weight = 1.0;
        break;
    case 1:
        if (value == std::numeric_limits<float>::max()) {
            weight = static_cast<double>(value);
        } else if (value > 0.0f) {
            // Smaller E-values weigh more: 1e-10 gives about 23.
            weight = -log(static_cast<double>(value));
        } else {
            // The logarithm of zero is not finite, so an E-value of 0 gets this fixed weight.
            weight = 1000.0;
        }
        break;
    case 2:
        weight = static_cast<double>(value);
        break;
    default:
        Debug(Debug::ERROR) << "Invalid weight vote mode\n";
        EXIT(EXIT_FAILURE);
    }
}

namespace {
// Vote state of one taxon. viaChild is the child through which weight last arrived, or 0 after a
// direct hit. A candidate was hit directly or was reached through different children, so it may be
// selected.
struct TaxNode {
    double weight;
    bool candidate;
    int viaChild;
};
} // namespace

MajorityLcaResult NcbiTaxonomy::weightedMajorityLCA(const std::vector<WeightedTaxHit> &hits, float majority) const {
    MajorityLcaResult result = {0, 0, 0, 0, 0.0};
    if (hits.empty()) return result;
    std::map<int, TaxNode> votes;
    double total = 0.0;
    for (const WeightedTaxHit &hit : hits) {
        // Taxon 0 and ids that the taxonomy does not know are only counted; their weight stays out
        // of the total and does not dilute the shares.
        const int n = hit.taxonId == 0 ? -1 : indexOf(hit.taxonId);
        if (n == -1) {
            result.unassignedCount++;
            continue;
        }
        const double w = hit.weight;
        auto direct = votes.emplace(hit.taxonId, TaxNode{0.0, true, 0});
        // The taxon was seen before as an ancestor only; a direct hit now makes it a candidate.
        if (!direct.second && direct.first->second.viaChild != 0) {
            direct.first->second.candidate = true;
            direct.first->second.viaChild = 0;
        }
        direct.first->second.weight += w;

        int child = hit.taxonId;
        forEachAncestor(&nodes[n], [&](const TaxonNode *parent) {
            auto up = votes.emplace(parent->taxonId, TaxNode{0.0, false, child});
            // If hits 10 and 11 share parent 5, whose parent is 2, then 5 is reached through two
            // children and becomes a candidate. 2 is reached through 5 alone and does not,
            // although its weight is the same.
            if (!up.second && up.first->second.viaChild != child) {
                up.first->second.candidate = true;
                up.first->second.viaChild = child;
            }
            up.first->second.weight += w;
            child = parent->taxonId;
        });
        total += w;
        result.assignedCount++;
    }
    // Avoids a division by zero, for instance when no hit was assigned; the counts gathered so far
    // are still returned.
    if (total == 0.0) return result;

    int bestRank = INT_MAX;
    int selected = 0;
    double selectedFraction = 0.0;
    for (const auto &entry : votes) {
        if (!entry.second.candidate) continue;
        const double f = entry.second.weight / total;
        // Written as a negation so that a NaN share is rejected too.
        if (!(f >= static_cast<double>(majority))) continue;
        int rank = INT_MAX;
        const TaxonNode *node = taxonNode(entry.first, false);
        // An unranked candidate takes the rank of its nearest ranked ancestor, or INT_MAX if the
        // walk reaches the root. The step limit ends the walk even if parent links form a loop.
        for (size_t steps = 0; node != nullptr && steps < nodeCount; steps++) {
            if (node->nodeIndex == 0) break;
            const int r = findRankIndex(rankOf(node));
            if (r != -1) {
                rank = r;
                break;
            }
            node = parentNode(node);
        }
        // The lowest rank wins, then the larger share: with a majority of 0.5, a species at 0.6
        // beats its genus at 1.0. On a full tie the smaller id stays, because the map is walked in
        // ascending order.
        if (rank < bestRank || (rank == bestRank && f > selectedFraction)) {
            bestRank = rank;
            selected = entry.first;
            selectedFraction = f;
        }
    }
    result.taxon = selected;
    result.selectedFraction = selectedFraction;
    if (selected == 0) return result;
    // Every assigned hit lies below the root, so no walk is needed; the loop below leaves the root
    // out.
    if (selected == 1) {
        result.agreeingCount = result.assignedCount;
        return result;
    }
    for (const WeightedTaxHit &hit : hits) {
        const TaxonNode *node = hit.taxonId == 0 ? nullptr : taxonNode(hit.taxonId, false);
        if (node != nullptr && hit.taxonId == selected) {
            result.agreeingCount++;
            continue;
        }
        if (node == nullptr) continue;
        bool agrees = false;
        forEachAncestor(node, [&](const TaxonNode *ancestor) {
            if (ancestor->taxonId == selected && ancestor != nodes) agrees = true;
        });
        result.agreeingCount += agrees ? 1 : 0;
    }
    return result;
}
