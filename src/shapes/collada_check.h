// The check of a COLLADA file's geometry before assimp reads it: assimp's
// COLLADA reader takes array counts, strides and indices at their word and
// reads or allocates past what the file holds (it stops the program on a
// primitive without vertex input, an array shorter or longer than its
// count, an index past its source). The XML is read with pugixml, as
// assimp reads it.
#pragma once

#include <string>

// Why the COLLADA text is refused, or empty when its meshes are sound:
// every array (float_array, int_array, Name_array, IDREF_array,
// bool_array) has a count that is the number of its values; every accessor
// lies within its array (count x stride from its offset, stride at least
// 1); every mesh's vertices have an id and a POSITION input; every
// primitive (triangles, polylist, polygons, lines, linestrips, tristrips,
// trifans) has a VERTEX input naming the mesh's vertices, every input a
// source of the mesh with an accessor, and indices (p) that are whole
// numbers below their input's count, as many as the primitive's counts
// (vcount, count) say. Text that is not XML is left to assimp.
std::string colladaFault(const std::string& text);
