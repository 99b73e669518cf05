/*
 * Generates a reproducible folder of files, writes it to disk and checks it after a round. The
 * constructor only plans: it draws names, sizes and content seeds from one random sequence and
 * counts what a sort should do with them. Contents are never stored; write() and verify() both
 * rebuild them from each file's seed. Between rounds, reset() clears leftover empty category
 * folders, and verify() then compares the disk with the plan.
 */
#include "file_set.h"

#include "models/file_category.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// splitmix64: fast, and the same sequence on every platform.
std::uint64_t nextRandom(std::uint64_t &state)
{
    // Advances the caller's state, so an added, removed or reordered draw changes what all later
    // draws yield.
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// What kind of file to make, and how often (weights add up to 100).
struct Kind {
    int weight;
    int categoryRow;  // row of the category table; -1: unknown extension, -2: none
    std::vector<const char *> stems;  // printf patterns taking the file's number
    bool collides;  // sometimes already taken in the category folder
};

// The row numbers are positions in FileCategoryConfig::allCategories(), so reordering that list
// means changing them here. Each stem takes exactly one %d.
const std::array<Kind, 9> &kinds()
{
    static const std::array<Kind, 9> table{{
        {34, 0, {"IMG_20240%d", "Screenshot 2024-05-17 at 10.%d", "photo-%d"}, true},
        {18, 1, {"report-final-%d", "Invoice %d", "notes_%d"}, true},
        {4, 2, {"VID_%d", "clip %d"}, false},
        {5, 3, {"backup-%d", "project_%d"}, false},
        {7, 4, {"track %d", "voice-memo-%d"}, false},
        {10, 5, {"script_%d", "index-%d", "main%d"}, false},
        {3, 6, {"setup-%d", "app_%d"}, false},
        {13, -1, {"data_%d", "download (%d)", "cache-%d"}, false},
        {6, -2, {"README_%d", "Makefile-%d", ".hidden_%d", "LICENSE %d"}, false},
    }};
    return table;
}

const std::vector<std::string> &unknownExtensions()
{
    static const std::vector<std::string> list{"dat", "xyz", "tmp", "bak", "log", "md", "ini", "torrent", "part",
                                               "crdownload"};
    return list;
}

std::string upperCased(std::string text)
{
    // The cast matters: toupper() is undefined for negative char values other than EOF.
    for (char &c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

FileSet::FileSet(std::int64_t count, std::uint64_t seed)
{
    const auto &rows = FileCategoryConfig::allCategories();
    // The last row takes the unknown extensions, as in the floor's scan.
    const FileCategoryConfig &others = *rows.last();
    std::uint64_t random = seed;
    char stem[128];

    for (std::int64_t i = 0; i < count; ++i) {
        int pick = int(nextRandom(random) % 100);
        const Kind *kind = &kinds().front();
        // Weighted choice by subtraction: a pick of 55 loses 34 and then 18, leaving 3, which is
        // below the third weight of 4, so row 2 is chosen.
        for (const Kind &candidate : kinds()) {
            kind = &candidate;
            if (pick < candidate.weight)
                break;
            pick -= candidate.weight;
        }
        const auto &stems = kind->stems;
        // The running number is in every stem, which keeps the top-level names distinct.
        std::snprintf(stem, sizeof stem, stems[nextRandom(random) % stems.size()], int(i));

        std::string extension;
        const FileCategoryConfig *category = nullptr;
        if (kind->categoryRow >= 0) {
            category = rows.at(kind->categoryRow);
            const QStringList &extensions = category->extensions;
            extension = extensions.at(qsizetype(nextRandom(random) % extensions.size())).toStdString();
            // The extra draw happens for this row only, thanks to the short circuit. After the
            // last dot the extension is gz, so gz must belong to this row for the expected counts
            // to hold.
            if (kind->categoryRow == 3 && nextRandom(random) % 4 == 0)
                extension = "tar.gz";
        } else if (kind->categoryRow == -1) {
            extension = unknownExtensions()[nextRandom(random) % unknownExtensions().size()];
            // Downloads still being written lie in the folder but are never planned.
            category = extension == "part" || extension == "crdownload" ? nullptr : &others;
        }
        // The category was settled before the case changes, so an upper-case PART is still
        // unplanned; whoever sorts has to compare without regard to case.
        if (nextRandom(random) % 10 == 0)
            extension = upperCased(extension);

        const std::string name = extension.empty() ? std::string(stem) : stem + ("." + extension);
        add(name, random);
        ++m_topLevelCount;
        // Files without an extension and unfinished downloads are written but expected to stay
        // where they are, so they add nothing to the planned counts.
        if (!category)
            continue;
        ++m_plannedCount;
        ++m_categoryCounts[category->name];

        // Puts a file of the same name into the category folder for about 4 in 100 of these,
        // forcing the sort to add a number.
        if (kind->collides && nextRandom(random) % 100 < 4) {
            const std::string folder = category->folderName.toStdString();
            m_folders.insert(folder);
            add(folder + '/' + name, random);
            // In a third of the clashes the _1 name is taken as well: with the stem photo-7, the
            // sort must go on to photo-7_2.
            if (nextRandom(random) % 3 == 0)
                add(folder + '/' + stem + "_1." + extension, random);
            ++m_numberedCount;
        }
    }
}

void FileSet::add(std::string relativePath, std::uint64_t &random)
{
    const std::uint64_t roll = nextRandom(random);
    // The remainder by 100 makes about 3% of files empty; the bits above the lowest eight give the
    // others 0 to 4096 bytes.
    const std::uint32_t size = roll % 100 < 3 ? 0 : std::uint32_t((roll >> 8) % 4097);
    // Must come before the push: the current size is the new file's index, and the path is moved
    // away on the next line.
    m_indexByPath.emplace(relativePath, m_files.size());
    m_files.push_back({std::move(relativePath), size, nextRandom(random)});
}

void FileSet::fillContent(const File &file, std::string &bytes)
{
    bytes.assign(file.size, '\0');
    std::uint64_t state = file.contentSeed;
    // Copies eight bytes at a time and cuts the last word short: a size of 20 takes words at 0, 8
    // and 16, the last giving 4 bytes.
    for (std::size_t at = 0; at < bytes.size(); at += 8) {
        const std::uint64_t word = nextRandom(state);
        std::memcpy(bytes.data() + at, &word, std::min<std::size_t>(8, bytes.size() - at));
    }
}

void FileSet::write(const fs::path &folder) const
{
    for (const std::string &sub : m_folders)
        fs::create_directories(folder / sub);
    std::string bytes;
    for (const File &file : m_files) {
        fillContent(file, bytes);
        const fs::path path = folder / file.relativePath;
        // The x mode refuses an existing file, so writing into a folder already filled throws
        // instead of overwriting.
        std::FILE *out = std::fopen(path.c_str(), "wbx");
        // The result of fclose() counts too, since buffered bytes may fail to reach the disk only
        // then.
        if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0)
            throw std::runtime_error("cannot write " + path.string());
    }
}

void FileSet::reset(const fs::path &folder) const
{
    for (const FileCategoryConfig *row : FileCategoryConfig::allCategories()) {
        const std::string name = row->folderName.toStdString();
        std::error_code error;
        // Folders that write() made hold files of the set and stay.
        if (!m_folders.count(name) && fs::is_directory(folder / name, error))
            fs::remove(folder / name, error);  // only an empty folder goes; verify() reports any other
    }
}

std::string FileSet::verify(const fs::path &folder) const
{
    std::vector<bool> seen(m_files.size());
    std::string expected;
    std::string actual;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // Generic form uses forward slashes, matching the "Folder/name" keys of the index.
        const std::string relative = it->path().lexically_relative(folder).generic_string();
        if (it->is_directory()) {
            if (!m_folders.count(relative))
                return "unexpected folder " + relative;
            continue;
        }
        const auto found = m_indexByPath.find(relative);
        if (found == m_indexByPath.end())
            return "unexpected file " + relative;
        const File &file = m_files[found->second];
        fillContent(file, expected);
        std::ifstream in(it->path(), std::ios::binary);
        actual.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (actual != expected)
            return "different bytes in " + relative;
        seen[found->second] = true;
    }
    // An error ends the walk early, so it is reported before the search for missing files;
    // otherwise files not reached would be called missing.
    if (error)
        return "cannot walk " + folder.string() + ": " + error.message();
    // The walk finds only what is there; files never marked are the ones lost.
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (!seen[i])
            return "missing file " + m_files[i].relativePath;
    }
    return {};
}
