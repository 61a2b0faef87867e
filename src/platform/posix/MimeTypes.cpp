/*
 * Finds a MIME type from the file name alone, matching it against the patterns in every data
 * folder's mime/globs2 and keeping the best match over all of them.
 */
#include "platform/posix/MimeTypes.h"

#include <fnmatch.h>

#include <cstdlib>

#include "platform/posix/XdgDirs.h"

namespace tw::posix {

std::string MimeTypeForName(const std::string& fileName) {
    bool haveDatabase = false;
    std::string best = "application/octet-stream";
    // Below zero, so that a match of weight 0 still replaces the default type.
    int bestWeight = -1;
    size_t bestLength = 0;
    for (const std::string& dir : XdgDataDirs()) {
        std::string text;
        if (!ReadTextFile(dir + "/mime/globs2", text)) {
            continue;
        }
        haveDatabase = true;
        size_t begin = 0;
        while (begin < text.size()) {
            size_t end = text.find('\n', begin);
            if (end == std::string::npos) {
                end = text.size();
            }
            const std::string line = text.substr(begin, end - begin);
            begin = end + 1;
            if (line.empty() || line[0] == '#') {
                continue;
            }
            // weight:type:pattern[:flags]
            const size_t c1 = line.find(':');
            // Handing on npos lets one test reject a line with no colon or just one; c1 + 1 would
            // wrap to 0.
            const size_t c2 = c1 == std::string::npos ? c1 : line.find(':', c1 + 1);
            if (c2 == std::string::npos) {
                continue;
            }
            const size_t c3 = line.find(':', c2 + 1);
            const int weight = std::atoi(line.substr(0, c1).c_str());
            const std::string type = line.substr(c1 + 1, c2 - c1 - 1);
            const std::string pattern =
                line.substr(c2 + 1, c3 == std::string::npos ? std::string::npos : c3 - c2 - 1);
            const bool caseSensitive =
                c3 != std::string::npos && line.find("cs", c3) != std::string::npos;
            if (type == "__NOGLOBS__") {
                continue;
            }
            if (fnmatch(pattern.c_str(), fileName.c_str(), caseSensitive ? 0 : FNM_CASEFOLD) != 0) {
                continue;
            }
            // At equal weight *.tar.gz (8 characters) beats *.gz (4). On a full tie the earlier
            // match stays, which favours the earlier data folder.
            if (weight > bestWeight || (weight == bestWeight && pattern.size() > bestLength)) {
                best = type;
                bestWeight = weight;
                bestLength = pattern.size();
            }
        }
    }
    // Reached only if no globs2 could be read; a database without a match keeps the default type.
    // The length test stops the substr start from wrapping.
    if (!haveDatabase && fileName.size() >= 4) {
        std::string ext = fileName.substr(fileName.size() - 4);
        for (char& c : ext) {
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        if (ext == ".txt") {
            return "text/plain";
        }
    }
    return best;
}

}  // namespace tw::posix
