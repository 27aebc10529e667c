/*
 * Answers recipe searches from memory: a query is folded and cut into words, each word is matched
 * as a prefix of the words in recipe names and ingredient names, and recipes that matched alike
 * come back together. Each recipe sits in a numbered slot, and two sorted word maps lead from a
 * word to its slots. Searching, scanning and counting share the lock, while replace holds it
 * alone; add, drop and rankByName take no lock and rely on their caller. Name ranks must be
 * rebuilt after slots change, because answers are ordered by them.
 */
#include "server/SearchIndex.h"

#include "platform/text/UnicodeCase.h"

#include <algorithm>
#include <array>
#include <bit>
#include <mutex>
#include <unordered_set>

namespace server {

namespace {

// Lower case, because they are compared with folded words. Only queries lose them; the index keeps
// them, so the query "th" still finds "the".
constexpr std::array<std::string_view, 10> joiningWords = {"and", "with", "the", "of", "or", "in", "on", "for", "a", "an"};

bool isWordByte(char c)
{
    // Plain char may be signed, and a byte of "é" would then be negative and never reach 0x80.
    auto byte = static_cast<unsigned char>(c);
    // Bytes of non-ASCII letters are kept whole so "pâté" stays one word.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || byte >= 0x80;
}

// The typographic apostrophe, U+2019, counts as the plain one.
constexpr std::string_view typographicApostrophe = "\xE2\x80\x99";

// Hands the words of an already folded text to `take`, in order, until it
// answers false.
template <class Take>
void forEachToken(std::string_view text, Take take)
{
    std::string current;
    for (std::size_t at = 0; at < text.size(); ++at) {
        char c = text[at];
        if (c == '\'')
            continue; // "nana's" is one word
        // Must come before the word test: all three bytes are above 0x80 and would otherwise join
        // the word. The skip is one short of the length because the loop adds the last step.
        if (c == typographicApostrophe.front() && text.substr(at, typographicApostrophe.size()) == typographicApostrophe) {
            at += typographicApostrophe.size() - 1;
            continue;
        }
        if (isWordByte(c)) {
            current.push_back(c);
        } else if (!current.empty()) {
            if (!take(std::move(current)))
                return;
            // A moved-from string has unspecified content, so it is emptied before the next word
            // starts.
            current.clear();
        }
    }
    if (!current.empty())
        take(std::move(current));
}

bool isJoiningWord(std::string_view word)
{
    return std::find(joiningWords.begin(), joiningWords.end(), word) != joiningWords.end();
}

struct Match {
    int code = 0;
    std::vector<std::string> words;
};

// Code 2 with "chicken" and "rice" gives "2,chicken,rice". A word never contains a comma, so
// different matches give different texts, and scan can use the text as its group key.
std::string describe(int code, const std::vector<std::string>& words)
{
    std::string text = std::to_string(code);
    for (const std::string& word : words)
        text += "," + word;
    return text;
}

// Works on a copy, sorted first because std::unique removes only neighbours. It keeps a slot from
// entering one word's list twice when a recipe repeats that word.
std::vector<std::string> uniqueTokens(std::vector<std::string> tokens)
{
    std::sort(tokens.begin(), tokens.end());
    tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
    return tokens;
}

bool anyBit(const std::uint64_t* row, std::size_t blocks)
{
    for (std::size_t b = 0; b < blocks; ++b) {
        if (row[b])
            return true;
    }
    return false;
}

std::size_t bitCount(const std::uint64_t* row, std::size_t blocks)
{
    std::size_t count = 0;
    for (std::size_t b = 0; b < blocks; ++b)
        count += static_cast<std::size_t>(std::popcount(row[b]));
    return count;
}

} // namespace

// Recipes that matched the same words the same way.
struct SearchIndex::Group {
    int code = 0;
    // How many of the query's words matched, not how many words the recipe has.
    std::size_t wordCount = 0;
    std::string combolist;
    std::vector<Slot> slots;
};


std::vector<std::string> SearchIndex::tokensOf(std::string_view text)
{
    std::vector<std::string> tokens;
    forEachToken(platform::UnicodeCase::folded(text), [&tokens](std::string token) {
        tokens.push_back(std::move(token));
        return true;
    });
    return tokens;
}

// Keeps first-appearance order, which fixes each word's bit in search: "Rice and beans, rice"
// gives "rice", "beans". Reading stops once mostWords are found; zero is handled first because the
// callback adds a word before it counts.
std::vector<std::string> SearchIndex::wordsOf(std::string_view text, std::size_t mostWords)
{
    std::vector<std::string> words;
    if (mostWords == 0)
        return words;
    std::unordered_set<std::string> seen;
    forEachToken(platform::UnicodeCase::folded(text), [&](std::string token) {
        if (isJoiningWord(token) || !seen.insert(token).second)
            return true;
        words.push_back(std::move(token));
        return words.size() < mostWords;
    });
    return words;
}

SearchIndex::SearchIndex(std::vector<Recipe> recipes, Limits limits) : m_limits(limits)
{
    m_entries.reserve(recipes.size());
    for (Recipe& recipe : recipes)
        add(std::move(recipe));
    rankByName();
}

// Turns name order into one number per slot, so answers compare integers instead of strings. Slots
// holding "Stew" and "Apple pie" get ranks 1 and 0. Equal names still get different ranks, so
// their order holds until the next call. Free slots keep 0, which is not looked up.
void SearchIndex::rankByName()
{
    std::vector<Slot> order;
    order.reserve(m_slotOf.size());
    for (Slot slot = 0; slot < m_entries.size(); ++slot) {
        if (m_entries[slot].live)
            order.push_back(slot);
    }
    std::sort(order.begin(), order.end(),
              [this](Slot a, Slot b) { return m_entries[a].recipe->name < m_entries[b].recipe->name; });
    m_rankByName.assign(m_entries.size(), 0);
    for (std::uint32_t rank = 0; rank < order.size(); ++rank)
        m_rankByName[order[rank]] = rank;
}

std::size_t SearchIndex::size() const
{
    std::shared_lock lock(m_lock);
    // Counts the id map, since the entries also include freed slots.
    return m_slotOf.size();
}

void SearchIndex::add(Recipe recipe)
{
    // An id already present is replaced, so it never owns two slots.
    drop(recipe.id);
    Slot slot;
    if (m_freeSlots.empty()) {
        slot = static_cast<Slot>(m_entries.size());
        m_entries.emplace_back();
    } else {
        slot = m_freeSlots.back();
        m_freeSlots.pop_back();
    }
    Entry& entry = m_entries[slot];
    entry.nameTokens = tokensOf(recipe.name);
    entry.ingredientTokens.clear();
    for (const std::string& name : recipe.ingredientNames) {
        for (std::string& token : tokensOf(name))
            entry.ingredientTokens.push_back(std::move(token));
    }
    for (std::string& token : uniqueTokens(entry.nameTokens))
        m_nameWords[std::move(token)].push_back(slot);
    for (std::string& token : uniqueTokens(entry.ingredientTokens))
        m_ingredientWords[std::move(token)].push_back(slot);
    // The id is read before the next line moves the recipe away.
    m_slotOf[recipe.id] = slot;
    entry.recipe = std::make_shared<const Recipe>(std::move(recipe));
    entry.live = true;
}

void SearchIndex::drop(int recipeId)
{
    auto found = m_slotOf.find(recipeId);
    if (found == m_slotOf.end())
        return;
    const Slot slot = found->second;
    Entry& entry = m_entries[slot];
    // Uses the entry's own words to find the lists that hold the slot, and removes words left with
    // no recipe.
    auto forget = [slot](Postings& postings, const std::vector<std::string>& tokens) {
        for (const std::string& token : uniqueTokens(tokens)) {
            auto word = postings.find(token);
            if (word == postings.end())
                continue;
            std::erase(word->second, slot);
            if (word->second.empty())
                postings.erase(word);
        }
    };
    forget(m_nameWords, entry.nameTokens);
    forget(m_ingredientWords, entry.ingredientTokens);
    // Only after both forget calls, which still read the entry's words. The slot number stays
    // valid for reuse, as the entries never shrink.
    entry = Entry{};
    m_slotOf.erase(found);
    m_freeSlots.push_back(slot);
}

void SearchIndex::replace(const std::vector<int>& recipeIds, std::vector<Recipe> recipes)
{
    // Held for the whole exchange, so a search sees the recipes either before or after it. Ids
    // without a new recipe are simply removed.
    std::unique_lock lock(m_lock);
    for (int id : recipeIds)
        drop(id);
    for (Recipe& recipe : recipes)
        add(std::move(recipe));
    rankByName();
}

bool SearchIndex::anyStartsWith(const std::vector<std::string>& tokens, const std::string& word)
{
    return std::any_of(tokens.begin(), tokens.end(),
                       [&](const std::string& token) { return token.compare(0, word.size(), word) == 0; });
}

void SearchIndex::markWords(const Postings& postings, const std::vector<std::string>& words, std::size_t blocks,
                            std::vector<std::uint64_t>& masks, std::vector<Slot>& touched, std::vector<char>& seen)
{
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Word 70 uses bit 6 of the slot's second block.
        const std::uint64_t bit = std::uint64_t{1} << (i % 64);
        // Words sharing a prefix are neighbours in the sorted map: "ric" starts at "rice", passes
        // "ricotta" and stops at "roast".
        for (auto at = postings.lower_bound(word); at != postings.end() && at->first.starts_with(word); ++at) {
            for (Slot slot : at->second) {
                masks[slot * blocks + i / 64] |= bit;
                // Both calls from search share this marker, so a recipe matching by name and
                // ingredient is listed once.
                if (!seen[slot]) {
                    seen[slot] = 1;
                    touched.push_back(slot);
                }
            }
        }
    }
}

