// MTL text to materials: each library is read line by line into the
// definitions the OBJ file's faces use, then each used name becomes a
// material with its texture.
#include "shapes/mtl_reader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <istream>
#include <map>
#include <unordered_map>

#include "lexer/paths.h"
#include "lexer/report.h"
#include "lexer/source_file.h"
#include "model/image_cache.h"
#include "model/material.h"

namespace {

// A carriage return does not count as blank, so code that must drop one from the end of a line or
// a file name tests for it separately.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string lower(std::string word) {
    // std::tolower is undefined for negative values other than EOF, and a plain char above 127 can
    // be negative, hence the step through unsigned char.
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

// The words of a line, a comment ("#" on) cut off.
std::vector<std::string> wordsOf(const std::string& line) {
    // A '#' ends the scan even in the middle of a word: "Kd 0.5#x" gives "Kd" and "0.5". Blank
    // lines and pure comment lines give an empty list, which readLibrary tests before it takes the
    // first word.
    std::vector<std::string> words;
    std::size_t k = 0;
    while (k < line.size() && line[k] != '#') {
        while (k < line.size() && isBlank(line[k])) ++k;
        const std::size_t start = k;
        while (k < line.size() && !isBlank(line[k]) && line[k] != '#') ++k;
        // Nothing lies between start and k when trailing blanks ran up to the end of the line or
        // to a '#'; no empty word is stored then.
        if (k > start) words.push_back(line.substr(start, k - start));
    }
    return words;
}

// Accepts a word only if all of it is one finite number: "1.5x", "inf" and "nan" are refused.
// Since value may have been written even when the result is false ("1.5x" leaves 1.5 there),
// callers must use it only after true.
bool number(const std::string& word, double& value) {
    const char* begin = word.data();
    const char* end = begin + word.size();
    // std::from_chars takes a leading minus but no plus, so "+0.5" would fail without this.
    if (begin < end && *begin == '+') ++begin;
    const std::from_chars_result r = std::from_chars(begin, end, value);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(value);
}

// What a map statement says: the file it names, the rest of the line after
// its options ("-o u v w", "-bm 1", ...), which may hold blanks; the value
// of its -bm option (1 without one); and the first other option it gives,
// which is not applied (empty for none), and the first of all.
struct MapStatement {
    std::string file;
    double multiplier = 1.0;
    std::string otherOption;
    std::string firstOption;  // -bm included
};

// One definition of a library, as far as it was read.
struct Definition {
    // Besides naming the place in warnings, the library's path gives the directory in which its
    // maps are looked up.
    std::string library;
    std::size_t line = 0;  // of newmtl
    Material::Terms terms;
    // Only 0 and 1 change the terms (see mapped), so a definition without an illum statement keeps
    // them all.
    int illum = 2;
    std::string texture;  // as the library names it
    MapStatement normalMap;  // norm, map_Kn
    MapStatement cutout;     // map_d
    MapStatement bump;       // bump, map_bump
};

// Reads "Kd r [g b]" into c; spectral and CIE XYZ forms are left alone.
void readColor(const std::vector<std::string>& words, Color3& c) {
    // Values are gathered here first so that c changes only once the whole statement has proved
    // usable. "Kd 0.5" gives (0.5, 0.5, 0.5); "Kd 0.5 0.2" and "Kd spectral x.rfl" leave c as it
    // was. Words after the third number are ignored.
    double v[3] = {0, 0, 0};
    std::size_t count = 0;
    for (std::size_t i = 1; i < words.size() && count < 3; ++i) {
        if (!number(words[i], v[count])) return;
        ++count;
    }
    if (count == 0) return;
    if (count == 1) v[1] = v[2] = v[0];
    if (count == 2) return;
    c = Color3(v[0], v[1], v[2]);
}

// Walks the line with one cursor, k, that the two lambdas below share. For "bump -bm 0.5 -o 1 2 my
// map.png" the multiplier becomes 0.5, -o takes 1 and 2 and gives back "my", which is no number,
// and the file is "my map.png"; otherOption is then "-o" and firstOption "-bm".
MapStatement mapStatement(const std::string& line) {
    // The number with each option is the most values it may take. A word that is not in this table
    // ends the options and begins the file name.
    static const std::map<std::string, int> kOptionWords = {
        {"-blendu", 1}, {"-blendv", 1}, {"-bm", 1},   {"-boost", 1}, {"-cc", 1}, {"-clamp", 1},
        {"-imfchan", 1}, {"-mm", 2},    {"-o", 3},    {"-s", 3},     {"-t", 3},  {"-texres", 1}, {"-type", 1}};
    MapStatement statement;
    std::string text = line.substr(0, line.find('#'));
    std::size_t k = 0;
    const auto skipBlanks = [&] { while (k < text.size() && isBlank(text[k])) ++k; };
    const auto word = [&] {
        skipBlanks();
        const std::size_t start = k;
        while (k < text.size() && !isBlank(text[k])) ++k;
        return text.substr(start, k - start);
    };
    word();  // the keyword
    for (;;) {
        skipBlanks();
        const std::size_t at = k;
        const std::string option = word();
        const auto known = kOptionWords.find(option);
        if (known == kOptionWords.end()) {
            // The cursor goes back to the start of the word, as it belongs to the file name. At
            // the end of the text the word is empty, which is not in the table either, so the loop
            // ends there too.
            k = at;
            break;
        }
        // Up to its count of values; -o, -s and -t take one to three numbers.
        for (int i = 0; i < known->second; ++i) {
            // The first value may be any word, as in "-clamp on"; from the second on only numbers
            // are taken, so that an option given fewer values than it allows does not swallow the
            // file name.
            skipBlanks();
            const std::size_t before = k;
            const std::string value = word();
            double parsed = 0;
            const bool isNumber = !value.empty() && number(value, parsed);
            if (value.empty() || (i > 0 && !isNumber)) {
                k = before;
                break;
            }
            if (option == "-bm" && isNumber) statement.multiplier = parsed;
        }
        if (option != "-bm" && statement.otherOption.empty()) statement.otherOption = option;
        if (statement.firstOption.empty()) statement.firstOption = option;
    }
    std::string file = text.substr(k);
    while (!file.empty() && (isBlank(file.back()) || file.back() == '\r')) file.pop_back();
    statement.file = file;
    return statement;
}

// Reads the library at path into the definitions of the wanted names (the
// first definition of a name counts). False with reason when the file could
// not be read.
bool readLibrary(const std::string& path, std::size_t most, const std::unordered_map<std::string, std::size_t>& wanted,
                 std::vector<Definition>& found, std::vector<bool>& defined, std::string& reason) {
    SourceFile file;
    if (!file.open(path.c_str(), SourceKind::Regular, reason, "material library")) return false;
    // Tested before the text is allocated, so the limit also bounds the memory used for reading.
    if (file.size() > most) {
        reason = "larger than " + std::to_string(most) + " bytes";
        return false;
    }
    std::string text(static_cast<std::size_t>(file.size()), '\0');
    file.stream().read(text.data(), static_cast<std::streamsize>(text.size()));
    // A read that came up short leaves the rest of the buffer as zero bytes, which must not be
    // parsed as text.
    text.resize(static_cast<std::size_t>(file.stream().gcount()));
    // A UTF-8 byte-order mark is no part of the first line.
    if (text.compare(0, 3, "\xef\xbb\xbf") == 0) text.erase(0, 3);

    // The definition that statements go to, null while they are to be skipped. It points into
    // found, so found must not be resized while a library is read.
    Definition* current = nullptr;
    bool warnedOption = false;
    std::string currentName;
    std::size_t lineNumber = 0;
    // The first option of the library's maps that is not applied.
    const auto warnOption = [&](const std::string& option, const std::string& statement) {
        // One warning per library is enough, since warnedOption lives for one call of readLibrary.
        // The line number and material name are captured by reference and so are those of the
        // statement being read.
        if (option.empty() || warnedOption) return;
        warnedOption = true;
        report::warning(report::here(), "Mesh: ", path, ":", lineNumber, ": option ", option, " of ", statement,
                        " of material ", currentName, " is not used; the map is read without it");
    };
    for (std::size_t k = 0; k < text.size();) {
        std::size_t end = text.find('\n', k);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(k, end - k);
        k = end + 1;
        // Counted before blank and comment lines are skipped, so that the numbers in warnings
        // match the file.
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string> words = wordsOf(line);
        if (words.empty()) continue;
        const std::string keyword = lower(words[0]);
        if (keyword == "newmtl") {
            // The name is the rest of the line, as usemtl gives it.
            std::size_t at = line.find(words[0]) + words[0].size();
            std::string name = line.substr(at);
            name = name.substr(0, name.find('#'));
            while (!name.empty() && isBlank(name.front())) name.erase(0, 1);
            while (!name.empty() && isBlank(name.back())) name.pop_back();
            // Cleared first, so the statements under a name that is not wanted, or that was
            // already defined here or in an earlier library, are dropped up to the next newmtl
            // instead of changing the previous material.
            current = nullptr;
            currentName = name;
            const auto w = wanted.find(name);
            if (w != wanted.end() && !defined[w->second]) {
                defined[w->second] = true;
                current = &found[w->second];
                current->library = path;
                current->line = lineNumber;
            }
            continue;
        }
        if (current == nullptr) continue;
        Material::Terms& t = current->terms;
        double v = 0;
        // Keywords are compared in lower case; a statement whose number does not parse changes
        // nothing. Ns 250 gives a shine of 0.25. "d 0.3" gives a ktrans of 0.7, and taking the
        // last word also covers "d -halo 0.3"; a bare "d" fails as a number. d and Tr write the
        // same field, so the later one counts.
        if (keyword == "ka") readColor(words, t.ambient);
        else if (keyword == "kd") readColor(words, t.diffuse);
        else if (keyword == "ks") readColor(words, t.specular);
        else if (keyword == "ke") readColor(words, t.emissive);
        else if (keyword == "ns" && words.size() > 1 && number(words[1], v)) t.shine = v / 1000.0;
        else if (keyword == "ni" && words.size() > 1 && number(words[1], v)) t.refind = v;
        else if (keyword == "d" && number(words.back(), v)) t.ktrans = 1.0 - v;
        else if (keyword == "tr" && words.size() > 1 && number(words[1], v)) t.ktrans = v;
        else if (keyword == "illum" && words.size() > 1 && number(words[1], v)) current->illum = static_cast<int>(v);
        else if (keyword == "map_kd") current->texture = mapStatement(line).file;
        else if (keyword == "norm" || keyword == "map_kn") {
            current->normalMap = mapStatement(line);
            warnOption(current->normalMap.otherOption, words[0]);
        } else if (keyword == "map_d") {
            current->cutout = mapStatement(line);
            // Here -bm is reported as well, because the multiplier is passed on for normal and
            // bump maps but not for a cut-out.
            warnOption(current->cutout.firstOption, words[0]);
        } else if (keyword == "map_bump" || keyword == "bump") {
            current->bump = mapStatement(line);
            warnOption(current->bump.otherOption, words[0]);
        }
    }
    return true;
}

// The terms as qv's material takes them.
Material::Terms mapped(const Definition& d) {
    // Works on a copy, after the whole library is read, because illum may stand before or after
    // the colours it affects.
    Material::Terms t = d.terms;
    // Ns above 1000 ends at a shine of 1, and negative values at 0.
    t.shine = std::min(1.0, std::max(0.0, t.shine));
    t.ktrans = std::min(1.0, std::max(0.0, t.ktrans));
    if (d.illum == 0) {
        // With illum 0 the diffuse colour is shown unlit: it becomes the emission, replacing any
        // Ke, and must be copied before the next line clears it.
        t.emissive = t.diffuse;
        t.ambient = t.diffuse = t.specular = Color3();
    } else if (d.illum == 1) {
        t.specular = Color3();
    }
    return t;
}

}  // namespace

