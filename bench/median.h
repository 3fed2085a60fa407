#pragma once
// The median the benchmarks report: of an odd number of rounds the middle
// one, of an even number the upper of the two middle ones.
#include <algorithm>
#include <vector>

inline double Median(std::vector<double> rounds) {
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}
