/*
 * Shapes raw 64-bit engine draws into uniform bounded integers, inclusive ranges and weighted
 * indices with integer arithmetic only; between and weighted both build on below, which redraws
 * the biased low values.
 */
#include "demo_seed/seed_random.h"

#include <numeric>
#include <stdexcept>

namespace talvor::demo_seed {

std::uint64_t SeedRandom::below(std::uint64_t bound) {
    if (bound == 0) throw std::invalid_argument("SeedRandom::below: bound 0");
    // Draws under 2^64 mod bound would favour the low residues; they are redrawn.
    const std::uint64_t threshold = (0 - bound) % bound;
    for (;;) {
        const std::uint64_t value = engine_();
        // For bound 3, 2^64 mod 3 is 1, so only a draw of 0 is redrawn.
        if (value >= threshold) return value % bound;
    }
}

std::int64_t SeedRandom::between(std::int64_t low, std::int64_t high) {
    if (high < low) throw std::invalid_argument("SeedRandom::between: empty range");
    const auto span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low) + 1;
    // A span of 0 means the whole 64-bit range wrapped around.
    const std::uint64_t offset = span == 0 ? engine_() : below(span);
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(low) + offset);
}

std::size_t SeedRandom::weighted(std::span<const int> weights) {
    const std::int64_t total = std::accumulate(weights.begin(), weights.end(), std::int64_t{0});
    if (total <= 0) throw std::invalid_argument("SeedRandom::weighted: no weight");
    auto left = static_cast<std::int64_t>(below(static_cast<std::uint64_t>(total)));
    for (std::size_t i = 0; i < weights.size(); ++i) {
        left -= weights[i];
        // Weights {2, 0, 5} total 7; a draw of 3 becomes 1, stays 1, then -4, giving index 2, and
        // a zero weight is never picked.
        if (left < 0) return i;
    }
    return weights.size() - 1;
}

}  // namespace talvor::demo_seed
