// The share of imported icons that need a "~n" alias, for whole folders of
// real icon themes imported one folder at a time: with the names import
// gives (short_names.h), and with the first eight characters of the file
// name, the rule it had before.
//
//   import_names_measure [THEME_DIR...]   (default: the Tango and Adwaita
//                                          themes under /usr/share/icons)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/tools/short_names.h"
#include "sys/dos_files/dos_names.h"

namespace fs = std::filesystem;
using namespace icondeck;

namespace {

constexpr std::size_t kBaseNameLength = 8;

// The earlier rule: the base name cut to eight characters.
std::string FirstEightCharacters(const std::string& file) {
    std::string base = fs::path(file).stem().string();
    std::string name;
    for (const char ch : base) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c & 0xC0) == 0x80) continue;
        if (name.size() == kBaseNameLength) break;
        name += c == '.' || dos_names::IsRefusedInShortName(c) ? '_' : ch;
    }
    return dos_names::UpperCase(name.empty() ? "_" : name);
}

struct Count {
    std::size_t names = 0;
    std::size_t before = 0;
    std::size_t after = 0;
};

// Aliases one folder's import needs under a naming rule.
template <typename Rule>
std::size_t Aliases(const std::vector<std::string>& files, Rule rule) {
    std::set<std::string> taken;
    std::size_t aliases = 0;
    for (const std::string& file : files) {
        if (!taken.insert(rule(file)).second) ++aliases;
    }
    return aliases;
}

void Print(const std::string& what, const Count& c) {
    std::printf("%-48s %6zu names  before %5zu aliases (%5.1f%%)  after %5zu (%5.1f%%)\n",
                what.c_str(), c.names, c.before,
                100.0 * c.before / std::max<std::size_t>(c.names, 1), c.after,
                100.0 * c.after / std::max<std::size_t>(c.names, 1));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> themes(argv + 1, argv + argc);
    if (themes.empty()) themes = {"/usr/share/icons/Tango", "/usr/share/icons/Adwaita"};
    Count total;
    for (const std::string& theme : themes) {
        std::error_code error;
        std::vector<fs::path> folders;
        for (fs::recursive_directory_iterator it(theme, error), end; it != end;
             it.increment(error)) {
            if (it->is_directory(error)) folders.push_back(it->path());
        }
        std::sort(folders.begin(), folders.end());
        Count theme_count;
        for (const fs::path& folder : folders) {
            std::vector<std::string> files;
            for (const auto& entry : fs::directory_iterator(folder, error)) {
                if (entry.is_regular_file(error)) files.push_back(entry.path().filename().string());
            }
            if (files.empty()) continue;
            std::sort(files.begin(), files.end());
            Count c{
                files.size(), Aliases(files, FirstEightCharacters),
                Aliases(files, [](const std::string& f) { return subcommand::DosBaseName(f); })};
            Print(fs::relative(folder, fs::path(theme).parent_path()).string(), c);
            theme_count.names += c.names;
            theme_count.before += c.before;
            theme_count.after += c.after;
        }
        Print(theme + " (all folders)", theme_count);
        total.names += theme_count.names;
        total.before += theme_count.before;
        total.after += theme_count.after;
    }
    Print("all", total);
    return 0;
}
