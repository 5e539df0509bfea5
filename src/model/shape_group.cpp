// The default shadow query of the node interface: the full nearest-hit test.
#include "model/shape_group.h"

double ShapeGroup::occluderDistance(Intersection& rec, double, double) const { return intersect(rec); }

double ShapeGroup::occluderDistanceWith(Intersection& rec, double near, double far, BlockerHint&) const {
    return occluderDistance(rec, near, far);
}
