// Path queries on a navigation mesh: the polygon corridor, and the smoothed points or the straight
// path's corners along it.

#include "orvel/navigation/NavigationMeshGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <DetourCommon.h>

#include "orvel/navigation/NavigationLimits.h"

namespace orvel {

using detail::finiteWithin;
using detail::kMaxCoordinate;

// Detour writes the straight path's corners as packed triples of floats straight into the points.
static_assert(sizeof(glm::vec3) == 3 * sizeof(float));

namespace {

float distance2DSquared(const float* a, const float* b) {
    const float dx = a[0] - b[0];
    const float dz = a[2] - b[2];
    return dx * dx + dz * dz;
}

struct SteerTarget {
    float position[3];
    bool endOfPath;
    bool offMeshConnection;
};

// The first point of the straight path ahead that is an off-mesh connection or lies more than 0.01
// units away horizontally; false when there is none.
bool findSteerTarget(const dtNavMeshQuery& query, const float* from, const float* target, const dtPolyRef* path,
                     int pathCount, SteerTarget& steer) {
    constexpr int kMaxSteerPoints = 3;
    float points[kMaxSteerPoints * 3];
    unsigned char flags[kMaxSteerPoints];
    dtPolyRef refs[kMaxSteerPoints];
    int count = 0;
    if (dtStatusFailed(
            query.findStraightPath(from, target, path, pathCount, points, flags, refs, &count, kMaxSteerPoints))) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const float* point = &points[i * 3];
        if ((flags[i] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) || distance2DSquared(point, from) > 0.0001f) {
            dtVcopy(steer.position, point);
            steer.endOfPath = (flags[i] & DT_STRAIGHTPATH_END) != 0;
            steer.offMeshConnection = (flags[i] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) != 0;
            return true;
        }
    }
    return false;
}

// Puts the polygons visited by a move in front of the path: the furthest path polygon that was also
// visited, and everything before it, is replaced by the visited polygons from that one on. Returns the
// new length.
int mergeVisited(dtPolyRef* path, int pathCount, int pathCapacity, const dtPolyRef* visited, int visitedCount) {
    int furthestPath = -1;
    int furthestVisited = -1;
    for (int i = pathCount - 1; i >= 0 && furthestPath < 0; --i) {
        for (int j = visitedCount - 1; j >= 0; --j) {
            if (path[i] == visited[j]) {
                furthestPath = i;
                furthestVisited = j;
                break;
            }
        }
    }
    if (furthestPath < 0) {
        return pathCount;
    }
    const int required = visitedCount - furthestVisited;
    const int kept = std::min(furthestPath + 1, pathCount);
    int size = std::max(0, pathCount - kept);
    if (required + size > pathCapacity) {
        size = pathCapacity - required;
    }
    if (size > 0) {
        std::memmove(path + required, path + kept, size_t(size) * sizeof(dtPolyRef));
    }
    for (int i = 0; i < required; ++i) {
        path[i] = visited[(visitedCount - 1) - i];
    }
    return required + size;
}

// Skips ahead when one of the next few path polygons touches the first one. Returns the new length.
int shortcutPath(dtPolyRef* path, int pathCount, const dtNavMesh& mesh) {
    constexpr int kMaxNeighbours = 16;
    constexpr int kMaxLookAhead = 6;
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (pathCount < 1 || dtStatusFailed(mesh.getTileAndPolyByRef(path[0], &tile, &poly))) {
        return pathCount;
    }
    dtPolyRef neighbours[kMaxNeighbours];
    int neighbourCount = 0;
    for (unsigned int k = poly->firstLink; k != DT_NULL_LINK && neighbourCount < kMaxNeighbours;
         k = tile->links[k].next) {
        const dtLink& link = tile->links[k];
        if (link.ref != 0) {
            neighbours[neighbourCount++] = link.ref;
        }
    }
    int cut = 0;
    for (int i = std::min(kMaxLookAhead, pathCount) - 1; i > 1 && cut == 0; --i) {
        for (int j = 0; j < neighbourCount; ++j) {
            if (path[i] == neighbours[j]) {
                cut = i;
                break;
            }
        }
    }
    if (cut > 1) {
        const int offset = cut - 1;
        pathCount -= offset;
        for (int i = 1; i < pathCount; ++i) {
            path[i] = path[i + offset];
        }
    }
    return pathCount;
}

}  // namespace

