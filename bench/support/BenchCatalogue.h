#pragma once
// A larger catalogue for the benchmarks: the sample catalogue, plus a first
// category "Bench Recipes" of `recipes` recipes named "Bench Recipe 0001",
// "Bench Recipe 0002", ... in that order, each with a picture and twenty
// ingredient lines. Their ids start at firstId, so a recipe link
// "?id=<firstId + n - 1>" opens the n-th.

#include "platform/base/Result.h"

#include <string>

namespace brazzly::bench {

class BenchCatalogue {
public:
    static constexpr const char* categoryName = "Bench Recipes";
    static constexpr int firstId = 10001;
    static constexpr int ingredientLines = 20;

    // Writes the catalogue into `folder` (made when missing).
    static platform::Status write(const std::string& folder, int recipes);

    // "Bench Recipe 0042" for n = 42.
    static std::string recipeName(int n);
};

} // namespace brazzly::bench
