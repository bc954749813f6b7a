// The show's own 3D data: the meshes of the play-table set and the title, as
// V3D bytes, and the main scene data that places and animates them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/writers/SceneWriter.h"
#include "tools/writers/V3DWriter.h"

// The V3D labels of the archive table, in archive order.
const std::vector<std::string_view>& ShowModelLabels();

// The mesh for one V3D label of the archive table (compared without regard to
// case). Throws std::invalid_argument for an unknown label.
TV3DMesh MakeMesh(std::string_view Label);

// The V3D bytes of MakeMesh(Label).
std::vector<uint8_t> MakeV3D(std::string_view label);

// The scene: cameras, objects and their keys.
TSceneData MakeScene();

// The main scene data bytes of MakeScene().
std::vector<uint8_t> MakeSceneData();
