/*
 * Parses COLLADA text into an XML tree and returns a description of the first inconsistency met in
 * its arrays, accessors or meshes, or an empty string. One Check object carries the state through
 * three passes in a fixed order: array counts by id, then accessor counts by source id, then the
 * mesh primitives whose indices are held against those counts. A later pass looks up what an
 * earlier one recorded, so the order cannot change. Helpers that return false end the pass they
 * run in, and the reason stays in the fault string.
 */
#include "shapes/collada_check.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

namespace {

// An element's name without its namespace prefix.
const char* localName(const pugi::xml_node& node) {
    // The last colon ends the prefix, so "c:mesh" and "mesh" both compare as "mesh".
    const char* name = node.name();
    const char* colon = std::strrchr(name, ':');
    return colon != nullptr ? colon + 1 : name;
}

bool named(const pugi::xml_node& node, const char* name) { return std::strcmp(localName(node), name) == 0; }

// The words of an element's text, each handed to take until it says stop.
template <typename Take>
std::size_t forEachWord(const char* text, Take take) {
    // The returned count includes the word at which take said stop; blank or empty text gives 0.
    // Nothing is copied: take gets a pointer into the text and a length, and the word is not
    // null-terminated.
    std::size_t count = 0;
    const char* at = text;
    for (;;) {
        while (*at != '\0' && std::isspace(static_cast<unsigned char>(*at))) ++at;
        if (*at == '\0') return count;
        const char* start = at;
        while (*at != '\0' && !std::isspace(static_cast<unsigned char>(*at))) ++at;
        ++count;
        if (!take(start, static_cast<std::size_t>(at - start))) return count;
    }
}

// A whole number below 2^32 written in digits alone; false otherwise.
bool wholeNumber(const char* word, std::size_t length, std::uint64_t& value) {
    // Ten digits are enough for 4294967295, the largest value accepted, and even 9999999999 fits
    // 64 bits, so the sum cannot wrap before the final comparison. Signs, decimal points and
    // exponents fail the digit test, and an eleventh digit is refused even when it is a leading
    // zero. On false, value may hold a partial number or be untouched.
    if (length == 0 || length > 10) return false;
    value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (word[i] < '0' || word[i] > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(word[i] - '0');
    }
    return value <= std::numeric_limits<std::uint32_t>::max();
}

// An attribute as a whole number; otherwise when it is missing, false when
// it is not one.
bool attributeNumber(const pugi::xml_node& node, const char* name, std::uint64_t otherwise, std::uint64_t& value) {
    const pugi::xml_attribute attribute = node.attribute(name);
    // A missing attribute takes the default, but one that is present and empty has length 0 and is
    // refused by wholeNumber.
    if (!attribute) {
        value = otherwise;
        return true;
    }
    const char* text = attribute.value();
    return wholeNumber(text, std::strlen(text), value);
}

// The id a "#id" reference names; empty for anything else.
std::string referenced(const char* reference) {
    // The empty result finds nothing in the maps of Check, since elements with an empty id are not
    // recorded there; a reference into another document therefore fails the lookup like an unknown
    // id.
    if (reference == nullptr || reference[0] != '#') return "";
    return reference + 1;
}

// Calls visit for every element below root, in document order, without
// recursion (the nesting of a file is not bounded).
template <typename Visit>
bool forEachElement(const pugi::xml_node& root, Visit visit) {
    // The walk starts at the first child, so root itself is not visited. A false from visit ends
    // it at once and becomes the result.
    pugi::xml_node node = root.first_child();
    while (node) {
        // The document is parsed with comments and processing instructions kept, so nodes that are
        // not elements have to be passed over here.
        if (node.type() == pugi::node_element && !visit(node)) return false;
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling() && node != root) node = node.parent();
        // The climb stops at root even if root has siblings, which keeps the walk inside its
        // subtree.
        if (!node || node == root) break;
        node = node.next_sibling();
    }
    return true;
}

bool isArray(const pugi::xml_node& node) {
    static const char* const arrays[] = {"float_array", "int_array", "Name_array", "IDREF_array", "bool_array",
                                         "SIDREF_array", "token_array"};
    const char* name = localName(node);
    return std::any_of(std::begin(arrays), std::end(arrays), [&](const char* a) { return std::strcmp(name, a) == 0; });
}

// The state shared by the passes, made afresh for one document. Counts stay below 2^32 because
// they come through wholeNumber, which leaves room for the 64-bit products formed later.
struct Check {
    std::map<std::string, std::uint64_t> arrays;   // id -> count of values
    std::map<std::string, std::uint64_t> sources;  // id -> count of its accessor
    std::string fault;

    bool fail(const std::string& why) {
        // Keeps the first reason. The constant false lets a caller write "return fail(...)" and
        // stop its walk in one step.
        if (fault.empty()) fault = why;
        return false;
    }

    // Every array: its count is its number of values.
    bool readArrays(const pugi::xml_node& root) {
        return forEachElement(root, [&](const pugi::xml_node& node) { return readArray(node); });
    }

