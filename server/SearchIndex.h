#pragma once
// Recipe search by name and ingredient, in memory. Built once from the
// catalogue at start (the catalogue does not change while the server runs)
// and only read afterwards, so any number of requests search at once.
//
// The search text is cut into words at blanks, commas and other
// punctuation; short joining words ("and", "with", ...) are dropped. A word
// matches a recipe name or ingredient name when one of that name's words
// starts with it, so "rib" finds "ribs" and "chilli" finds "chillies".
// Letter case is ignored in every alphabet ("PÂTÉ" finds "Pâté").
//
// A search costs time linear in its text: repeated words are dropped
// through a hash set, and only the first `mostWords` different words are
// looked for (a person types a few; a megabyte of words is an attack).
//
// Each result says what it matched as a match code, then the matched
// words, comma-separated:
//   3  the recipe's name holds the words       e.g. "3,chicken"
//   2  its ingredients hold every search word   e.g. "2,salt,pepper"
//   1  its ingredients hold only some of them   e.g. "1,salt"
// A recipe appears once, under its best match. Results come grouped:
// codes from 3 down, then more matched words first, then the words, then
// the recipe name, so equal descriptions always stand together.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace server {

struct SearchLimits {
    // Different words of one search that are looked for; the rest are
    // ignored.
    std::size_t mostWords = 20;
};

class SearchIndex {
public:
    struct Recipe {
        int id = 0;
        std::string name;
        std::string image;
        std::string thumbnail;
        int categoryId = 0;
        std::vector<std::string> ingredientNames;
    };

    struct Result {
        int recipeId = 0;
        const Recipe* recipe = nullptr;
        std::string combolist;
    };

    using Limits = SearchLimits;

    explicit SearchIndex(std::vector<Recipe> recipes, Limits limits = {});

    std::vector<Result> search(std::string_view text) const;

    // The search words of a text: case-folded, in order, repeats removed,
    // at most `mostWords` of them.
    static std::vector<std::string> wordsOf(std::string_view text, std::size_t mostWords = Limits{}.mostWords);
    // The words of a name as they are matched: case-folded, apostrophes
    // dropped ("Nana's" gives "nanas").
    static std::vector<std::string> tokensOf(std::string_view text);

    static constexpr int nameMatch = 3;
    static constexpr int allIngredientsMatch = 2;
    static constexpr int someIngredientsMatch = 1;

private:
    struct Entry {
        Recipe recipe;
        std::vector<std::string> nameTokens;
        std::vector<std::string> ingredientTokens;
    };

    static bool anyStartsWith(const std::vector<std::string>& tokens, const std::string& word);

    std::vector<Entry> m_entries;
    Limits m_limits;
};

} // namespace server
