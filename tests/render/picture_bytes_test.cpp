// The real qv binary renders every example scene, plain and with each
// sampling and shading flag, into the very bytes the renderer gave before the
// sampler and the integrator were split out of the scene: a table of scene
// and flags against the FNV-1a hash of the written BMP file. Each case runs
// on one thread and on several, which must agree byte for byte. The -a rows
// pin the adaptive pictures of the passes over the picture and of the lights'
// corners-first shadow rays.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/picture_hash.h"
#include "support/run_qv.h"
#include "support/temp_dir.h"

namespace {

// One row of the table: a picture to render and the hash its file must have. It stays a plain
// aggregate, so the rows below fill the fields by position and their order here must match the
// order in each row. The two strings are pointers to literals, so a row owns nothing and copies
// nothing.
struct PinnedPicture {
    // File name inside the scenes directory of the source tree, extension included. It is also the
    // key that groups rows: rows with an equal name run in the same test, wherever they stand in
    // the table.
    const char* scene;
    // Extra arguments for this row only. The test itself passes the scene, the output file, the
    // size and -t, so none of those belong here.
    const char* flags;  // separated by single blanks
    // Size in pixels, handed to the binary as the two values after -z. It is part of what the hash
    // pins: the same scene and flags at another size give another file and need another row.
    int width;
    int height;
    // FNV-1a over the whole file, header as well as pixels. The comparison is exact, with no
    // tolerance: a single byte that differs, even by one step in one colour channel, gives another
    // hash.
    std::uint64_t hash;
};

// Each of the 16 scenes has the same twelve flag sets at 40 by 30, and four rows at the end add
// larger sample counts, other sizes and further mixes. Equal hashes in different rows are pinned
// results too: -h 9 and -h 16 -a 0.02 share one hash in every scene but soft.ray, where they give
// 0x065045ac594cdd40 and 0xb1246f9ce2b58dd4. A change that makes -h matter in another scene
// therefore shows up as a mismatch there.
const PinnedPicture kPinned[] = {
        {"directional.ray", "", 40, 30, 0x0fe81af4daa63573ULL},
        {"directional.ray", "-r 5", 40, 30, 0x0cc74807e880d498ULL},
        {"directional.ray", "-r 3 -c 0.25", 40, 30, 0x0cc74807e880d498ULL},
        {"directional.ray", "-j 3", 40, 30, 0xa867677595269247ULL},
        {"directional.ray", "-h 9", 40, 30, 0x0fe81af4daa63573ULL},
        {"directional.ray", "-j 2 -h 5 -r 2", 40, 30, 0x668649860ba594f7ULL},
        {"directional.ray", "-g -r 2", 40, 30, 0xa02e485912abaa07ULL},
        {"directional.ray", "-b -r 1", 40, 30, 0x888200dca8c7704fULL},
        {"directional.ray", "-j 4 -g -r 3", 40, 30, 0x41c5087303d2a3eeULL},
        {"directional.ray", "-j 3 -h 16 -a 0.05", 40, 30, 0x2733d13444212db9ULL},
        {"directional.ray", "-h 16 -a 0.02", 40, 30, 0x0fe81af4daa63573ULL},
        {"directional.ray", "-j 6 -a 0.1", 40, 30, 0xd0e79e15a98cc97dULL},
        {"example.ray", "", 40, 30, 0x5dfffb8892d7fcf2ULL},
        {"example.ray", "-r 5", 40, 30, 0xf022aeea9ddde4aaULL},
        {"example.ray", "-r 3 -c 0.25", 40, 30, 0x8530ac35b440a422ULL},
        {"example.ray", "-j 3", 40, 30, 0x78597e1dbb2177e5ULL},
        {"example.ray", "-h 9", 40, 30, 0x5dfffb8892d7fcf2ULL},
        {"example.ray", "-j 2 -h 5 -r 2", 40, 30, 0xc5a822c7edc5c1a9ULL},
        {"example.ray", "-g -r 2", 40, 30, 0xb11c727522550e76ULL},
        {"example.ray", "-b -r 1", 40, 30, 0xcbe6ace905fa7b4eULL},
        {"example.ray", "-j 4 -g -r 3", 40, 30, 0xb239a698d2eb1229ULL},
        {"example.ray", "-j 3 -h 16 -a 0.05", 40, 30, 0xdcd3df483447aeb3ULL},
        {"example.ray", "-h 16 -a 0.02", 40, 30, 0x5dfffb8892d7fcf2ULL},
        {"example.ray", "-j 6 -a 0.1", 40, 30, 0x2d792caadb6d96aaULL},
        {"focus.ray", "", 40, 30, 0x44129e1c18783699ULL},
        {"focus.ray", "-r 5", 40, 30, 0xd724b8e214d3aad7ULL},
        {"focus.ray", "-r 3 -c 0.25", 40, 30, 0xd724b8e214d3aad7ULL},
        {"focus.ray", "-j 3", 40, 30, 0x8f4df286aaa28450ULL},
        {"focus.ray", "-h 9", 40, 30, 0x44129e1c18783699ULL},
        {"focus.ray", "-j 2 -h 5 -r 2", 40, 30, 0x5384ff279e9e4811ULL},
        {"focus.ray", "-g -r 2", 40, 30, 0x47e67e22bcdcfcb6ULL},
        {"focus.ray", "-b -r 1", 40, 30, 0x484dee020c71449fULL},
        {"focus.ray", "-j 4 -g -r 3", 40, 30, 0x9d9a0fd6afb0528bULL},
        {"focus.ray", "-j 3 -h 16 -a 0.05", 40, 30, 0x8f4df286aaa28450ULL},
        {"focus.ray", "-h 16 -a 0.02", 40, 30, 0x44129e1c18783699ULL},
        {"focus.ray", "-j 6 -a 0.1", 40, 30, 0x89f6d42bafef9b6aULL},
        {"glass.ray", "", 40, 30, 0xb02c17c95c1638cbULL},
        {"glass.ray", "-r 5", 40, 30, 0xb7f8d35c4345d73fULL},
        {"glass.ray", "-r 3 -c 0.25", 40, 30, 0x8b04be6bd888d555ULL},
        {"glass.ray", "-j 3", 40, 30, 0x2deb70f737b04c31ULL},
        {"glass.ray", "-h 9", 40, 30, 0xb02c17c95c1638cbULL},
        {"glass.ray", "-j 2 -h 5 -r 2", 40, 30, 0x7ee592d0cf14af2fULL},
        {"glass.ray", "-g -r 2", 40, 30, 0xd72f882badbfa321ULL},
        {"glass.ray", "-b -r 1", 40, 30, 0x90316a58cd1cc131ULL},
        {"glass.ray", "-j 4 -g -r 3", 40, 30, 0xf4b6cc22d1bf7b8aULL},
        {"glass.ray", "-j 3 -h 16 -a 0.05", 40, 30, 0xb0abfcdeb85c1803ULL},
        {"glass.ray", "-h 16 -a 0.02", 40, 30, 0xb02c17c95c1638cbULL},
        {"glass.ray", "-j 6 -a 0.1", 40, 30, 0x6f2432dbbcd1e6c5ULL},
        {"groups_2002.ray", "", 40, 30, 0x3166bd393c20ca27ULL},
        {"groups_2002.ray", "-r 5", 40, 30, 0x7171c67db8c0bbfdULL},
        {"groups_2002.ray", "-r 3 -c 0.25", 40, 30, 0x1f4e2c35863959c9ULL},
        {"groups_2002.ray", "-j 3", 40, 30, 0xe60fb09495c535f3ULL},
        {"groups_2002.ray", "-h 9", 40, 30, 0x3166bd393c20ca27ULL},
        {"groups_2002.ray", "-j 2 -h 5 -r 2", 40, 30, 0x0db4d4ca0cb44e0bULL},
        {"groups_2002.ray", "-g -r 2", 40, 30, 0x86d88c8634bc0c12ULL},
        {"groups_2002.ray", "-b -r 1", 40, 30, 0x3373a25e7dd1e33eULL},
        {"groups_2002.ray", "-j 4 -g -r 3", 40, 30, 0xd4668eb8372e52b0ULL},
        {"groups_2002.ray", "-j 3 -h 16 -a 0.05", 40, 30, 0x543646afc4c0274eULL},
        {"groups_2002.ray", "-h 16 -a 0.02", 40, 30, 0x3166bd393c20ca27ULL},
        {"groups_2002.ray", "-j 6 -a 0.1", 40, 30, 0xb9e27671f23950a5ULL},
        {"groups_2005.ray", "", 40, 30, 0x3ea4867a7d6557e2ULL},
        {"groups_2005.ray", "-r 5", 40, 30, 0x7171c67db8c0bbfdULL},
        {"groups_2005.ray", "-r 3 -c 0.25", 40, 30, 0x1f4e2c35863959c9ULL},
        {"groups_2005.ray", "-j 3", 40, 30, 0xe60fb09495c535f3ULL},
        {"groups_2005.ray", "-h 9", 40, 30, 0x3ea4867a7d6557e2ULL},
        {"groups_2005.ray", "-j 2 -h 5 -r 2", 40, 30, 0x815878a30ca6792cULL},
        {"groups_2005.ray", "-g -r 2", 40, 30, 0x86d88c8634bc0c12ULL},
        {"groups_2005.ray", "-b -r 1", 40, 30, 0x3373a25e7dd1e33eULL},
        {"groups_2005.ray", "-j 4 -g -r 3", 40, 30, 0x4225592945fd1644ULL},
        {"groups_2005.ray", "-j 3 -h 16 -a 0.05", 40, 30, 0x543646afc4c0274eULL},
        {"groups_2005.ray", "-h 16 -a 0.02", 40, 30, 0x3ea4867a7d6557e2ULL},
        {"groups_2005.ray", "-j 6 -a 0.1", 40, 30, 0xb9e27671f23950a5ULL},
        {"macros.ray", "", 40, 30, 0xcb743471dab0b4daULL},
        {"macros.ray", "-r 5", 40, 30, 0x81e5e3b66fb86382ULL},
        {"macros.ray", "-r 3 -c 0.25", 40, 30, 0x81e5e3b66fb86382ULL},
        {"macros.ray", "-j 3", 40, 30, 0xefeacdf41caf4e4cULL},
        {"macros.ray", "-h 9", 40, 30, 0xcb743471dab0b4daULL},
        {"macros.ray", "-j 2 -h 5 -r 2", 40, 30, 0x3ea3b4051dff5294ULL},
        {"macros.ray", "-g -r 2", 40, 30, 0xbfd5a8406f86b851ULL},
        {"macros.ray", "-b -r 1", 40, 30, 0x0d63dd66c66a99f8ULL},
        {"macros.ray", "-j 4 -g -r 3", 40, 30, 0x3211ab4942c90efbULL},
        {"macros.ray", "-j 3 -h 16 -a 0.05", 40, 30, 0x6a388a93d69f7ceaULL},
        {"macros.ray", "-h 16 -a 0.02", 40, 30, 0xcb743471dab0b4daULL},
        {"macros.ray", "-j 6 -a 0.1", 40, 30, 0x98675ed8966f6e57ULL},
        {"meshes.ray", "", 40, 30, 0x3e651149293aae6cULL},
        {"meshes.ray", "-r 5", 40, 30, 0xda391896385473c9ULL},
        {"meshes.ray", "-r 3 -c 0.25", 40, 30, 0x2fbc177cba13878dULL},
        {"meshes.ray", "-j 3", 40, 30, 0x06ffab7a67038c6eULL},
        {"meshes.ray", "-h 9", 40, 30, 0x3e651149293aae6cULL},
        {"meshes.ray", "-j 2 -h 5 -r 2", 40, 30, 0xa791c8af14be8665ULL},
        {"meshes.ray", "-g -r 2", 40, 30, 0x618fe569edd3ace5ULL},
        {"meshes.ray", "-b -r 1", 40, 30, 0xe58c35ed23fcb6d5ULL},
        {"meshes.ray", "-j 4 -g -r 3", 40, 30, 0x8bce2d968581c3baULL},
        {"meshes.ray", "-j 3 -h 16 -a 0.05", 40, 30, 0xc34606ec675cc06bULL},
        {"meshes.ray", "-h 16 -a 0.02", 40, 30, 0x3e651149293aae6cULL},
        {"meshes.ray", "-j 6 -a 0.1", 40, 30, 0xa10a0e316248ba0bULL},
        {"mirrors.ray", "", 40, 30, 0x4f1803c23b2d6c3eULL},
        {"mirrors.ray", "-r 5", 40, 30, 0x3fcf26f624b94ab3ULL},
        {"mirrors.ray", "-r 3 -c 0.25", 40, 30, 0x823c8a9d46d10597ULL},
        {"mirrors.ray", "-j 3", 40, 30, 0x92fd3470ce51e6c0ULL},
        {"mirrors.ray", "-h 9", 40, 30, 0x4f1803c23b2d6c3eULL},
        {"mirrors.ray", "-j 2 -h 5 -r 2", 40, 30, 0x75e7631fbec338e8ULL},
        {"mirrors.ray", "-g -r 2", 40, 30, 0x4afce8cab11d9fb4ULL},
        {"mirrors.ray", "-b -r 1", 40, 30, 0xcd64d21e4f3b683fULL},
        {"mirrors.ray", "-j 4 -g -r 3", 40, 30, 0x7c171fbfa4a7552fULL},
        {"mirrors.ray", "-j 3 -h 16 -a 0.05", 40, 30, 0xc48f7bf0e236ea98ULL},
        {"mirrors.ray", "-h 16 -a 0.02", 40, 30, 0x4f1803c23b2d6c3eULL},
        {"mirrors.ray", "-j 6 -a 0.1", 40, 30, 0xc81310d7d4cda11dULL},
        {"noise.ray", "", 40, 30, 0xfef91f17eceb927aULL},
        {"noise.ray", "-r 5", 40, 30, 0xfdd73360d21d77deULL},
        {"noise.ray", "-r 3 -c 0.25", 40, 30, 0xfdd73360d21d77deULL},
        {"noise.ray", "-j 3", 40, 30, 0x5c5b377dc1a54e23ULL},
        {"noise.ray", "-h 9", 40, 30, 0xfef91f17eceb927aULL},
        {"noise.ray", "-j 2 -h 5 -r 2", 40, 30, 0x6d4d8adac29c2ff9ULL},
        {"noise.ray", "-g -r 2", 40, 30, 0xd715aae24efdb08dULL},
        {"noise.ray", "-b -r 1", 40, 30, 0xf48d91cfb7b72e91ULL},
        {"noise.ray", "-j 4 -g -r 3", 40, 30, 0x805e286574e9462cULL},
        {"noise.ray", "-j 3 -h 16 -a 0.05", 40, 30, 0x7cef8a81278a1864ULL},
        {"noise.ray", "-h 16 -a 0.02", 40, 30, 0xfef91f17eceb927aULL},
        {"noise.ray", "-j 6 -a 0.1", 40, 30, 0x520e619bf73a9260ULL},
        {"ring.ray", "", 40, 30, 0x80a3703df9ebd2e2ULL},
        {"ring.ray", "-r 5", 40, 30, 0x8232ee9e97d5c105ULL},
        {"ring.ray", "-r 3 -c 0.25", 40, 30, 0xa0f00bfc34b71fc6ULL},
        {"ring.ray", "-j 3", 40, 30, 0x224307ec31feee1cULL},
        {"ring.ray", "-h 9", 40, 30, 0x80a3703df9ebd2e2ULL},
        {"ring.ray", "-j 2 -h 5 -r 2", 40, 30, 0x040a39076aba4a7dULL},
        {"ring.ray", "-g -r 2", 40, 30, 0x9b2ba9698fd77dbcULL},
        {"ring.ray", "-b -r 1", 40, 30, 0xfbcbe16a1b902258ULL},
        {"ring.ray", "-j 4 -g -r 3", 40, 30, 0x3b76dc6853c96ce4ULL},
        {"ring.ray", "-j 3 -h 16 -a 0.05", 40, 30, 0x34e90a69806f8108ULL},
        {"ring.ray", "-h 16 -a 0.02", 40, 30, 0x80a3703df9ebd2e2ULL},
        {"ring.ray", "-j 6 -a 0.1", 40, 30, 0x2b7bb8cdec416f55ULL},
        {"shapes.ray", "", 40, 30, 0xcc08ecc54b184255ULL},
        {"shapes.ray", "-r 5", 40, 30, 0xffe03b54e467983bULL},
        {"shapes.ray", "-r 3 -c 0.25", 40, 30, 0xffe03b54e467983bULL},
        {"shapes.ray", "-j 3", 40, 30, 0xafc3e6455aaa7ba8ULL},
        {"shapes.ray", "-h 9", 40, 30, 0xcc08ecc54b184255ULL},
        {"shapes.ray", "-j 2 -h 5 -r 2", 40, 30, 0x0891166380b11274ULL},
        {"shapes.ray", "-g -r 2", 40, 30, 0xaa433db6f02e651fULL},
        {"shapes.ray", "-b -r 1", 40, 30, 0x4e055dcdeafbb59cULL},
        {"shapes.ray", "-j 4 -g -r 3", 40, 30, 0x8041b8b4fe5ab8b4ULL},
        {"shapes.ray", "-j 3 -h 16 -a 0.05", 40, 30, 0xf9281a350ad3d6bcULL},
        {"shapes.ray", "-h 16 -a 0.02", 40, 30, 0xcc08ecc54b184255ULL},
        {"shapes.ray", "-j 6 -a 0.1", 40, 30, 0xd894f1e3bdf18b76ULL},
        {"soft.ray", "", 40, 30, 0x0359ac06f0eb1fa2ULL},
        {"soft.ray", "-r 5", 40, 30, 0xebf5568f0f859dbeULL},
        {"soft.ray", "-r 3 -c 0.25", 40, 30, 0xebf5568f0f859dbeULL},
        {"soft.ray", "-j 3", 40, 30, 0x4dfb86755c3f5c9cULL},
        {"soft.ray", "-h 9", 40, 30, 0x065045ac594cdd40ULL},
        {"soft.ray", "-j 2 -h 5 -r 2", 40, 30, 0xba7c0a7a27272b45ULL},
        {"soft.ray", "-g -r 2", 40, 30, 0x790e0c818238e12dULL},
        {"soft.ray", "-b -r 1", 40, 30, 0xc01a5989c753b9a5ULL},
        {"soft.ray", "-j 4 -g -r 3", 40, 30, 0xbd7ac81b0365f376ULL},
        {"soft.ray", "-j 3 -h 16 -a 0.05", 40, 30, 0xf8c9e0ce626a935dULL},
        {"soft.ray", "-h 16 -a 0.02", 40, 30, 0xb1246f9ce2b58dd4ULL},
        {"soft.ray", "-j 6 -a 0.1", 40, 30, 0xc5c9538a7fa9ed69ULL},
        {"spheres.ray", "", 40, 30, 0x6dd4514f7fde660eULL},
        {"spheres.ray", "-r 5", 40, 30, 0xa49b28075a34588fULL},
        {"spheres.ray", "-r 3 -c 0.25", 40, 30, 0xa49b28075a34588fULL},
        {"spheres.ray", "-j 3", 40, 30, 0x932e04607231325aULL},
        {"spheres.ray", "-h 9", 40, 30, 0x6dd4514f7fde660eULL},
        {"spheres.ray", "-j 2 -h 5 -r 2", 40, 30, 0x9de42fcfe3b8ce89ULL},
        {"spheres.ray", "-g -r 2", 40, 30, 0xc76ee4e27118e72dULL},
        {"spheres.ray", "-b -r 1", 40, 30, 0xcfc5742a0dd36287ULL},
        {"spheres.ray", "-j 4 -g -r 3", 40, 30, 0xf5ca32055ba208e5ULL},
        {"spheres.ray", "-j 3 -h 16 -a 0.05", 40, 30, 0xb3cb93061c266992ULL},
        {"spheres.ray", "-h 16 -a 0.02", 40, 30, 0x6dd4514f7fde660eULL},
        {"spheres.ray", "-j 6 -a 0.1", 40, 30, 0x7abf955fc56a2881ULL},
        {"spot.ray", "", 40, 30, 0xc985cc3c5cfab255ULL},
        {"spot.ray", "-r 5", 40, 30, 0xcdc359d508834855ULL},
        {"spot.ray", "-r 3 -c 0.25", 40, 30, 0xcdc359d508834855ULL},
        {"spot.ray", "-j 3", 40, 30, 0x785a2f77251f025eULL},
        {"spot.ray", "-h 9", 40, 30, 0xc985cc3c5cfab255ULL},
        {"spot.ray", "-j 2 -h 5 -r 2", 40, 30, 0x476454a3763e4cd3ULL},
        {"spot.ray", "-g -r 2", 40, 30, 0xa61cd42c2abd46aaULL},
        {"spot.ray", "-b -r 1", 40, 30, 0xcdc359d508834855ULL},
        {"spot.ray", "-j 4 -g -r 3", 40, 30, 0x97e1cf59406003ccULL},
        {"spot.ray", "-j 3 -h 16 -a 0.05", 40, 30, 0x64a26efd2de0475dULL},
        {"spot.ray", "-h 16 -a 0.02", 40, 30, 0xc985cc3c5cfab255ULL},
        {"spot.ray", "-j 6 -a 0.1", 40, 30, 0xc67a8e8c26de2c58ULL},
        {"textures.ray", "", 40, 30, 0x723b40edf8ac20d5ULL},
        {"textures.ray", "-r 5", 40, 30, 0x1ed80f15f5786a92ULL},
        {"textures.ray", "-r 3 -c 0.25", 40, 30, 0xd675ed7f0d95fcb6ULL},
        {"textures.ray", "-j 3", 40, 30, 0xc44c6bbd7275439bULL},
        {"textures.ray", "-h 9", 40, 30, 0x723b40edf8ac20d5ULL},
        {"textures.ray", "-j 2 -h 5 -r 2", 40, 30, 0xdb937fec70cac30bULL},
        {"textures.ray", "-g -r 2", 40, 30, 0xcc606787de318bd2ULL},
        {"textures.ray", "-b -r 1", 40, 30, 0x1bb8f4f3c438bb61ULL},
        {"textures.ray", "-j 4 -g -r 3", 40, 30, 0xc9e19369b48379ddULL},
        {"textures.ray", "-j 3 -h 16 -a 0.05", 40, 30, 0x4dfa8a6be65c121dULL},
        {"textures.ray", "-h 16 -a 0.02", 40, 30, 0x723b40edf8ac20d5ULL},
        {"textures.ray", "-j 6 -a 0.1", 40, 30, 0x86418bb2d4ff8c74ULL},
        {"soft.ray", "-h 5000", 16, 12, 0x7b72127d1b6b5606ULL},
        {"focus.ray", "-j 7 -r 3 -g", 40, 30, 0x20935bd708ec7ec8ULL},
        {"spheres.ray", "-j 64", 8, 6, 0x89d065c24ae1133aULL},
        {"soft.ray", "-j 5 -h 7 -a 0.3 -r 2", 40, 30, 0x358fc3bc7c2b886cULL},
};

// The parameter is a scene name and not a table row, so the suite has 16 tests and not one for
// each of the 196 rows. A failing test names the scene, and the failure message names the flags.
class PictureBytes : public testing::TestWithParam<std::string> {};

// Gives each scene name of the table once, in alphabetical order. The list is derived from the
// rows, so a row for a new scene brings its own test without a second list to keep in step. Both
// the instantiation of the suite and the count check below use it.
std::vector<std::string> pinnedScenes() {
    // The set holds std::string and not const char*, so names are compared by their text. With
    // pointers, equal names in different rows could count as different scenes, and the order would
    // follow addresses.
    std::set<std::string> scenes;
    for (const PinnedPicture& p : kPinned) scenes.insert(p.scene);
    // The braces build the returned vector from the iterator pair, copying the names out of the
    // set before it is destroyed.
    return {scenes.begin(), scenes.end()};
}

// Turns a scene file name into the last part of the test's name, for example groups_2002.ray into
// groups_2002. GoogleTest allows only letters, digits and underscores there, so the dot has to go,
// and the names must be unique within the suite.
std::string testName(const testing::TestParamInfo<std::string>& info) {
    // Cuts at the first dot. Two scenes that differ only after it, such as a.b.ray and a.c.ray,
    // would get the same test name. A name without a dot is kept whole, because find then returns
    // npos and substr takes everything.
    return info.param.substr(0, info.param.find('.'));
}

}  // namespace