dtPolyRef nearestNavigationPolygon(const dtNavMeshQuery& query, const dtQueryFilter& filter, const float* position,
                                   float* nearest) {
    dtPolyRef ref = 0;
    if (dtStatusFailed(query.findNearestPoly(position, kNavigationSearchExtents, &filter, &ref, nearest))) {
        return 0;
    }
    constexpr float kTolerance = 1e-4f;
    for (int axis = 0; axis < 3; ++axis) {
        if (std::fabs(nearest[axis] - position[axis]) > kNavigationSearchExtents[axis] + kTolerance) {
            return 0;
        }
    }
    return ref;
}

int densePathPoints(std::span<const glm::vec3> corners) {
    // The steps go 0.05 units horizontally; rounding a corner and the arrival take a few more.
    constexpr float kSlack = 1.1f;
    constexpr int kStepsPerCorner = 4;
    constexpr int kEnds = 2;
    double length = 0.0;
    for (size_t i = 1; i < corners.size(); ++i) {
        length += std::sqrt(double(distance2DSquared(&corners[i - 1][0], &corners[i][0])));
    }
    const double steps =
        length / double(kNavigationPathStep) * kSlack + double(corners.size()) * kStepsPerCorner + kEnds;
    return int(std::min(steps, double(kMaxDensePathPoints)));
}

void findPath(NavigationPath& path, const NavigationMeshGeometry& geometry, const glm::vec3& start,
              const glm::vec3& end) {
    std::shared_ptr<const NavigationMeshData> data = geometry.data();
    findPath(path, data.get(), start, end);
}

namespace {

// Step 1 of both queries: the corridor between the polygons nearest to the start and the end, into
// `path` (its points emptied). False when the query cannot run at all.
bool queryCorridor(NavigationPath& path, const NavigationMeshData* data, const dtNavMeshQuery& query,
                   const dtQueryFilter& filter, const glm::vec3& start, const glm::vec3& end) {
    const float* startPos = &start[0];
    const float* endPos = &end[0];
    float onStart[3], onEnd[3];
    const dtPolyRef startRef = nearestNavigationPolygon(query, filter, startPos, onStart);
    const dtPolyRef endRef = nearestNavigationPolygon(query, filter, endPos, onEnd);
    path.partial = false;
    if (startRef != 0 && endRef != 0) {
        int count = 0;
        const dtStatus status = query.findPath(startRef, endRef, startPos, endPos, &filter, path.corridor.data(),
                                               &count, int(path.corridor.size()));
        if (dtStatusSucceed(status)) {
            path.corridorCount = count;
            path.partial = count > 0 && path.corridor[size_t(count - 1)] != endRef;
        }
    }
    path.generation = data->generation();
    return true;
}

bool usableQuery(const NavigationPath& path, const NavigationMeshData* data, const glm::vec3& start,
                 const glm::vec3& end) {
    if (!data || path.corridor.empty() || path.points.empty()) return false;
    for (int axis = 0; axis < 3; ++axis) {
        if (!finiteWithin(start[axis], kMaxCoordinate) || !finiteWithin(end[axis], kMaxCoordinate)) return false;
    }
    return true;
}

}  // namespace

void findStraightPath(NavigationPath& path, const NavigationMeshData* data, const glm::vec3& start,
                      const glm::vec3& end) {
    path.corridorCount = 0;
    path.partial = false;
    path.pointCount = 0;
    if (!usableQuery(path, data, start, end)) return;
    NavigationMeshData::LockedQuery lockedQuery = data->lockQuery();
    const dtNavMeshQuery& query = *lockedQuery;
    const dtQueryFilter filter;
    queryCorridor(path, data, query, filter, start, end);
    if (path.corridorCount < 1) return;
    float from[3];
    float to[3];
    query.closestPointOnPoly(path.corridor[0], &start[0], from, nullptr);
    query.closestPointOnPoly(path.corridor[size_t(path.corridorCount - 1)], &end[0], to, nullptr);
    int count = 0;
    if (dtStatusFailed(query.findStraightPath(from, to, path.corridor.data(), path.corridorCount, &path.points[0][0],
                                              nullptr, nullptr, &count, int(path.points.size())))) {
        count = 0;
    }
    path.pointCount = count;
}