// Defined in this file, where Material is a complete type, as destroying the owned materials
// requires. A move leaves the pointers in byNumber valid, since the materials themselves stay
// where they are on the heap.
MtlMaterials::MtlMaterials() = default;
MtlMaterials::~MtlMaterials() = default;
MtlMaterials::MtlMaterials(MtlMaterials&&) noexcept = default;
MtlMaterials& MtlMaterials::operator=(MtlMaterials&&) noexcept = default;

void readMtlMaterials(const std::string& objPath, const ObjMaterialRefs& refs, ImageCache& images,
                      std::size_t budgetLeft, MtlMaterials& out) {
    out = MtlMaterials();
    // Slot 0 stands for the mesh's own material and slot k for the k-th name, matching the numbers
    // in MeshTriangles. A slot left null makes its faces take the mesh's material, so every early
    // exit below leaves a usable table.
    out.byNumber.assign(refs.materials.size() + 1, nullptr);
    if (refs.materials.empty()) return;

    std::unordered_map<std::string, std::size_t> wanted;
    for (std::size_t i = 0; i < refs.materials.size(); ++i) wanted.emplace(refs.materials[i].name, i);
    std::vector<Definition> found(refs.materials.size());
    // The grey that a definition without a usable Kd keeps.
    for (Definition& d : found) d.terms.diffuse = Color3(0.8, 0.8, 0.8);
    // Shared by all the libraries, which are read in the order the OBJ file names them: the first
    // one to define a name wins.
    std::vector<bool> defined(refs.materials.size(), false);

    const std::string objDirectory = directoryOfFile(objPath);
    bool allRead = true;
    for (const ObjMaterialRefs::Named& library : refs.libraries) {
        std::string wantedPath;
        const std::string path = findReferencedFile(objDirectory, library.name, wantedPath);
        // Stands for the case where no path was found, in which readLibrary is not called to give
        // a reason.
        std::string reason = "No such file or directory";
        const std::size_t most = std::min(kMaxMtlBytes, budgetLeft);
        if (path.empty() || !readLibrary(path, most, wanted, found, defined, reason)) {
            allRead = false;
            report::warning(report::here(), "Mesh: ", objPath, ":", library.line, ": material library ",
                            (path.empty() ? wantedPath : path), " not read (", reason,
                            "); faces under its materials take the mesh's material");
        }
    }

    bool warnedUndefined = false;
    for (std::size_t i = 0; i < refs.materials.size(); ++i) {
        const ObjMaterialRefs::Named& use = refs.materials[i];
        if (!defined[i]) {
            // A library that was not read explains its missing names.
            if (allRead && !warnedUndefined)
                report::warning(report::here(), "Mesh: ", objPath, ":", use.line, ": material ", use.name,
                                (refs.libraries.empty() ? " used without a material library (mtllib)"
                                                        : " is not defined in the file's material libraries"),
                                "; its faces take the mesh's material");
            warnedUndefined = true;
            continue;
        }
        const Definition& d = found[i];
        // Counts the material and its strings, not the pixels of its images.
        const std::size_t bytes = sizeof(Material) + use.name.size() + d.texture.size() + d.normalMap.file.size() +
                                  d.cutout.file.size() + d.bump.file.size();
        if (out.bytes + bytes > budgetLeft) {
            report::warning(report::here(), "Mesh: ", objPath, ":", use.line, ": material ", use.name,
                            " and those after it do not fit in the mesh budget; their faces take the mesh's material");
            // Stops at the first material that does not fit, even if a later one would; those
            // already stored stay in use.
            break;
        }
        auto material = std::make_unique<Material>();
        material->define(use.name.c_str(), mapped(d));
        // Each map the library names is loaded, or one warning says why not.
        const auto loadMap = [&](const std::string& named, const char* what, const auto& set) {
            if (named.empty()) return;
            std::string wantedPath;
            // Map names are relative to the library that gives them, which may lie in another
            // directory than the OBJ file.
            const std::string path = findReferencedFile(directoryOfFile(d.library), named, wantedPath);
            const ImageCache::Outcome outcome = path.empty() ? ImageCache::Outcome::Unreadable : set(path);
            if (outcome == ImageCache::Outcome::Loaded) {
                ++out.textures;
                return;
            }
            report::warning(
                report::here(), "Mesh: ", objPath, ":", use.line, ": ", what, " ", (path.empty() ? wantedPath : path),
                " of material ", use.name, " (", d.library, ":", d.line, ") ",
                (path.empty()                                 ? "not found"
                 : outcome == ImageCache::Outcome::OverBudget ? "does not fit in the budget for textures and bump maps"
                                                              : "could not be read"),
                "; the material is used without it");
        };
        loadMap(d.texture, "texture", [&](const std::string& path) { return material->setTexture(path, images); });
        loadMap(d.normalMap.file, "normal map", [&](const std::string& path) {
            return material->setNormalMap(path, images, d.normalMap.multiplier);
        });
        loadMap(d.cutout.file, "cut-out map", [&](const std::string& path) { return material->setCutout(path, images); });
        loadMap(d.bump.file, "bump map", [&](const std::string& path) {
            // The image may be asked about its palette only after the outcome is Loaded.
            const ImageCache::Outcome outcome = material->setBumpMap(path, images, d.bump.multiplier);
            // Heights come from one channel of an indexed file, as for -u.
            if (outcome == ImageCache::Outcome::Loaded && material->bumpMapImage()->paletteHadColours())
                report::warning(report::here(), "Bump map ", path,
                                " has a colour palette; its heights are taken from the red of each entry for material: ",
                                use.name);
            return outcome;
        });
        out.bytes += bytes;
        // The pointer must be taken before the move on the next line, which leaves material null.
        out.byNumber[i + 1] = material.get();
        out.owned.push_back(std::move(material));
    }
}