// Runs every row of one scene twice, with -t 1 and with -t 4. The two pictures are not compared
// with each other: both must match the same pinned hash, which covers their agreement as well. A
// scene with twelve rows starts the binary 24 times, and soft.ray, with two more rows at the end
// of the table, 28 times.
TEST_P(PictureBytes, EveryFlagSetGivesThePinnedBytesOnOneAndOnSeveralThreads) {
    TempDir dir;
    // All runs of this test write to this one path, one after the other, which is why the file is
    // removed before each run.
    const std::string out = dir.file("out.bmp");
    for (const PinnedPicture& p : kPinned) {
        // The left side is a std::string, so this compares text and not pointers. The whole table
        // is scanned because the rows of a scene need not be adjacent: soft.ray, focus.ray and
        // spheres.ray appear again at the end.
        if (GetParam() != p.scene) continue;
        for (const char* threads : {"1", "4"}) {
            // Without this, a run that wrote no file would leave the picture of the run before it.
            // For -t 4 that is the -t 1 picture of the same row, whose hash is the expected one,
            // so the hash check would pass on old bytes. On the first pass there is nothing to
            // remove, and remove then just returns false.
            std::filesystem::remove(out);
            // The scene path is built from the source directory given at compile time, so the test
            // does not depend on the directory it is started in. The std::string around the macro
            // is needed because two string literals cannot be joined with +.
            std::vector<std::string> args = {"-I", "-Q", "-s", std::string(QV_SOURCE_DIR) + "/scenes/" + p.scene,
                                             "-d", out, "-z", std::to_string(p.width), std::to_string(p.height),
                                             "-t", threads};
            // The row's flags go after the common arguments, each word as an argument of its own:
            // -j 2 -h 5 -r 2 adds six.
            for (const std::string& flag : words(p.flags)) args.push_back(flag);
            const RunResult run = runQv(args);
            // EXPECT and not ASSERT, so a failing row does not end the test and one run lists
            // every row of the scene that changed. The binary's error output goes into the
            // message, since a bad exit status alone says little.
            EXPECT_EQ(run.status, 0) << p.scene << " " << p.flags << "\n" << run.stderrText;
            // The thread count is in this message because it tells two kinds of failure apart: a
            // mismatch at both counts means the picture itself changed, while one at -t 4 alone
            // means the result depends on how the work is shared among threads.
            EXPECT_EQ(fnv1a(readFileBytes(out)), p.hash) << p.scene << " " << p.flags << " -t " << threads;
        }
    }
}