void findStraightPath(NavigationPath& path, const NavigationMeshGeometry& geometry, const glm::vec3& start,
                      const glm::vec3& end) {
    std::shared_ptr<const NavigationMeshData> data = geometry.data();
    findStraightPath(path, data.get(), start, end);
}

void findPath(NavigationPath& path, const NavigationMeshData* data, const glm::vec3& start, const glm::vec3& end) {
    path.corridorCount = 0;
    path.partial = false;
    path.pointCount = 0;
    if (!usableQuery(path, data, start, end)) {
        return;
    }
    NavigationMeshData::LockedQuery lockedQuery = data->lockQuery();
    const dtNavMeshQuery& query = *lockedQuery;
    const dtNavMesh& mesh = data->navigationMesh();
    const dtQueryFilter filter;  // every flag included, nothing excluded, every area costs 1

    // 1. The corridor between the polygons nearest to the start and the end.
    const float* startPos = &start[0];
    const float* endPos = &end[0];
    queryCorridor(path, data, query, filter, start, end);

    // 2. No corridor, no points.
    if (path.corridorCount < 1) {
        return;
    }
    const int pointCapacity = int(path.points.size());
    auto append = [&path](const float* point) {
        path.points[size_t(path.pointCount++)] = glm::vec3(point[0], point[1], point[2]);
    };

    // 3. Start and target on the corridor's first and last polygons.
    float iterPos[3];
    float targetPos[3];
    bool overPolygon = false;
    query.closestPointOnPoly(path.corridor[0], startPos, iterPos, &overPolygon);
    query.closestPointOnPoly(path.corridor[size_t(path.corridorCount - 1)], endPos, targetPos, &overPolygon);
    append(iterPos);

    // 4. Walk the corridor in steps of 0.05 units.
    std::vector<dtPolyRef> polygons(path.corridor);
    const int polygonCapacity = int(polygons.size());
    int polygonCount = path.corridorCount;
    constexpr int kMaxVisited = 16;
    while (path.pointCount < pointCapacity) {
        // 4.1 Where to steer.
        SteerTarget steer;
        if (!findSteerTarget(query, iterPos, targetPos, polygons.data(), polygonCount, steer)) {
            break;
        }

        // 4.2 One step towards it, horizontally.
        float delta[3];
        dtVsub(delta, steer.position, iterPos);
        delta[1] = 0.0f;
        const float length = std::sqrt(delta[0] * delta[0] + delta[2] * delta[2]);
        const float scale = ((steer.endOfPath || steer.offMeshConnection) && length < kNavigationPathStep)
                                ? 1.0f
                                : kNavigationPathStep / length;
        float moveTarget[3];
        dtVmad(moveTarget, iterPos, delta, scale);

        // 4.3 Move along the surface.
        float result[3];
        dtPolyRef visited[kMaxVisited];
        int visitedCount = 0;
        query.moveAlongSurface(polygons[0], iterPos, moveTarget, &filter, result, visited, &visitedCount, kMaxVisited);

        // 4.4-4.5 Update the corridor.
        polygonCount = mergeVisited(polygons.data(), polygonCount, polygonCapacity, visited, visitedCount);
        if (path.corridorCount >= 3) {
            polygonCount = shortcutPath(polygons.data(), polygonCount, mesh);
        }

        // 4.6 Onto the surface.
        float height = 0.0f;
        if (polygonCount < 1 || dtStatusFailed(query.getPolyHeight(polygons[0], result, &height))) {
            height = 0.0f;
        }
        result[1] = height;
        dtVcopy(iterPos, result);

        // 4.7 Arrived.
        if (steer.endOfPath && distance2DSquared(iterPos, steer.position) < 0.0001f) {
            append(targetPos);
            break;
        }
        // 4.8
        append(iterPos);
        if (polygonCount == 0) {
            break;
        }
    }
    // 5. The record keeps the corridor of step 1 and the points.
}

}  // namespace orvel
