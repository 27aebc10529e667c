/*
 * Recipe names, ingredient names and search texts all go through the same folding and splitting,
 * so matching comes down to comparing the start of one token with another. The constructor does
 * this work once for every recipe; search then splits only the query, walks all entries in order
 * and sorts what matched. It writes no member, so calls running side by side share only data that
 * stays the same. Results point into the index's own entries and must not outlive it.
 */
#include "server/SearchIndex.h"

#include "platform/text/UnicodeCase.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace server {

namespace {

// Compared with folded tokens, so a new entry must be in lower case. Only search words are
// filtered by this list; tokensOf keeps such words in names.
constexpr std::array<std::string_view, 10> joiningWords = {"and", "with", "the", "of", "or", "in", "on", "for", "a", "an"};

bool isWordByte(char c)
{
    // Plain char may be signed, and then no value would ever reach 0x80.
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
        // Tested before isWordByte, which would accept these three bytes and glue them into the
        // word.
        if (c == typographicApostrophe.front() && text.substr(at, typographicApostrophe.size()) == typographicApostrophe) {
            // Skips two bytes here; the loop's own step skips the third.
            at += typographicApostrophe.size() - 1;
            continue;
        }
        if (isWordByte(c)) {
            current.push_back(c);
        } else if (!current.empty()) {
            if (!take(std::move(current)))
                return;
            // The string was moved from, so its content is unspecified until it is cleared.
            current.clear();
        }
    }
    // A text that ends in a word has no separator behind it to hand that word over.
    if (!current.empty())
        take(std::move(current));
}

bool isJoiningWord(std::string_view word)
{
    return std::find(joiningWords.begin(), joiningWords.end(), word) != joiningWords.end();
}

// One recipe's hit while searching. The words come from the name or from the ingredients, never
// from both.
struct Match {
    const SearchIndex::Recipe* recipe = nullptr;
    int code = 0;
    std::vector<std::string> words;
    std::string combolist;
};

std::string describe(int code, const std::vector<std::string>& words)
{
    std::string text = std::to_string(code);
    for (const std::string& word : words)
        text += "," + word;
    return text;
}

} // namespace

std::vector<std::string> SearchIndex::tokensOf(std::string_view text)
{
    std::vector<std::string> tokens;
    forEachToken(platform::UnicodeCase::folded(text), [&tokens](std::string token) {
        tokens.push_back(std::move(token));
        return true;
    });
    return tokens;
}

std::vector<std::string> SearchIndex::wordsOf(std::string_view text, std::size_t mostWords)
{
    std::vector<std::string> words;
    // The limit is tested only after a word is added, so zero would otherwise let one through.
    if (mostWords == 0)
        return words;
    std::unordered_set<std::string> seen;
    forEachToken(platform::UnicodeCase::folded(text), [&](std::string token) {
        // The set takes a copy, leaving the token whole for the move below. Skipped words don't
        // count towards the limit: "salt, Salt and pepper" with a limit of 2 gives salt and
        // pepper.
        if (isJoiningWord(token) || !seen.insert(token).second)
            return true;
        words.push_back(std::move(token));
        return words.size() < mostWords;
    });
    return words;
}

SearchIndex::SearchIndex(std::vector<Recipe> recipes, Limits limits) : m_limits(limits)
{
    for (Recipe& recipe : recipes) {
        Entry entry;
        entry.nameTokens = tokensOf(recipe.name);
        for (const std::string& name : recipe.ingredientNames) {
            for (std::string& token : tokensOf(name))
                entry.ingredientTokens.push_back(std::move(token));
        }
        // Moved only after both token lists are built, since they read the recipe's strings.
        entry.recipe = std::move(recipe);
        m_entries.push_back(std::move(entry));
    }
}

bool SearchIndex::anyStartsWith(const std::vector<std::string>& tokens, const std::string& word)
{
    // A token shorter than the word compares unequal, so "ribs" does not find "rib".
    return std::any_of(tokens.begin(), tokens.end(),
                       [&](const std::string& token) { return token.compare(0, word.size(), word) == 0; });
}

std::vector<SearchIndex::Result> SearchIndex::search(std::string_view text) const
{
    std::vector<std::string> words = wordsOf(text, m_limits.mostWords);
    std::vector<Match> matches;
    if (words.empty())
        return {};
    for (const Entry& entry : m_entries) {
        Match match;
        match.recipe = &entry.recipe;
        for (const std::string& word : words) {
            if (anyStartsWith(entry.nameTokens, word))
                match.words.push_back(word);
        }
        // One word found in the name is enough, and the ingredients are then not looked at:
        // "chicken salt" on "Roast chicken" gives "3,chicken" even if salt is an ingredient.
        if (!match.words.empty()) {
            match.code = nameMatch;
        } else {
            for (const std::string& word : words) {
                if (anyStartsWith(entry.ingredientTokens, word))
                    match.words.push_back(word);
            }
            if (match.words.empty())
                continue;
            // Search words are all different and each is added at most once, so equal counts mean
            // that every one was found.
            match.code = match.words.size() == words.size() ? allIngredientsMatch : someIngredientsMatch;
        }
        match.combolist = describe(match.code, match.words);
        matches.push_back(std::move(match));
    }
    // Recipes equal in all four keys keep the order they were given in.
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        if (a.code != b.code)
            return a.code > b.code;
        if (a.words.size() != b.words.size())
            return a.words.size() > b.words.size();
        if (a.combolist != b.combolist)
            return a.combolist < b.combolist;
        return a.recipe->name < b.recipe->name;
    });
    std::vector<Result> results;
    results.reserve(matches.size());
    for (Match& match : matches)
        results.push_back({match.recipe->id, match.recipe, std::move(match.combolist)});
    return results;
}

} // namespace server