    bool readArray(const pugi::xml_node& node) {
        if (!isArray(node)) return true;
        std::uint64_t count = 0;
        // The attribute is tested for first because attributeNumber would accept a missing one as
        // 0, and an empty array could then pass without a count.
        if (!node.attribute("count") || !attributeNumber(node, "count", 0, count))
            return fail(std::string("COLLADA ") + localName(node) + " without a count");
        const std::size_t values = forEachWord(node.child_value(), [](const char*, std::size_t) { return true; });
        if (values != count)
            return fail(std::string("COLLADA ") + localName(node) + " of count " + std::to_string(count) + " holds " +
                        std::to_string(values) + " values");
        const char* id = node.attribute("id").value();
        // An array without an id has still been checked, but no accessor can name it.
        if (id[0] != '\0') arrays[id] = count;
        return true;
    }

    // Every source with an accessor: the accessor within its array.
    bool readSources(const pugi::xml_node& root) {
        return forEachElement(root, [&](const pugi::xml_node& node) { return readSource(node); });
    }

    bool readSource(const pugi::xml_node& source) {
        if (!named(source, "source")) return true;
        for (const pugi::xml_node& technique : source.children()) {
            if (!named(technique, "technique_common")) continue;
            for (const pugi::xml_node& accessor : technique.children()) {
                if (!named(accessor, "accessor")) continue;
                std::uint64_t count = 0, stride = 1, offset = 0;
                // A stride of 0 must be refused here, as the range test below divides by it. A
                // missing stride counts as 1, a missing offset or count as 0.
                if (!attributeNumber(accessor, "count", 0, count) || !attributeNumber(accessor, "stride", 1, stride) ||
                    !attributeNumber(accessor, "offset", 0, offset) || stride == 0)
                    return fail("COLLADA accessor with a count, stride or offset that is not a whole number");
                std::uint64_t params = 0;
                for (const pugi::xml_node& param : accessor.children()) params += named(param, "param") ? 1 : 0;
                const auto array = arrays.find(referenced(accessor.attribute("source").value()));
                if (array == arrays.end()) return fail("COLLADA accessor of no array of the file");
                // The last element's values, from offset + (count - 1) x
                // stride, within the array.
                const std::uint64_t values = array->second;
                // The order of the tests keeps the unsigned subtractions from wrapping: offset is
                // compared before it is subtracted, then params, and count is above 0 before 1 is
                // taken off. With 9 values, offset 0, stride 3 and 3 params, (9 - 0 - 3) / 3 = 2,
                // so a count of 3 passes (2 > 2 is false) and 4 is refused.
                if (params > stride ||
                    (count > 0 && (offset > values || values - offset < params ||
                                   count - 1 > (values - offset - params) / stride)))
                    return fail("COLLADA accessor reaching past its array");
                const char* id = source.attribute("id").value();
                if (id[0] != '\0') sources[id] = count;
            }
        }
        return true;
    }

    // The count of the source an input names, or false.
    bool sourceCount(const pugi::xml_node& input, std::uint64_t& count) {
        const auto source = sources.find(referenced(input.attribute("source").value()));
        if (source == sources.end()) return fail("COLLADA input of no source with an accessor");
        count = source->second;
        return true;
    }

