#include "halvo/view/PathDrawing.h"

#include <algorithm>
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
    // Room for the whole way, however long the order: the walk's corners say how long it is.
    const orvel::NavigationPath& walked = unit.path();
    const std::span<const glm::vec3> corners(walked.points.data(),
                                             size_t(std::min(walked.pointCount, int(walked.points.size()))));
    orvel::NavigationPath drawn(orvel::NavigationPath::kDefaultPolygons,
                                std::max(orvel::densePathPoints(corners), orvel::NavigationPath::kDefaultPoints));
    orvel::findPath(drawn, *geometry, unit.pathFrom(), unit.pathTo());
    orvel::drawNavigationPath(drawn, lines);
}

void drawRemainingPath(const Unit& unit, orvel::DebugLineRenderer& lines) {
    if (!unit.hasPath() || unit.transform() == nullptr || !unit.walk().walking()) return;
    const orvel::NavigationPath& path = unit.path();
    const int next = unit.walk().nextPoint();
    if (next >= path.pointCount) return;
    lines.setColor(orvel::kNavigationPathColor);
    lines.moveTo(glm::vec3((*unit.transform()->getWorldMatrix())[3]));
    for (int i = next; i < path.pointCount; ++i) lines.lineTo(path.points[size_t(i)]);
}

}  // namespace halvo
