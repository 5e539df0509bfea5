// Turns a directive keyword into a new scene-tree node and reads it.
#pragma once

#include <iosfwd>
#include <memory>

class RayFile;
class ShapeGroup;

// Compares the beginning of the token with the node keywords; the first one
// it begins with decides. The node is read from the stream and returned
// whatever the stream's state afterwards; null (nothing read) when no keyword
// matches. In an included file past the scene's budget of included nodes
// (RayFile::countNode) the node is returned unread and the stream failed.
std::unique_ptr<ShapeGroup> makeShapeGroup(std::istream& in, const char* token, RayFile& scene);
