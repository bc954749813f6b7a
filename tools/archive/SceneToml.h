// The flight through the scene as TOML for kelvra-archive: extract writes
// scene.dat also as scene.toml, pack makes the scene data from a scene.toml a
// user gives. Every camera, object and key is there in the data's order, its
// fields under readable names; bytes the show does not read (the two header
// blocks, unused fields, links and track state) are not, and are written as
// zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/archive/ObjModel.h"
#include "tools/writers/SceneWriter.h"

// Reads the main scene data as the show does. False, with the reason in
// Error, when the data ends early. Used is the number of bytes read.
bool DecodeSceneData(const uint8_t* Data, size_t Length, TSceneData& Out, size_t& Used, std::string& Error);

// The scene data as the show reads it, written again: what a scene.toml of
// the same scene packs to. Empty when the data ends early.
std::vector<uint8_t> UsedSceneBytes(const uint8_t* Data, size_t Length);

// The TOML text of scene data. False with the reason in Error when the data
// ends early; Notes says what the text leaves out.
bool SceneToToml(const uint8_t* Data, size_t Length, std::string& Text, std::vector<std::string>& Notes,
                 std::string& Error);

// Whether a model or texture file named in the scene is in the folder.
using TNameCheck = std::function<bool(const std::string& FileName)>;

// The scene data of a scene.toml's text. FileName names the file in messages.
TTextForm TomlToScene(const std::string& Text, const std::string& FileName, const TNameCheck& HasModel,
                      const TNameCheck& HasTexture);