    // Builds a table of index limits from the inputs, works out how many indices the counts
    // demand, then reads the indices against both. checkMesh calls it with a non-empty verticesId,
    // so a VERTEX input without a "#id" reference cannot match.
    bool checkPrimitive(const pugi::xml_node& primitive, const std::string& verticesId, std::uint64_t vertexCount) {
        const std::string kind = localName(primitive);
        // The smallest count of the inputs at each offset.
        std::vector<std::uint64_t> limits;
        bool vertexInput = false;
        for (const pugi::xml_node& input : primitive.children()) {
            if (!named(input, "input")) continue;
            std::uint64_t offset = 0, count = 0;
            // The bound keeps the table of limits at 64 entries or fewer, whatever the file says.
            if (!attributeNumber(input, "offset", 0, offset) || offset >= 64)
                return fail("COLLADA input offset that is not a whole number below 64");
            if (std::strcmp(input.attribute("semantic").value(), "VERTEX") == 0) {
                if (referenced(input.attribute("source").value()) != verticesId)
                    return fail("COLLADA " + kind + " whose VERTEX input is not the mesh's vertices");
                vertexInput = true;
                count = vertexCount;
            } else if (!sourceCount(input, count)) {
                return false;
            }
            // Offsets that no input uses keep the maximum, so an index there need only be a whole
            // number.
            if (limits.size() <= offset) limits.resize(offset + 1, std::numeric_limits<std::uint64_t>::max());
            // Inputs that share an offset share its index, so the smallest count governs. VERTEX
            // at 0 with 8, NORMAL at 1 with 6 and TEXCOORD at 1 with 4 give limits 8 and 4, and a
            // stride of 2.
            limits[offset] = std::min(limits[offset], count);
        }
        // Past this test the table has at least one entry, which the remainders by stride below
        // depend on.
        if (!vertexInput) return fail("COLLADA " + kind + " without a VERTEX input");
        const std::uint64_t stride = limits.size();

        std::uint64_t primitives = 0;
        if (!attributeNumber(primitive, "count", 0, primitives)) return fail("COLLADA " + kind + " count is not a whole number");
        // The corners the counts call for, where they say.
        std::uint64_t corners = 0;
        bool cornersKnown = true;
        if (kind == "triangles") {
            // Two triangles at a stride of 3 call for 2 x 3 x 3 = 18 indices.
            corners = primitives * 3;
        } else if (kind == "lines") {
            corners = primitives * 2;
        } else if (kind == "polylist") {
            std::uint64_t listed = 0;
            for (const pugi::xml_node& vcount : primitive.children()) {
                if (!named(vcount, "vcount")) continue;
                bool whole = true;
                forEachWord(vcount.child_value(), [&](const char* word, std::size_t length) {
                    std::uint64_t value = 0;
                    // The result is kept outside the lambda because forEachWord returns a word
                    // count, which does not tell a bad word from the end of the text.
                    whole = wholeNumber(word, length, value);
                    // A vcount of "4 3" makes 7 corners, so 14 indices at a stride of 2.
                    corners += value;
                    ++listed;
                    return whole;
                });
                if (!whole) return fail("COLLADA vcount that is not whole numbers");
            }
            if (listed != primitives) return fail("COLLADA polylist of count " + std::to_string(primitives) +
                                                  " with " + std::to_string(listed) + " vcount values");
        } else {
            // For polygons, strips and fans, count gives a number of index lists and not their
            // lengths, so the lists are counted instead.
            cornersKnown = false;
        }

        // Every index a whole number below its input's count.
        std::uint64_t indices = 0;
        std::uint64_t lists = 0;
        bool sound = true;
        const auto readIndices = [&](const pugi::xml_node& p) {
            std::uint64_t here = 0;
            forEachWord(p.child_value(), [&](const char* word, std::size_t length) {
                std::uint64_t value = 0;
                // The position within the corner picks the limit: at a stride of 2, indices 0, 2,
                // 4 are held against limits[0] and 1, 3, 5 against limits[1].
                if (!wholeNumber(word, length, value) || value >= limits[(indices + here) % stride]) sound = false;
                ++here;
                return sound;
            });
            indices += here;
            ++lists;
            // A list has to end on a whole corner, which also makes the next list start at offset
            // 0.
            if (here % stride != 0) sound = false;
        };
        for (const pugi::xml_node& child : primitive.children()) {
            if (named(child, "p")) readIndices(child);
            if (named(child, "ph"))
                for (const pugi::xml_node& part : child.children())
                    if (named(part, "p") || named(part, "h")) readIndices(part);
            if (!sound) return fail("COLLADA " + kind + " index that is not a whole number below its source's count");
        }
        if (cornersKnown && indices != corners * stride)
            return fail("COLLADA " + kind + " of " + std::to_string(indices) + " indices where its counts call for " +
                        std::to_string(corners * stride));
        if (!cornersKnown && lists < primitives)
            return fail("COLLADA " + kind + " of count " + std::to_string(primitives) + " with " +
                        std::to_string(lists) + " index lists");
        return true;
    }

    bool checkMesh(const pugi::xml_node& mesh) {
        static const char* const primitives[] = {"triangles", "polylist", "polygons", "lines",
                                                 "linestrips", "tristrips", "trifans"};
        std::string verticesId;
        // Starts at the maximum so that the first input's count replaces it; the smallest count
        // among the inputs then bounds the VERTEX index.
        std::uint64_t vertexCount = std::numeric_limits<std::uint64_t>::max();
        bool position = false;
        for (const pugi::xml_node& vertices : mesh.children()) {
            if (!named(vertices, "vertices")) continue;
            verticesId = vertices.attribute("id").value();
            for (const pugi::xml_node& input : vertices.children()) {
                if (!named(input, "input")) continue;
                std::uint64_t count = 0;
                if (!sourceCount(input, count)) return false;
                vertexCount = std::min(vertexCount, count);
                position = position || std::strcmp(input.attribute("semantic").value(), "POSITION") == 0;
            }
        }
        // A second pass over the children, so that a primitive standing before the vertices
        // element is still checked against it.
        for (const pugi::xml_node& primitive : mesh.children()) {
            const char* name = localName(primitive);
            if (std::none_of(std::begin(primitives), std::end(primitives),
                             [&](const char* p) { return std::strcmp(name, p) == 0; }))
                continue;
            // Tested inside the loop, so a mesh without primitives passes even when it has no
            // vertices.
            if (verticesId.empty() || !position) return fail("COLLADA mesh without vertices of an id and a POSITION input");
            if (!checkPrimitive(primitive, verticesId, vertexCount)) return false;
        }
        return true;
    }
};

}  // namespace

std::string colladaFault(const std::string& text) {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size(), pugi::parse_full);
    if (!parsed) return std::string("COLLADA file that is not XML (") + parsed.description() + ")";
    Check check;
    if (!check.readArrays(document) || !check.readSources(document)) return check.fault;
    // The result of the walk can be dropped, because a failed mesh has left its reason in
    // check.fault.
    forEachElement(document, [&](const pugi::xml_node& node) { return !named(node, "mesh") || check.checkMesh(node); });
    return check.fault;
}
