#pragma once
// Recipe search by name and ingredient, in memory. Built from the
// catalogue at start and kept current when recipes change (replace());
// any number of requests search at once, a change waits for them.
//
// Each name word and each ingredient word points to the recipes that hold
// it, and the words are kept in order, so the words a search word begins
// are one run of them: a search costs time in the recipes it finds, not in
// the catalogue's size. scan() walks every recipe instead; it gives the
// same results and is kept as the measure the index is checked against.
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
// the recipe name, so equal descriptions always stand together. Each group
// of equal descriptions holds at most `mostPerGroup` recipes, the first by
// name, so a search of common words answers kilobytes, not megabytes.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace server {

struct SearchLimits {
    // Different words of one search that are looked for; the rest are
    // ignored.
    std::size_t mostWords = 20;
    // Recipes answered under one description.
    std::size_t mostPerGroup = 200;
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
        // The recipe as an answer writes it before and after its
        // description; kept for the caller, never read here.
        std::string shownBefore;
        std::string shownAfter;
    };

    struct Result {
        int recipeId = 0;
        // Stays whole while the result is held, whatever replace() does.
        std::shared_ptr<const Recipe> recipe;
        std::string combolist;
    };

    using Limits = SearchLimits;

    explicit SearchIndex(std::vector<Recipe> recipes, Limits limits = {});
    SearchIndex(const SearchIndex&) = delete;
    SearchIndex& operator=(const SearchIndex&) = delete;

    std::vector<Result> search(std::string_view text) const;
    std::vector<Result> scan(std::string_view text) const;
    // Drops the recipes of those ids and adds `recipes` (changed ones
    // again, new ones; a recipe no longer published is simply not given).
    void replace(const std::vector<int>& recipeIds, std::vector<Recipe> recipes);
    std::size_t size() const;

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
    using Slot = std::uint32_t;
    using Postings = std::map<std::string, std::vector<Slot>, std::less<>>;

    struct Entry {
        std::shared_ptr<const Recipe> recipe;
        std::vector<std::string> nameTokens;
        std::vector<std::string> ingredientTokens;
        bool live = false;
    };

    struct Group;

    void add(Recipe recipe);
    void drop(int recipeId);
    // Each live slot's place in name order, so results sort by number.
    void rankByName();
    // Results of groups already in answer order, each cut to the limit.
    std::vector<Result> answerOf(std::vector<Group>& groups) const;
    static bool anyStartsWith(const std::vector<std::string>& tokens, const std::string& word);
    // Marks in `masks` (one row of `blocks` words per slot) which search
    // words begin a word of each recipe.
    static void markWords(const Postings& postings, const std::vector<std::string>& words, std::size_t blocks,
                          std::vector<std::uint64_t>& masks, std::vector<Slot>& touched, std::vector<char>& seen);

    std::vector<Entry> m_entries;
    std::vector<Slot> m_freeSlots;
    std::vector<std::uint32_t> m_rankByName;
    std::unordered_map<int, Slot> m_slotOf;
    Postings m_nameWords;
    Postings m_ingredientWords;
    Limits m_limits;
    mutable std::shared_mutex m_lock;
};

} // namespace server
