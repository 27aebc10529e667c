#pragma once
// Reads the sample catalogue from its data files and checks that it hangs
// together: ids unique, every recipe, ingredient item and shopping section
// that is referred to exists, picture names are plain file names of a kind
// we can make. A catalogue that fails a check is refused as a whole, with a
// message naming the file and the entry.
//
// Files in the folder:
//   shopping_categories.json  [{id, category}]
//   ingredients.json          [{id, name, plural?, category}]
//   recipe_categories.json    [{id, category, image, catorder, recipes: [{id, recorder?, hidden?}]}]
//   cooking_times.json        [{id, title, from, to}]    (total minutes, both included)
//   content.json              [{page, rows: [{tag, content}]}]
//   recipes/*.json            [recipe], read in file-name order
// A recipe: {id, name, synopsis, serves, prep_time, cook_time, total_time,
// method: [steps], video?, blog?, picture: {file, width?, height?, caption?},
// thumbnail?: {file?, width?, height?, caption?}, related?: [names],
// items: [lines]}. A line: {item, value, showname, heading?, valueDisplay?,
// type?, ignore?, optional?, showplural?, ingorder?}.

#include "platform/base/Result.h"
#include "server/Catalogue.h"

#include <string>

namespace server {

class CatalogueLoader {
public:
    static platform::Result<Catalogue> load(const std::string& folder);

    static constexpr int pictureWidth = 1024;
    static constexpr int pictureHeight = 768;
    static constexpr int thumbnailLongSide = 512;
    static constexpr int thumbnailShortSide = 384;
    static constexpr int largestPictureSide = 4096;
};

} // namespace server
