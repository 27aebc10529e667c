// Writes a made-up catalogue of any number of recipes in the catalogue
// folder's format, for measuring what the server's start, its kept answers
// and its search cost as the catalogue grows:
//
//   bench_make_catalogue RECIPES FOLDER
//
// The same count always gives the same catalogue. Names are four words from
// small lists, so searches find many recipes, as a real catalogue's common
// words do; a few words are in other alphabets. Each recipe has 8 to 15
// ingredient lines, sits in one to three of 12 categories (hidden in some)
// and has a total time across the six cooking-time ranges.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

const std::vector<std::string> styles = {"Smoked", "Sticky", "Grilled", "Slow", "Spiced", "Charred", "Honey",
                                         "Fiery", "Sweet", "Tangy", "Crispy", "Pulled", "Glazed", "Rubbed",
                                         "Herby", "Zesty", "Golden", "Jerk", "Maple", "Garlic", "Crème",
                                         "Jalapeño", "Paprika", "Κόκκινο", "Острый", "Lemon", "Bourbon",
                                         "Chipotle", "Cajun", "Texas"};
const std::vector<std::string> mains = {"Pork", "Beef", "Chicken", "Lamb", "Salmon", "Mackerel", "Prawn",
                                        "Halloumi", "Turkey", "Duck", "Venison", "Tofu", "Aubergine",
                                        "Mushroom", "Sausage", "Brisket", "Rib", "Wing", "Burger", "Pâté"};
const std::vector<std::string> dishes = {"Ribs", "Skewers", "Tacos", "Burgers", "Wraps", "Platter", "Bites",
                                         "Steaks", "Salad", "Stew", "Sliders", "Kebabs", "Chops", "Fillets",
                                         "Parcels", "Bowls", "Flatbreads", "Roast", "Traybake", "Sandwiches"};
const std::vector<std::string> ingredientWords = {
    "sea salt", "black pepper", "smoked paprika", "garlic", "onion", "brown sugar", "honey", "soy sauce",
    "cider vinegar", "chilli flakes", "cumin", "coriander", "lime", "lemon", "olive oil", "butter",
    "tomato", "red pepper", "jalapeño", "thyme", "rosemary", "oregano", "mustard", "ketchup", "bourbon",
    "maple syrup", "beef stock", "chicken stock", "cream cheese", "cheddar", "feta", "yoghurt", "mint",
    "spring onion", "ginger", "fennel seed", "cayenne", "molasses", "crème fraîche", "pâte brisée",
    "φέτα", "укроп"};

std::uint64_t next(std::uint64_t& state)
{
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 33;
}

std::string nameOf(int n)
{
    // Every n below 30 * 30 * 20 * 20 gets its own name; 7919 is prime to
    // that count, so the step spreads the first recipes over every word.
    n = static_cast<int>(static_cast<std::int64_t>(n) * 7919 % (30 * 30 * 20 * 20));
    int a = n % 30, b = n / 30 % 30, c = n / 900 % 20, d = n / 18000 % 20;
    std::string second = styles[(b + a + 1) % 30];
    return styles[a] + " " + second + " " + mains[c] + " " + dishes[(d + c) % 20];
}

void write(const std::filesystem::path& path, const json& value)
{
    std::ofstream out(path);
    out << value.dump(1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_make_catalogue RECIPES FOLDER\n");
        return 2;
    }
    const int count = std::atoi(argv[1]);
    if (count < 1 || count > 30 * 30 * 20 * 20) {
        std::fprintf(stderr, "RECIPES must be 1 to 360000\n");
        return 2;
    }
    const std::filesystem::path folder = argv[2];
    std::filesystem::create_directories(folder / "recipes");
    std::uint64_t state = 20240315;

    json shopping = json::array();
    for (int id = 1; id <= 10; ++id)
        shopping.push_back({{"id", id}, {"category", "Section " + std::to_string(id)}});
    write(folder / "shopping_categories.json", shopping);

    // Each ingredient word in a few forms, so prefixes reach several.
    json ingredients = json::array();
    int ingredientCount = 0;
    for (const std::string& word : ingredientWords) {
        for (const char* form : {"", "fresh ", "ground ", "dried "}) {
            ++ingredientCount;
            ingredients.push_back({{"id", ingredientCount},
                                   {"name", std::string(form) + word},
                                   {"plural", ""},
                                   {"category", 1 + ingredientCount % 10}});
        }
    }
    write(folder / "ingredients.json", ingredients);

    std::vector<json> members(12, json::array());
    json recipes = json::array();
    for (int n = 0; n < count; ++n) {
        const int id = n + 1;
        const std::string name = nameOf(n);
        const int prep = 5 + static_cast<int>(next(state) % 40);
        const int cook = 10 + static_cast<int>(next(state) % 600);
        json items = json::array();
        const int lines = 8 + static_cast<int>(next(state) % 8);
        for (int k = 0; k < lines; ++k) {
            const int item = 1 + static_cast<int>(next(state) % ingredientCount);
            items.push_back({{"item", item},
                             {"value", 1 + static_cast<int>(next(state) % 500)},
                             {"showname", " g " + ingredients[item - 1]["name"].get<std::string>()},
                             {"type", "g"},
                             {"ingorder", k}});
        }
        json recipe = {{"id", id},
                       {"name", name},
                       {"synopsis", "A made-up recipe, number " + std::to_string(id) + "."},
                       {"serves", "4"},
                       {"prep_time", prep},
                       {"cook_time", cook},
                       {"total_time", prep + cook},
                       {"method", {"Light the grill.", "Cook it through.", "Rest and serve."}},
                       {"picture", {{"file", "recipe-" + std::to_string(id) + ".jpg"}}},
                       {"items", items}};
        if (n > 0)
            recipe["related"] = {nameOf(n - 1)};
        recipes.push_back(std::move(recipe));
        const int memberships = 1 + static_cast<int>(next(state) % 3);
        for (int k = 0; k < memberships; ++k) {
            json& list = members[(n + k * 5) % 12];
            list.push_back({{"id", id}, {"recorder", static_cast<int>(list.size())},
                            {"hidden", next(state) % 20 == 0 ? 1 : 0}});
        }
        // Files of a thousand recipes each, as a catalogue kept by hand is split.
        if (recipes.size() == 1000 || n + 1 == count) {
            char file[32];
            std::snprintf(file, sizeof file, "part-%05d.json", n / 1000);
            write(folder / "recipes" / file, recipes);
            recipes = json::array();
        }
    }

    json categories = json::array();
    for (int k = 0; k < 12; ++k) {
        categories.push_back({{"id", k + 1},
                              {"category", "Category " + std::to_string(k + 1)},
                              {"image", "category-" + std::to_string(k + 1) + ".jpg"},
                              {"catorder", (k * 7) % 12},
                              {"recipes", members[k]}});
    }
    write(folder / "recipe_categories.json", categories);

    json times = json::array();
    const int edges[] = {0, 30, 60, 120, 240, 480, 100000};
    for (int k = 0; k < 6; ++k) {
        times.push_back({{"id", k + 1},
                         {"title", "Up to " + std::to_string(edges[k + 1]) + " minutes"},
                         {"from", edges[k] + (k ? 1 : 0)},
                         {"to", edges[k + 1]}});
    }
    write(folder / "cooking_times.json", times);

    json content = json::array();
    for (const char* page : {"aboutus", "contactus", "TC"})
        content.push_back({{"page", page}, {"rows", {{{"tag", "p"}, {"content", "Made-up text."}}}}});
    write(folder / "content.json", content);
    return 0;
}
