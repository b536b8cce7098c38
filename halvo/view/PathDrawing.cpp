/*
 * Turns a unit's path into debug lines in two ways: one queries the navigation mesh again for
 * dense points over the whole way, the other joins the corners the unit already holds. Both draw
 * nothing for a unit without a path.
 */
#include "halvo/view/PathDrawing.h"

#include <algorithm>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <limits>
#include <memory>
#include <span>

#include "halvo/sim/Unit.h"
#include "orvel/navigation/NavigationDebugDraw.h"
#include "orvel/render/DebugLineRenderer.h"

namespace halvo {

void drawPath(const Unit& unit, orvel::DebugLineRenderer& lines) {
    // The drawing shows the path query's points along the ground, which the walk itself never needs.
    const std::shared_ptr<orvel::NavigationMeshGeometry> geometry =
        unit.navigationMesh() ? unit.navigationMesh()->value() : nullptr;
    if (!unit.hasPath() || !geometry || unit.path().corridorCount < 1) return;
    // The whole way, however long the order: in the pieces the walk takes (UnitWalk), each with room for
    // its points as its corners say how long it is.
    orvel::NavigationPath whole(1, 0);
    orvel::NavigationPath straight;
    glm::vec3 from = unit.pathFrom();
    float left = std::numeric_limits<float>::max();
    while (whole.points.size() < size_t(orvel::kMaxDensePathPoints)) {
        orvel::findStraightPath(straight, *geometry, from, unit.pathTo());
        const std::span<const glm::vec3> corners(straight.points.data(), size_t(straight.pointCount));
        orvel::NavigationPath piece(orvel::NavigationPath::kDefaultPolygons,
                                    std::max(orvel::densePathPoints(corners), orvel::NavigationPath::kDefaultPoints));
        // The piece has room for the points its straight corners call for, but no less than the
        // default.
        orvel::findPath(piece, *geometry, from, unit.pathTo());
        if (piece.pointCount < 1) break;
        // Only the first pointCount entries of the piece are results. The limit on points is
        // tested before each piece, so the last one may run past it.
        whole.points.insert(whole.points.end(), piece.points.begin(), piece.points.begin() + piece.pointCount);
        if (!piece.partial) break;
        from = piece.points[size_t(piece.pointCount - 1)];
        const float distance = glm::distance(glm::vec2(from.x, from.z), glm::vec2(unit.pathTo().x, unit.pathTo().z));
        // A partial piece must end more than one path step nearer the goal, measured in x and z,
        // than the one before. Without this an unreachable goal would repeat the same piece until
        // the points ran out.
        if (distance >= left - orvel::kNavigationPathStep) break;
        left = distance;
    }
    whole.pointCount = int(whole.points.size());
    orvel::drawNavigationPath(whole, lines);
}

void drawRemainingPath(const Unit& unit, orvel::DebugLineRenderer& lines) {
    if (!unit.hasPath() || unit.transform() == nullptr || !unit.walk().walking()) return;
    const orvel::NavigationPath& path = unit.path();
    const int next = unit.walk().nextPoint();
    if (next >= path.pointCount) return;
    lines.setColor(orvel::kNavigationPathColor);
    // The matrix's fourth column is the unit's world position.
    lines.moveTo(glm::vec3((*unit.transform()->getWorldMatrix())[3]));
    for (int i = next; i < path.pointCount; ++i) lines.lineTo(path.points[size_t(i)]);
}

}  // namespace halvo