// The caller must hold the lock. Higher codes come first, then more matched words, then the text,
// which makes the order of groups definite.
std::vector<SearchIndex::Result> SearchIndex::answerOf(std::vector<Group>& groups) const
{
    std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        if (a.code != b.code)
            return a.code > b.code;
        if (a.wordCount != b.wordCount)
            return a.wordCount > b.wordCount;
        return a.combolist < b.combolist;
    });
    auto byName = [this](Slot a, Slot b) { return m_rankByName[a] < m_rankByName[b]; };
    std::vector<Result> results;
    for (Group& group : groups) {
        // Only the slots that will be returned are sorted: with 500 in a group and a limit of 50,
        // the other 450 stay unordered.
        std::size_t kept = std::min(group.slots.size(), m_limits.mostPerGroup);
        std::partial_sort(group.slots.begin(), group.slots.begin() + static_cast<std::ptrdiff_t>(kept),
                          group.slots.end(), byName);
        for (std::size_t k = 0; k < kept; ++k) {
            const auto& recipe = m_entries[group.slots[k]].recipe;
            results.push_back({recipe->id, recipe, group.combolist});
        }
    }
    return results;
}

std::vector<SearchIndex::Result> SearchIndex::search(std::string_view text) const
{
    std::vector<std::string> words = wordsOf(text, m_limits.mostWords);
    if (words.empty())
        return {};
    std::shared_lock lock(m_lock);
    // Rounds up: 64 words need one block, 65 need two.
    const std::size_t blocks = (words.size() + 63) / 64;
    const std::size_t slots = m_entries.size();
    std::vector<std::uint64_t> inName(slots * blocks);
    std::vector<std::uint64_t> inIngredients(slots * blocks);
    std::vector<char> seen(slots);
    std::vector<Slot> touched;
    markWords(m_nameWords, words, blocks, inName, touched, seen);
    markWords(m_ingredientWords, words, blocks, inIngredients, touched, seen);

    // Recipes that matched the same words the same way form one group,
    // found by its code and word bits.
    std::vector<Group> groups;
    // Holds positions rather than pointers, because groups may move as it grows.
    std::unordered_map<std::string, std::size_t> groupOf;
    std::string key;
    for (Slot slot : touched) {
        const std::uint64_t* name = &inName[slot * blocks];
        const bool byName = anyBit(name, blocks);
        // One word in the name is enough to ignore the ingredients. For "chicken rice", a "Chicken
        // soup" containing rice counts as a name match on "chicken" alone.
        const std::uint64_t* row = byName ? name : &inIngredients[slot * blocks];
        const std::size_t count = bitCount(row, blocks);
        const int code = byName ? nameMatch : count == words.size() ? allIngredientsMatch : someIngredientsMatch;
        key.assign(1, static_cast<char>(code));
        // The length is given because the row may contain zero bytes. The text is built only once
        // per group.
        key.append(reinterpret_cast<const char*>(row), blocks * sizeof(std::uint64_t));
        auto [at, made] = groupOf.try_emplace(key, groups.size());
        if (made) {
            std::vector<std::string> matched;
            for (std::size_t i = 0; i < words.size(); ++i) {
                if (row[i / 64] >> (i % 64) & 1)
                    matched.push_back(words[i]);
            }
            groups.push_back({code, count, describe(code, matched), {}});
        }
        groups[at->second].slots.push_back(slot);
    }
    return answerOf(groups);
}

