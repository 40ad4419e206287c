#pragma once
// Building blocks for procedural meshes: a triangle soup that is filled by revolving profiles,
// extruding outlines and inflating star-shaped outlines, then fitted into the unit box and given
// crease-aware normals.
#include <vector>

#include "desktop/mesh_data.h"

namespace quorbit::desktop {

/// A point of a revolution profile: distance from the y axis and height.
struct ProfilePoint {
  float r = 0.0f;
  float y = 0.0f;
};

/// One layer of an inflated slab: the outline shrunk towards its centre by `scale`, at +-`z`.
struct SlabLayer {
  float scale = 1.0f;
  float z = 0.0f;
};

/// Collects triangles (counter-clockwise seen from outside) and turns them into a MeshData.
class MeshBuilder {
 public:
  /// Adds one triangle; degenerate ones are dropped.
  void Triangle(const rt::Vec3& a, const rt::Vec3& b, const rt::Vec3& c);
  /// Adds a quad a-b-c-d (counter-clockwise) as two triangles.
  void Quad(const rt::Vec3& a, const rt::Vec3& b, const rt::Vec3& c, const rt::Vec3& d);

  /// Revolves a profile (listed bottom to top along the outside) around the y axis.
  /// `closedLoop` joins the last point back to the first (a torus tube). A flat end on the axis
  /// (a point at r = 0 level with its neighbour) closes as one polygon. `staggered` turns every
  /// other ring half a step and zigzags between them: near-equilateral triangles that hug a
  /// round body closer than quads do (a closed loop then needs an even number of points).
  void Revolve(const std::vector<ProfilePoint>& profile, int segments, float startAngle = 0.0f, bool closedLoop = false,
               bool staggered = false);
  /// Extrudes a simple counter-clockwise polygon in the xy plane from z = -halfDepth to +halfDepth.
  void Extrude(const std::vector<rt::Vec2>& polygon, float halfDepth);
  /// Extrudes the ring between two counter-clockwise outlines around the origin (any point counts).
  void ExtrudeAnnulus(const std::vector<rt::Vec2>& outer, const std::vector<rt::Vec2>& inner, float halfDepth);
  /// Inflates an outline that is star-shaped about `centre`: side walls up to the first layer,
  /// then each layer inwards, closed by a fan at the last layer (a point when its scale is 0).
  void Slab(const std::vector<rt::Vec2>& polygon, const rt::Vec2& centre, const std::vector<SlabLayer>& layers);
  /// The same with explicit rings (equal point counts, outermost first) at heights +-z[k].
  void SlabRings(const std::vector<std::vector<rt::Vec2>>& rings, const std::vector<float>& z, const rt::Vec2& centre);
  /// A closed tube-like grid: rows run along the body, each row a loop of `columns` points.
  /// Faces point outwards when rows advance along +axis and each loop turns counter-clockwise
  /// seen from the +axis end (the right-hand rule about the direction of the rows).
  void Grid(const std::vector<rt::Vec3>& points, int rows, int columns);

  /// Applies a matrix to everything added so far (must keep handedness: positive determinant).
  void Transform(const rt::Mat4& m);
  /// Scales and moves everything so the bounds are exactly the box -0.5..0.5 on every axis.
  void FitUnitBox();

  /// Welds the soup into an indexed mesh. Faces meeting at less than `creaseDegrees` share
  /// smooth normals; sharper edges stay hard. Outline normals are always smooth.
  [[nodiscard]] MeshData Build(float creaseDegrees) const;

  /// Number of triangles collected.
  [[nodiscard]] size_t triangleCount() const { return corners_.size() / 3; }

 private:
  std::vector<rt::Vec3> corners_;  // three per triangle
};

/// Triangulates a simple counter-clockwise polygon by ear clipping; indices into `polygon`.
[[nodiscard]] std::vector<int> TriangulatePolygon(const std::vector<rt::Vec2>& polygon);

/// Signed area of a polygon (positive when counter-clockwise).
[[nodiscard]] float SignedArea(const std::vector<rt::Vec2>& polygon);

/// Signed volume enclosed by a mesh (positive when its faces point outwards).
[[nodiscard]] float SignedVolume(const MeshData& mesh);

}  // namespace quorbit::desktop
