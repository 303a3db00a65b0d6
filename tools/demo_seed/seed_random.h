#pragma once

#include <cstdint>
#include <random>
#include <span>

namespace talvor::demo_seed {

// The only source of randomness of the seeder. std::mt19937_64's output sequence is fixed by the
// standard, but the standard library's distributions are not, so every draw is shaped here with
// integer arithmetic: the same seed gives the same shop with any compiler and library.
class SeedRandom {
  public:
    explicit SeedRandom(std::uint64_t seed) : engine_(seed) {}

    // Uniform in [0, bound); bound must be above 0.
    std::uint64_t below(std::uint64_t bound);
    // Uniform in [low, high], both included.
    std::int64_t between(std::int64_t low, std::int64_t high);
    // True with a probability of `per_mille` thousandths.
    bool chance(int per_mille) { return below(1000) < static_cast<std::uint64_t>(per_mille); }

    template <typename T>
    const T& pick(std::span<const T> items) {
        return items[static_cast<std::size_t>(below(items.size()))];
    }
    // An index drawn with the given relative weights (all >= 0, at least one above 0).
    std::size_t weighted(std::span<const int> weights);

  private:
    std::mt19937_64 engine_;
};

}  // namespace talvor::demo_seed
