// SceneTextEdit: changes to a scene.toml made as edits of its text. Only the
// values changed and the camera added are touched; every other byte (the
// author's comments, order, spacing and line ends) stays as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Where a camera stands and how it looks, in the file's units: whole world
// units and whole degrees.
struct TCameraPlace {
  int32_t X = 0, Y = 0, Z = 0;
  int32_t AngleZ = 0, AngleY = 0, AngleX = 0;
};

// Camera Index (from 0, in the file's order) takes Place as its position and
// angles. False, with the reason in Error and Text unchanged, when the text
// does not read or has no such camera.
bool SetCameraPlace(std::string& Text, size_t Index, const TCameraPlace& Place, std::string& Error);

// Camera Index's travel is cut at TravelMs: it travels that long to a new
// camera named Name at Place, which has no turn and travels the rest of the
// old travel time on to the camera after it, so every later camera keeps its
// time. Each of the new camera's angles is approached the shorter way round
// from where camera Index's travel starts. The new camera's text follows
// camera Index's, before any comment that heads the next table.
bool InsertCameraInTravel(std::string& Text, size_t Index, uint32_t TravelMs, const TCameraPlace& Place,
                          const std::string& Name, std::string& Error);

// Object Index (from 0) is moved on the ground to X, Z: its base when Key
// is negative, else its key Key's position (from 0). Its height stays.
bool SetObjectGroundPlace(std::string& Text, size_t Index, int Key, int32_t X, int32_t Z, std::string& Error);

// Which way round an angle turns from From to To (whole degrees): the shorter
// one; "none" when they are the same.
const char* ShorterTurn(int32_t From, int32_t To);