// Gives the same answer as search by testing every live recipe against every word, without the
// word maps. A change to the matching or grouping rules must be made in both.
std::vector<SearchIndex::Result> SearchIndex::scan(std::string_view text) const
{
    std::vector<std::string> words = wordsOf(text, m_limits.mostWords);
    if (words.empty())
        return {};
    std::shared_lock lock(m_lock);
    std::vector<Group> groups;
    std::unordered_map<std::string, std::size_t> groupOf;
    for (Slot slot = 0; slot < m_entries.size(); ++slot) {
        const Entry& entry = m_entries[slot];
        if (!entry.live)
            continue;
        Match match;
        for (const std::string& word : words) {
            if (anyStartsWith(entry.nameTokens, word))
                match.words.push_back(word);
        }
        if (!match.words.empty()) {
            match.code = nameMatch;
        } else {
            for (const std::string& word : words) {
                if (anyStartsWith(entry.ingredientTokens, word))
                    match.words.push_back(word);
            }
            if (match.words.empty())
                continue;
            match.code = match.words.size() == words.size() ? allIngredientsMatch : someIngredientsMatch;
        }
        std::string combolist = describe(match.code, match.words);
        auto [at, made] = groupOf.try_emplace(combolist, groups.size());
        if (made)
            groups.push_back({match.code, match.words.size(), combolist, {}});
        groups[at->second].slots.push_back(slot);
    }
    return answerOf(groups);
}

} // namespace server