// ValuesIn copies the names, so the temporary vector may go away afterwards. A full test name ends
// in the scene, as in
// ExampleScenes/PictureBytes.EveryFlagSetGivesThePinnedBytesOnOneAndOnSeveralThreads/soft, which
// lets a filter pick a single scene.
INSTANTIATE_TEST_SUITE_P(ExampleScenes, PictureBytes, testing::ValuesIn(pinnedScenes()), testName);

// Guards the table itself, without rendering anything. As the suite takes its scenes from the
// rows, deleting all rows of a scene would just make its test disappear with no failure elsewhere.
TEST(PictureBytesTable, CoversEveryExampleSceneOfToday) {
    // The scenes the table was made from; every one of them is still there.
    const std::vector<std::string> scenes = pinnedScenes();
    // Counts distinct scenes, not rows, so more flag sets for a known scene leave it alone. Adding
    // the first row of a new scene, or dropping the last row of an old one, means changing this
    // number on purpose.
    EXPECT_EQ(scenes.size(), 16u);
    // A renamed or deleted scene file is reported here by name, apart from the failures its
    // renderings would give. The check goes on after a missing file, so all of them are listed.
    for (const std::string& scene : scenes)
        EXPECT_TRUE(std::filesystem::exists(std::string(QV_SOURCE_DIR) + "/scenes/" + scene)) << scene;
}
