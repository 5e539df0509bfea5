// How the statements of a material library map onto qv's materials, read
// from real files in a temporary directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/image_cache.h"
#include "model/material.h"
#include "shapes/mtl_reader.h"
#include "support/capture.h"
#include "support/temp_dir.h"

namespace {

// Each test writes a small library to a temporary directory, hands readMtlMaterials the references
// an object file would have collected, and checks both the resulting materials and the exact text
// on stderr. The file m.obj is never written: its path locates the library beside it and prefixes
// the messages. One test compares converted values field by field, the other covers missing map
// files and the byte budget.
struct Expected {
    Color3 ambient, diffuse, specular, emissive;
    double kshine, ktrans, refind;
};

TEST(MtlReader, StatementsMapOntoTheMaterial) {
    // Each body is read on its own, so a field it leaves out must show the default. Ns 250 becomes
    // 32 and Ns 5000 stops at 128, which fits a factor of 128/1000 with a cap. Opacity is
    // inverted, so d 0.25 gives ktrans 0.75, while a later Tr 0.1 replaces it directly.
    const struct {
        const char* label;
        std::string body;
        Expected expected;
    } cases[] = {
        {"defaults", "", {Color3(), Color3(0.8, 0.8, 0.8), Color3(), Color3(), 0, 0, 1}},
        {"colours", "Ka 0.1 0.2 0.3\nKd 0.4\nKs 0.5 0.6 0.7\nKe 0.2 0 0\nKd spectral file.rfl\n",
         {Color3(0.1, 0.2, 0.3), Color3(0.4, 0.4, 0.4), Color3(0.5, 0.6, 0.7), Color3(0.2, 0, 0), 0, 0, 1}},
        {"shine_transparency_index", "Ns 250\nd 0.25\nNi 1.5\n",
         {Color3(), Color3(0.8, 0.8, 0.8), Color3(), Color3(), 32, 0.75, 1.5}},
        {"tr_after_d_and_clamps", "Ns 5000\nd -halo 0.5\nTr 0.1\nNi 0.5\n",
         {Color3(), Color3(0.8, 0.8, 0.8), Color3(), Color3(), 128, 0.1, 1}},
        {"illum_0_emits_the_diffuse_colour", "Ka 1 1 1\nKd 0.3 0.2 0.1\nKs 1 1 1\nillum 0\n",
         {Color3(), Color3(), Color3(), Color3(0.3, 0.2, 0.1), 0, 0, 1}},
        {"illum_1_drops_the_specular_colour", "Ks 1 1 1\nillum 1\n",
         {Color3(), Color3(0.8, 0.8, 0.8), Color3(), Color3(), 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        // The red and blue neighbours would show up in the diffuse colour if statements leaked
        // across a newmtl line.
        dir.write("m.mtl", "# a library\nnewmtl other\nKd 1 0 0\nnewmtl it\n" + c.body + "newmtl after\nKd 0 0 1\n");
        ObjMaterialRefs refs;
        refs.libraries.push_back({"m.mtl", 1});
        refs.materials.push_back({"it", 2});
        ImageCache images;
        MtlMaterials out;
        CaptureStderr capture;
        readMtlMaterials(dir.file("m.obj"), refs, images, SIZE_MAX, out);
        // Silence matters here too: the spectral Kd is passed over without a warning and leaves
        // the earlier Kd 0.4 in force.
        EXPECT_EQ(capture.text(), "");
        // Slot 0 belongs to no reference, so one reference gives two slots and the first material
        // sits at index 1.
        ASSERT_EQ(out.byNumber.size(), 2u);
        ASSERT_NE(out.byNumber[1], nullptr);
        const Material& m = *out.byNumber[1];
        const Expected& e = c.expected;
        EXPECT_STREQ(m.name(), "it");
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(m.ambient()[i], e.ambient[i]) << i;
            EXPECT_DOUBLE_EQ(m.diffuse()[i], e.diffuse[i]) << i;
            EXPECT_DOUBLE_EQ(m.specular()[i], e.specular[i]) << i;
            EXPECT_DOUBLE_EQ(m.emissive()[i], e.emissive[i]) << i;
        }
        EXPECT_DOUBLE_EQ(m.kshine(), e.kshine);
        EXPECT_DOUBLE_EQ(m.ktrans(), e.ktrans);
        EXPECT_DOUBLE_EQ(m.refind(), e.refind);
        EXPECT_GT(out.bytes, 0u);
    }
}

TEST(MtlReader, MissingMapsAreWarnedAndTheMaterialsStopAtTheBudget) {
    TempDir dir;
    dir.write("m.mtl", "newmtl a\nmap_bump -bm 2 bump.png\nnorm n.png\nnewmtl b\nmap_d cut.png\n");
    ObjMaterialRefs refs;
    refs.libraries.push_back({"m.mtl", 1});
    refs.materials.push_back({"a", 2});
    refs.materials.push_back({"b", 5});
    ImageCache images;
    {
        MtlMaterials out;
        CaptureStderr capture;
        readMtlMaterials(dir.file("m.obj"), refs, images, SIZE_MAX, out);
        // Each missing map is one warning; the materials are made without them.
        const auto missing = [&](const char* line, const char* what, const char* file, const char* material,
                                 const char* at) {
            // Two positions appear: the line of the reference in m.obj, then the newmtl line in
            // the library.
            return "WARNING: Mesh: " + dir.file("m.obj") + ":" + line + ": " + what + " " + dir.file(file) +
                   " of material " + material + " (" + dir.file("m.mtl") + ":" + at +
                   ") not found; the material is used without it\n";
        };
        // The normal map is reported before the bump map, although map_bump comes first in the
        // library.
        EXPECT_EQ(capture.text(), missing("2", "normal map", "n.png", "a", "1") +
                                      missing("2", "bump map", "bump.png", "a", "1") +
                                      missing("5", "cut-out map", "cut.png", "b", "4"));
        EXPECT_EQ(out.owned.size(), 2u);
    }
    // The budget is exact for a: 1 byte for its name, 8 for bump.png and 5 for n.png.
    MtlMaterials out;
    CaptureStderr capture;
    // Material a holds its name and its maps'.
    readMtlMaterials(dir.file("m.obj"), refs, images, sizeof(Material) + 1 + 8 + 5, out);
    EXPECT_NE(capture.text().find(":5: material b and those after it do not fit in the mesh budget"), std::string::npos)
        << capture.text();
    EXPECT_EQ(out.owned.size(), 1u);
    // A material that did not fit keeps its slot as null, so callers must check before use.
    EXPECT_EQ(out.byNumber[2], nullptr);
}

}  // namespace
