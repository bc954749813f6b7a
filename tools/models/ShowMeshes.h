// The meshes of the show, one function per archive label. Units: one file
// unit is half a millimetre of the toy table; y grows downward, so "up" is
// negative y. Unless noted, a mesh's origin is the middle of its bounding box
// and its texel coordinates are stored (loaded with MapMode 0).
#pragma once

#include "tools/writers/V3DWriter.h"

TV3DMesh MakeCubeBlock();      // JKOCKA: 80-unit cube
TV3DMesh MakeBrickBlock();     // JTEGLA: 160 x 80 x 80 brick, long along x
TV3DMesh MakeRoofBlock();      // JTETO: 160-unit roof prism, ridge along x
TV3DMesh MakeArchBlock();      // JIV: 160 x 80 x 80 arch, opening along z
TV3DMesh MakePyramidBlock();   // JGULA: square pyramid, 80-unit base
TV3DMesh MakeTriangleBlock();  // J3SZOG: triangular prism standing on its base
TV3DMesh MakeWallBlock();      // JFAL: 240 x 120 x 24 plank wall
TV3DMesh MakeWindowWall();     // JFAL2: 160 x 120 x 24 wall with a window
TV3DMesh MakeFloor();          // Floor: the play table; top face at y = 0, +-kTableHalfWidth in x and z
TV3DMesh MakeMarble();         // GOLYO: ball of radius 40, front (texel u 128) toward -z
TV3DMesh MakeToyCar();         // Matchbox: die-cast toy car, nose toward +x, wheels on y = 0
TV3DMesh MakeChocolate();      // CSOKI: wrapped chocolate bar, 240 x 16 x 100
TV3DMesh MakeYogurtCup();      // JOGHBODY: cup 140 high, top radius 74
TV3DMesh MakeYogurtLid();      // JOGHCOVR: foil lid of radius 76, 4 thick
TV3DMesh MakeBottleCap();      // COLACAP: crimped cap of radius 32, 14 high, top at y = -7
TV3DMesh MakeChildBody();      // BODY: the doll's legs, torso and arms; feet on y = 0, facing -z
TV3DMesh MakeChildShorts();    // GATYA: the doll's shorts, same frame as BODY
TV3DMesh MakeTitleSpot();      // TitleSpot: small gem, loaded with MapMode 2 (no stored texels)

constexpr int kTableHalfWidth = 1100;

// The doll's parts share BODY's frame: the head (GOLYO scaled by
// kChildHeadScale) sits at kChildHeadY, the held cube (JKOCKA scaled by
// kChildCubeScale) at (0, kChildCubeY, kChildCubeZ).
constexpr double kChildHeadScale = 0.9;
constexpr int kChildHeadY = -218;
constexpr double kChildCubeScale = 0.45;
constexpr int kChildCubeY = -128;
constexpr int kChildCubeZ = -52;
